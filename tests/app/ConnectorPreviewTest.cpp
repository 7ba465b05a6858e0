// The debug channel's connector previews: each state name's row, and what the shell
// makes of it on the keeper and the links.
#include <QTest>

#include "app/AppDelegate.h"
#include "app/ConnectorPreview.h"
#include "connectors/gdrive/GDriveLink.h"
#include "connectors/linear/LinearLink.h"
#include "engine/index/IndexKeeper.h"
#include "platform/Clock.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

// The previews are given this moment instead of reading the real time, so their timestamps can be
// compared exactly. Both values are in UTC, which makes 12:00 less three hours 09:00Z on any
// machine.
const QDateTime now(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC);
const QString threeHoursAgo = QStringLiteral("2026-03-02T09:00:00Z");

}  // namespace

// Two tables check the values computed for each state name, and a last test sends names through an
// AppDelegate to see them arrive. An unknown name is not an error: it yields a row with nothing
// set.
class ConnectorPreviewTest : public QObject {
    Q_OBJECT
private slots:
    void linearRows_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("connection");
        QTest::addColumn<bool>("lost");
        QTest::addColumn<QString>("phase");   // "idle", "waiting" or the failure's message
        QTest::addColumn<qint64>("issues");   // -1: no preview information; -2: issues not set
        QTest::addColumn<QString>("errorKind");
        QTest::addColumn<bool>("teams");
        QTest::newRow("waiting") << "waiting" << false << false << "waiting" << qint64(-1) << "" << true;
        // Waiting and failed have no connection and no information yet, but the teams are filled
        // in all the same.
        QTest::newRow("failed") << "failed" << false << false << "Linear에 연결하지 못했어요. 다시 시도해 주세요." << qint64(-1)
                                << "" << true;
        QTest::newRow("connected") << "connected" << true << false << "idle" << qint64(1240) << "" << true;
        QTest::newRow("empty") << "empty" << true << false << "idle" << qint64(0) << "" << true;
        // Losing the connection does not remove it: the row keeps its workspace and its count of
        // 1240, with lost set beside them.
        QTest::newRow("lost") << "lost" << true << true << "idle" << qint64(1240) << "" << true;
        // Here information exists but its issue count is unset, hence -2; -1 would mean there is
        // no information at all.
        QTest::newRow("admin") << "admin" << true << false << "idle" << qint64(-2) << "key" << true;
        QTest::newRow("offline") << "offline" << true << false << "idle" << qint64(1240) << "network" << true;
        QTest::newRow("anything else") << "off" << false << false << "idle" << qint64(-1) << "" << false;
    }
    void linearRows() {
        QFETCH(QString, state);
        QFETCH(bool, connection);
        QFETCH(bool, lost);
        QFETCH(QString, phase);
        QFETCH(qint64, issues);
        QFETCH(QString, errorKind);
        QFETCH(bool, teams);
        const ConnectorPreview::Linear p = ConnectorPreview::linear(state, now);
        QCOMPARE(p.connection.has_value(), connection);
        QCOMPARE(p.lost, lost);
        QCOMPARE(phaseText(p.phase), phase);
        QCOMPARE(p.teams.has_value(), teams);
        if (teams)
            QCOMPARE(*p.teams, (QList<LinearTeam>{{"t1", "Core", 812}, {"t2", "Design", 264}, {"t3", "Mobile", 164}}));
        if (connection) {
            QCOMPARE(p.connection->workspace, std::optional<QString>("Acme"));
            // Only the empty state mutes a team, t3; the other connected states mute none.
            QCOMPARE(p.connection->muted, state == "empty" ? QStringList{"t3"} : QStringList{});
        }
        // Both negative markers are settled here and below: -1 expects no information and ends the
        // test early, while -2 passes this line and then expects an unset count.
        QCOMPARE(p.info.has_value(), issues != -1);
        if (!p.info)
            return;
        QCOMPARE(p.info->issues, issues == -2 ? std::nullopt : std::optional<qint64>(issues));
        // A missing error kind is read as an empty string, which is how the table writes "no
        // error".
        QCOMPARE(p.info->errorKind.value_or(QString()), errorKind);
        QCOMPARE(p.info->fetchedAt, std::optional<QString>(threeHoursAgo));
        // refused is either true or unset, never false, and lostSince is set in the same state
        // only. For a lost connection it equals fetchedAt, three hours before now.
        QCOMPARE(p.info->refused, lost ? std::optional<bool>(true) : std::nullopt);
        QCOMPARE(p.info->lostSince, lost ? std::optional<QString>(threeHoursAgo) : std::nullopt);
    }

    void gdriveRows_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("connection");
        QTest::addColumn<bool>("lost");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<qint64>("files");  // -1: no preview information
        QTest::addColumn<bool>("initialDone");
        QTest::addColumn<QString>("errorKind");
        // In rows without information the initialDone value is a filler: the test returns before
        // comparing it.
        QTest::newRow("waiting") << "waiting" << false << false << "waiting" << qint64(-1) << true << "";
        QTest::newRow("failed") << "failed" << false << false << "Drive 읽기를 허용해야 연결돼요" << qint64(-1) << true << "";
        QTest::newRow("connected") << "connected" << true << false << "idle" << qint64(1240) << true << "";
        // The one row whose first read is unfinished: 500 files so far and initialDone false,
        // still with a connection and no error.
        QTest::newRow("partial") << "partial" << true << false << "idle" << qint64(500) << false << "";
        QTest::newRow("empty") << "empty" << true << false << "idle" << qint64(0) << true << "";
        QTest::newRow("lost") << "lost" << true << true << "idle" << qint64(1240) << true << "";
        QTest::newRow("offline") << "offline" << true << false << "idle" << qint64(1240) << true << "network";
        // Linear knows "admin" but Drive does not, so here it serves as the name outside the
        // table.
        QTest::newRow("anything else") << "admin" << false << false << "idle" << qint64(-1) << true << "";
    }
    void gdriveRows() {
        QFETCH(QString, state);
        QFETCH(bool, connection);
        QFETCH(bool, lost);
        QFETCH(QString, phase);
        QFETCH(qint64, files);
        QFETCH(bool, initialDone);
        QFETCH(QString, errorKind);
        const ConnectorPreview::GDrive p = ConnectorPreview::gdrive(state, now);
        QCOMPARE(p.connection.has_value(), connection);
        QCOMPARE(p.lost, lost);
        QCOMPARE(phaseText(p.phase), phase);
        // The drives have no column of their own; their absence is tied to the one unknown name
        // used above. A row with another unknown name needs this condition widened.
        QCOMPARE(p.drives.has_value(), state != "admin");
        if (p.drives)
            QCOMPARE(*p.drives, (QList<GDriveDrive>{{"d1", "기획팀", 412}, {"d2", "디자인", 188}, {"d3", "아카이브", 2031}}));
        // Unlike Linear, each connected Drive state mutes a drive, the archive d3.
        if (connection)
            QCOMPARE(p.connection->muted, QStringList{"d3"});
        QCOMPARE(p.info.has_value(), files != -1);
        if (!p.info)
            return;
        // There is no counterpart to Linear's -2: whenever Drive information exists, its file
        // count is set, even if it is 0.
        QCOMPARE(p.info->files, std::optional<qint64>(files));
        QCOMPARE(p.info->initialDone, std::optional<bool>(initialDone));
        QCOMPARE(p.info->errorKind.value_or(QString()), errorKind);
        QCOMPARE(p.info->lostSince, lost ? std::optional<QString>(threeHoursAgo) : std::nullopt);
    }

    // The shell puts a row on the keeper and the link, and a name outside the table
    // takes every preview value away again.
    void theShellAppliesAndClearsThePreview() {
        // Starts at the same moment as the tables, and is declared before the delegate because the
        // delegate is handed a pointer to it.
        VirtualClock clock(now);
        AppDelegate delegate({"velmo"}, &clock);
        IndexKeeper* keeper = delegate.keeper();
        // One name has to reach two places: the information and teams on the keeper, and the
        // connected and lost state on the link.
        delegate.previewLinear("lost");
        QCOMPARE(keeper->linearPreview()->issues, std::optional<qint64>(1240));
        QCOMPARE(keeper->linearTeamsPreview()->size(), 3);
        QVERIFY(keeper->linear()->isConnected());
        QVERIFY(keeper->linear()->lost());
        // Waiting has drives and a phase but no information, so gdrivePreview() stays empty while
        // the other two are set.
        delegate.previewGDrive("waiting");
        QVERIFY(!keeper->gdrivePreview());
        QCOMPARE(keeper->gdriveDrivesPreview()->size(), 3);
        QCOMPARE(keeper->gdrive()->phase(), ConnectorPhase::waiting());

        // Sent after previews that did set values, so the empty results below show that they were
        // taken back and not merely never set.
        delegate.previewLinear("nothing");
        delegate.previewGDrive("nothing");
        QVERIFY(!keeper->linearPreview() && !keeper->linearTeamsPreview());
        QVERIFY(!keeper->gdrivePreview() && !keeper->gdriveDrivesPreview());
        // The links have to be reset along with the keeper: connection and lost flag gone, and
        // Drive's phase back from waiting to idle.
        QVERIFY(!keeper->linear()->isConnected() && !keeper->linear()->lost());
        QCOMPARE(keeper->linear()->phase(), ConnectorPhase::idle());
        QCOMPARE(keeper->gdrive()->phase(), ConnectorPhase::idle());
    }

private:
    // Turns a phase into the text used in the tables. Anything that is neither idle nor waiting is
    // taken as a failure and shown by its message, so a wrong phase appears in the test output as
    // readable text.
    static QString phaseText(const ConnectorPhase& phase) {
        if (phase == ConnectorPhase::idle())
            return "idle";
        if (phase == ConnectorPhase::waiting())
            return "waiting";
        return phase.message();
    }
};

VELMO_TEST_CLASS(ConnectorPreviewTest)
#include "ConnectorPreviewTest.moc"
