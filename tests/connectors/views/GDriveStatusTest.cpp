// What the Google Drive tile and card show, from snapshots of the link and the keeper.
#include <QTest>

#include "connectors/views/GDriveStatus.h"
#include "support/TestMain.h"

using namespace velmo;

// Checks GDriveStatus::derive by handing it hand-built snapshots and comparing the texts and flags
// that come back, with no engine or network involved. The connected() helper gives each test a
// saved, linked account at a fixed time, and the tests then change only the fields they are about.
// Two tests are table-driven: Qt Test pairs each with the slot of the same name ending in _data
// and runs it once per row. No state is shared, so the tests can run in any order.
class GDriveStatusTest : public QObject {
    Q_OBJECT

    static GDriveStatus::Snapshot connected(std::optional<qint64> files, std::optional<bool> initialDone,
                                            std::optional<qint64> drives = std::nullopt) {
        GDriveStatus::Snapshot s;
        s.saved = true;
        s.account = QStringLiteral("minji@acme.co.kr");
        s.info = IndexState::GDriveInfo{true, "minji@acme.co.kr", std::nullopt, files, drives, std::nullopt, initialDone,
                                        std::nullopt, std::nullopt};
        // A fixed time keeps the dates in the derived texts independent of the day the test runs.
        s.now = QDateTime(QDate(2026, 1, 6), QTime(0, 0), Qt::UTC);
        return s;
    }

private slots:
    void summaries_data() {
        QTest::addColumn<qint64>("files");     // -1 absent
        QTest::addColumn<int>("initialDone");  // -1 absent, 0 false, 1 true
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("growing");
        QTest::newRow("first fetch unknown") << qint64(1234) << -1 << "문서 1,234개" << false;
        QTest::newRow("first fetch running") << qint64(1234) << 0 << "문서 1,234개 · 더 받는 중" << true;
        QTest::newRow("first fetch done") << qint64(1234) << 1 << "문서 1,234개" << false;
        QTest::newRow("nothing to fetch") << qint64(0) << 1 << "받을 문서가 없어요" << false;
        // With zero documents and the fetch still running, the account leads the line and the tile
        // does not count as growing, unlike the 1,234 row above.
        QTest::newRow("none yet, still fetching") << qint64(0) << 0 << "minji@acme.co.kr · 문서 0개 · 더 받는 중" << false;
        QTest::newRow("no count") << qint64(-1) << -1 << "minji@acme.co.kr" << false;
    }
    void summaries() {
        QFETCH(qint64, files);
        QFETCH(int, initialDone);
        QFETCH(QString, detail);
        QFETCH(bool, growing);
        // The tables use -1 for an absent value, which becomes nullopt here. An initialDone of 0
        // becomes a present false, which must stay distinct from absent: only the former adds "더
        // 받는 중".
        const auto d = GDriveStatus::derive(connected(files < 0 ? std::nullopt : std::optional(files),
                                                      initialDone < 0 ? std::nullopt : std::optional(initialDone == 1)));
        // The kind stays connected in every row, even while the first fetch is still running.
        QCOMPARE(d.shown.state.kindName(), QString("connected"));
        QCOMPARE(d.shown.tileName, QString("minji@acme.co.kr"));
        QCOMPARE(d.shown.tileDetail, detail);
        QCOMPARE(d.shown.tileGrowing, growing);
        QVERIFY(!d.shown.tilePick);
    }

    // The drive picker is offered only with shared drives; the tile's menu only while connected.
    void pickerOnlyWithDrives_data() {
        QTest::addColumn<qint64>("drives");  // -1 absent
        QTest::addColumn<bool>("syncing");
        QTest::addColumn<bool>("tileMenu");
        QTest::addColumn<bool>("cardItem");
        QTest::newRow("two drives") << qint64(2) << false << true << true;
        QTest::newRow("no drives") << qint64(0) << false << false << false;
        // An unknown number of drives hides the picker just as zero does.
        QTest::newRow("drives unknown") << qint64(-1) << false << false << false;
        // Syncing takes away the tile's menu but leaves the card's item.
        QTest::newRow("syncing with drives") << qint64(2) << true << false << true;
    }
    void pickerOnlyWithDrives() {
        QFETCH(qint64, drives);
        QFETCH(bool, syncing);
        QFETCH(bool, tileMenu);
        QFETCH(bool, cardItem);
        auto s = connected(syncing ? std::nullopt : std::optional<qint64>(5), true,
                           drives < 0 ? std::nullopt : std::optional(drives));
        // A missing file count alone still reads as connected, as the "no count" row of summaries
        // shows, so the syncing row also gets a step line.
        if (syncing)
            s.stepLine = QStringLiteral("Google Drive 문서 받는 중");
        const auto d = GDriveStatus::derive(s);
        QCOMPARE(d.shown.state.kindName(), QString(syncing ? "syncing" : "connected"));
        QCOMPARE(d.shown.tileMenu, tileMenu);
        QCOMPARE(d.shown.cardPickItem, cardItem);
        QVERIFY(d.shown.state.inUse() && !d.shown.cardPickButton);
    }

    void fetchLineOnlyWhenConnected() {
        auto s = connected(10, true);
        // An error kind on its own does not hide the fetch line; the first comparison below still
        // expects it.
        s.info->errorKind = QStringLiteral("down");
        s.info->fetchedAt = QStringLiteral("2026-01-05T06:07:00Z");
        // Set explicitly so the text does not depend on the machine's zone: 06:07 UTC is 15:07 in
        // Seoul, shown as 오후 3:07.
        s.zone = QTimeZone("Asia/Seoul");
        QCOMPARE(GDriveStatus::derive(s).shown.cardNote, QString("마지막으로 받은 때: 1월 5일 오후 3:07"));
        // Once the link is lost, the same fetch text leaves cardNote and is found in lastFetched,
        // while problem carries the warning.
        s.lost = true;
        const auto d = GDriveStatus::derive(s);
        QCOMPARE(d.shown.cardNote, QString());
        QCOMPARE(d.lastFetched.value_or(QString()), QString("마지막으로 받은 때: 1월 5일 오후 3:07"));
        // The date named, 13 January, is seven days after the snapshot's now of 6 January, not
        // after the last fetch on the 5th.
        QCOMPARE(d.shown.problem, QString("Google Drive 연결이 끊겼어요 · 다시 연결하지 않으면 1월 13일부터 Drive 자료는 찾지 않아요"));
    }
};

VELMO_TEST_CLASS(GDriveStatusTest)
#include "GDriveStatusTest.moc"
