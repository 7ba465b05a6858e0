// What the Notion tile and card show, from snapshots of the link and the keeper.
#include <QTest>

#include "connectors/views/NotionStatus.h"
#include "support/TestMain.h"

using namespace velmo;

// Checks what NotionStatus::derive makes of a snapshot: the page count lines, the note during a
// first sync, and the lost and waiting texts. Later steps in a test reuse the same snapshot, so
// fields set earlier still apply unless they are reset.
class NotionStatusTest : public QObject {
    Q_OBJECT
private slots:
    void countLines_data() {
        QTest::addColumn<QString>("workspace");  // "" none
        QTest::addColumn<qint64>("pages");       // -1 absent
        QTest::addColumn<QString>("pagesLine");
        QTest::addColumn<QString>("connectedLine");
        QTest::addColumn<QString>("tileName");
        QTest::addColumn<bool>("pick");
        // The same count is written two ways: 1,234 on the tile and 1234 in the card's connected
        // line.
        QTest::newRow("grouped on the tile, plain on the card")
            << "Acme 위키" << qint64(1234) << "페이지 1,234개" << "Acme 위키 · 페이지 1234개" << "Acme 위키" << false;
        // A count of 0 is known, so it gets its own text and turns on the tile's pick button. An
        // absent count, in the next row, adds no text and no button.
        QTest::newRow("none picked") << "Acme 위키" << qint64(0) << "고른 페이지가 없어요" << "Acme 위키 · 고른 페이지가 없어요"
                                     << "Acme 위키" << true;
        QTest::newRow("no count yet") << "Acme 위키" << qint64(-1) << "" << "Acme 위키" << "Acme 위키" << false;
        QTest::newRow("neither") << "" << qint64(-1) << "" << "연결됨" << "연결됨" << false;
    }
    void countLines() {
        QFETCH(QString, workspace);
        QFETCH(qint64, pages);
        QFETCH(QString, pagesLine);
        QFETCH(QString, connectedLine);
        QFETCH(QString, tileName);
        QFETCH(bool, pick);
        NotionStatus::Snapshot s;
        s.saved = true;
        // Left unset for "", so the last row tests an absent workspace, not an empty name.
        if (!workspace.isEmpty())
            s.workspace = workspace;
        if (pages >= 0)
            s.pages = pages;
        const auto d = NotionStatus::derive(s);
        QCOMPARE(d.shown.state.kindName(), QString("connected"));
        QCOMPARE(d.pagesLine.value_or(QString()), pagesLine);
        QCOMPARE(d.shown.tileDetail, pagesLine);
        QCOMPARE(d.connectedLine, connectedLine);
        QCOMPARE(d.shown.cardLine, connectedLine);
        QCOMPARE(d.shown.tileName, tileName);
        QCOMPARE(d.shown.tilePick, pick);
        // The card has no pick button of its own, only its menu's item.
        QVERIFY(!d.shown.cardPickButton && d.shown.cardPickItem && d.shown.tileMenu);
    }

    void firstSyncNoteOnlyWhileSyncing() {
        NotionStatus::Snapshot s;
        s.saved = true;
        s.stepLine = QStringLiteral("노션 페이지 받는 중");
        // The note needs both this value and the syncing state. Clearing it below removes the note
        // even though the step is still running.
        s.firstSync = QStringLiteral("노션");
        auto d = NotionStatus::derive(s);
        QCOMPARE(d.shown.state.kindName(), QString("syncing"));
        QCOMPARE(d.shown.syncNote, QString("처음 동기화가 끝나야 답할 수 있어요. 페이지가 많으면 오래 걸려요."));
        QVERIFY(!d.shown.tileMenu && d.shown.state.inUse());
        s.firstSync.reset();
        QCOMPARE(NotionStatus::derive(s).shown.syncNote, QString());
        s.firstSync = QStringLiteral("노션");
        // A known count makes the state connected although the step line is still set, and the
        // note goes with the syncing state.
        s.pages = 10;
        d = NotionStatus::derive(s);
        QCOMPARE(d.shown.state.kindName(), QString("connected"));
        QCOMPARE(d.shown.syncNote, QString());
    }

    void lostAndWaitingLines() {
        NotionStatus::Snapshot s;
        s.saved = true;
        s.lost = true;
        auto d = NotionStatus::derive(s);
        QCOMPARE(d.shown.problem, QString("노션 연결이 끊겼어요. 받아 둔 페이지로 계속 찾아요."));
        QCOMPARE(d.shown.cardLine, d.shown.problem);
        // The snapshot is still saved and lost here, so the waiting line replaces the lost one
        // while the user reconnects.
        s.phase = ConnectorPhase::waiting();
        QCOMPARE(NotionStatus::derive(s).shown.cardLine, QString("브라우저에서 Velmo가 볼 페이지를 고르고 허용해 주세요."));
    }
};

VELMO_TEST_CLASS(NotionStatusTest)
#include "NotionStatusTest.moc"
