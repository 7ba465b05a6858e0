// What the Linear tile and card show, from snapshots of the link and the keeper.
#include <QTest>

#include "connectors/views/LinearStatus.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

// Builds a snapshot of a saved link to workspace "Acme". An absent `issues` means no count is
// known, while 0 is a real count of none. With `withInfo` false, `info` stays unset, so `issues`
// and `errorKind` have no effect.
LinearStatus::Snapshot connected(std::optional<qint64> issues, std::optional<QString> errorKind = std::nullopt,
                                 bool withInfo = true) {
    LinearStatus::Snapshot s;
    s.saved = true;
    s.workspace = QStringLiteral("Acme");
    if (withInfo)
        s.info = IndexState::LinearInfo{true, "Acme", std::nullopt, issues, std::nullopt, "2026-01-05T06:07:00Z", errorKind, std::nullopt};
    // Time and zone are fixed so the expected dates never depend on the machine. This is 09:00 on
    // 6 January in Seoul, and the lost line in menusByState names 13 January, seven days on.
    s.now = QDateTime(QDate(2026, 1, 6), QTime(0, 0), Qt::UTC);
    s.zone = QTimeZone("Asia/Seoul");
    return s;
}

}  // namespace

// Checks the texts and flags that LinearStatus::derive computes for the tile and the card. Each
// test fills a Snapshot, derives once or more, and compares the `shown` part, so no engine or
// network is involved. Tests that reuse a snapshot change one field between calls, which shows
// which field takes precedence.
class LinearStatusTest : public QObject {
    Q_OBJECT
private slots:
    void connectedSummaries_data() {
        QTest::addColumn<bool>("withInfo");
        QTest::addColumn<qint64>("issues");  // -1 absent
        QTest::addColumn<QString>("errorKind");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("pick");
        QTest::addColumn<QString>("cardLine");
        QTest::addColumn<QString>("cardNote");
        QTest::newRow("no report") << false << qint64(-1) << "" << "연결됨" << false << "연결됨" << "";
        QTest::newRow("no issues: pick teams") << true << qint64(0) << "" << "받을 이슈가 없어요" << true << "받을 이슈가 없어요" << "";
        // With a count known, the error kind leaves the tile alone and only adds the card's
        // last-fetched note. The fetch at 06:07 UTC reads 3:07 in the afternoon, nine hours later
        // in Seoul.
        QTest::newRow("count grouped, error not shown on the tile")
            << true << qint64(1234) << "network" << "이슈 1,234개" << false << "Acme · 이슈 1,234개"
            << "마지막으로 받은 때: 1월 5일 오후 3:07";
        // With no count to fall back on, the same kind of trouble takes over the tile detail and
        // the card line, and the note still appears.
        QTest::newRow("unreachable before any count") << true << qint64(-1) << "busy"
                                                      << "Linear에 닿지 못했어요. 다음 동기화에 다시 받아요" << false
                                                      << "Linear에 닿지 못했어요. 다음 동기화에 다시 받아요"
                                                      << "마지막으로 받은 때: 1월 5일 오후 3:07";
        // The text about the administrator replaces the "no issues" text, yet the count of 0 still
        // turns on the pick button.
        QTest::newRow("admin must allow: no fetch line") << true << qint64(0) << "key" << "워크스페이스 관리자가 연결을 허용해야 해요"
                                                         << true << "워크스페이스 관리자가 연결을 허용해야 해요" << "";
    }
    void connectedSummaries() {
        QFETCH(bool, withInfo);
        QFETCH(qint64, issues);
        QFETCH(QString, errorKind);
        QFETCH(QString, detail);
        QFETCH(bool, pick);
        QFETCH(QString, cardLine);
        QFETCH(QString, cardNote);
        // The columns hold plain values, so -1 and "" become absent optionals here, while 0 passes
        // through as a count.
        const auto d = LinearStatus::derive(connected(issues < 0 ? std::nullopt : std::optional(issues),
                                                      errorKind.isEmpty() ? std::nullopt : std::optional(errorKind), withInfo));
        QCOMPARE(d.shown.state.kindName(), QString("connected"));
        QCOMPARE(d.shown.tileName, QString("Acme"));
        QCOMPARE(d.shown.tileDetail, detail);
        QCOMPARE(d.shown.tilePick, pick);
        QCOMPARE(d.shown.cardPickButton, pick);
        QVERIFY(d.shown.tileMenu && d.shown.cardPickItem);
        QCOMPARE(d.shown.cardLine, cardLine);
        QCOMPARE(d.shown.cardNote, cardNote);
    }

    void namesWithoutAWorkspace() {
        auto s = connected(3);
        // Only the link's workspace is cleared; the info still carries "Acme". The tile falls back
        // to the connected word rather than taking the name from there.
        s.workspace.reset();
        QCOMPARE(LinearStatus::derive(s).shown.tileName, QString("연결됨"));
    }

    // The tile's menu only while connected; the card's menu also while syncing.
    void menusByState() {
        auto s = connected(std::nullopt, std::nullopt, false);
        s.stepLine = QStringLiteral("GitHub 코드와 문서 받는 중 · 12%");
        auto d = LinearStatus::derive(s);
        QCOMPARE(d.shown.state.kindName(), QString("syncing"));
        QCOMPARE(d.shown.cardLine, QString("동기화 중 · GitHub 코드와 문서 받는 중 · 12%"));
        QVERIFY(!d.shown.tileMenu);
        QVERIFY(d.shown.state.inUse());
        // The step line is still set, so this also shows that a lost link wins over a running
        // sync.
        s.lost = true;
        d = LinearStatus::derive(s);
        QCOMPARE(d.shown.state.kindName(), QString("lost"));
        QVERIFY(!d.shown.state.inUse() && !d.shown.tileMenu);
        QCOMPARE(d.shown.problem, QString("Linear 연결이 끊겼어요 · 다시 연결하지 않으면 1월 13일부터 Linear 자료는 찾지 않아요"));
        QCOMPARE(d.shown.cardLine, d.shown.problem);
        QCOMPARE(d.shown.cardNote, QString());
    }

    void linesOfTheOtherStates() {
        LinearStatus::Snapshot s;
        QCOMPARE(LinearStatus::derive(s).shown.cardLine, QString("연결되지 않았어요"));
        // Nothing is saved in this snapshot, so the phase alone decides the line. A failure's
        // message then reaches both the card line and `problem` unchanged.
        s.phase = ConnectorPhase::waiting();
        QCOMPARE(LinearStatus::derive(s).shown.cardLine, QString("브라우저에서 워크스페이스를 고르고 허용해 주세요."));
        s.phase = ConnectorPhase::failed("연결하지 못했어요");
        const auto d = LinearStatus::derive(s);
        QCOMPARE(d.shown.cardLine, QString("연결하지 못했어요"));
        QCOMPARE(d.shown.problem, QString("연결하지 못했어요"));
    }
};

VELMO_TEST_CLASS(LinearStatusTest)
#include "LinearStatusTest.moc"
