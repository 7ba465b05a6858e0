// The display state every source derives alike, and the last-fetched line.
#include <QTest>

#include "connectors/views/LinkDisplayState.h"
#include "support/TestMain.h"

using namespace velmo;

// Pins down the precedence among phase, saved link, lost link, sync step and known count, then the
// rule for when a last-fetched line appears. Both tests are table driven: a row gives the inputs
// and the expected result, and "" stands for an absent optional. Rows that set several inputs at
// once are there to show which one wins.
class LinkDisplayStateTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before derive() and then calls that once per row. Column names and types
    // must match its QFETCH lines.
    void derive_data() {
        QTest::addColumn<QString>("phase");  // "idle", "waiting", or a failure's message
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("lost");
        QTest::addColumn<QString>("step");  // "" no sync
        QTest::addColumn<bool>("countKnown");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("offered");  // the build can connect the source
        QTest::newRow("nothing") << "idle" << false << false << "" << false << "off" << "" << true;
        // Waiting comes before all the rest, and the step's text is not carried along.
        QTest::newRow("waiting over a saved, lost, syncing one") << "waiting" << true << true << "준비 중" << false << "waiting" << "" << true;
        QTest::newRow("failure without a connection") << "거절했어요" << false << false << "" << false << "failed" << "거절했어요" << true;
        // A failed attempt shows only when no link is saved. Here the saved link stays connected,
        // and in the next row it stays lost, both without the failure's message.
        QTest::newRow("failure hidden while saved") << "거절했어요" << true << false << "" << false << "connected" << "" << true;
        QTest::newRow("failure hidden while lost") << "거절했어요" << true << true << "" << false << "lost" << "" << true;
        QTest::newRow("lost over syncing") << "idle" << true << true << "노션 페이지 받는 중" << false << "lost" << "" << true;
        QTest::newRow("no sync") << "idle" << true << false << "" << false << "connected" << "" << true;
        // A step that names a different source still counts as syncing while this source has no
        // count, and its text is passed on as it is.
        QTest::newRow("another source's step") << "idle" << true << false << "노션 페이지 받는 중 · 40%" << false << "syncing"
                                               << "노션 페이지 받는 중 · 40%" << true;
        // Once a count is known, a running step no longer changes the state, and its text is
        // dropped.
        QTest::newRow("count known during a sync") << "idle" << true << false << "검색 준비 중" << true << "connected" << "" << true;
        QTest::newRow("not offered, nothing saved") << "idle" << false << false << "" << false << "unavailable" << "" << false;
        // When the source is not offered and nothing is saved, even a failure gives way to
        // "unavailable". A saved link, as in the next row, keeps its state.
        QTest::newRow("not offered over a stale failure") << "거절했어요" << false << false << "" << false << "unavailable" << ""
                                                          << false;
        QTest::newRow("not offered, saved stays") << "idle" << true << false << "" << false << "connected" << "" << false;
    }

    void derive() {
        QFETCH(QString, phase);
        QFETCH(bool, saved);
        QFETCH(bool, lost);
        QFETCH(QString, step);
        QFETCH(bool, countKnown);
        QFETCH(QString, state);
        QFETCH(QString, text);
        QFETCH(bool, offered);
        // Any text other than the two keywords becomes a failure message, so a misspelt keyword in
        // a row would test the failed state instead.
        const ConnectorPhase p = phase == "idle"      ? ConnectorPhase::idle()
                                 : phase == "waiting" ? ConnectorPhase::waiting()
                                                      : ConnectorPhase::failed(phase);
        const auto got =
            LinkDisplayState::derive(p, saved, lost, step.isEmpty() ? std::nullopt : std::optional(step), countKnown, offered);
        QCOMPARE(got.kindName(), state);
        QCOMPARE(got.text, text);
    }

    void lastFetched_data() {
        QTest::addColumn<QString>("kind");  // "" none
        QTest::addColumn<QString>("fetchedAt");  // "" none
        QTest::addColumn<QString>("line");
        // Shared by the rows that mean the same minute: 06:07 UTC is 15:07 in Seoul, shown as 3:07
        // in the afternoon.
        const QString line = "마지막으로 받은 때: 1월 5일 오후 3:07";
        QTest::newRow("network") << "network" << "2026-01-05T06:07:00Z" << line;
        QTest::newRow("busy with fractions") << "busy" << "2026-01-05T06:07:00.123Z" << line;
        // Already written in Seoul time with its offset, so it must not be shifted by nine hours
        // again.
        QTest::newRow("down with an offset") << "down" << "2026-01-05T15:07:00+09:00" << line;
        // 23:05 UTC on 4 January is 08:05 on the 5th in Seoul, so the date has to be converted
        // along with the hour.
        QTest::newRow("morning") << "network" << "2026-01-04T23:05:00Z" << "마지막으로 받은 때: 1월 5일 오전 8:05";
        // From here on no line is expected: first for kinds other than network, busy and down,
        // then for times that are missing or cannot be placed.
        QTest::newRow("key") << "key" << "2026-01-05T06:07:00Z" << "";
        QTest::newRow("no kind") << "" << "2026-01-05T06:07:00Z" << "";
        QTest::newRow("another kind") << "model" << "2026-01-05T06:07:00Z" << "";
        QTest::newRow("no time") << "network" << "" << "";
        // Without a zone or offset the instant is unknown, so no line is given rather than one in
        // an assumed zone.
        QTest::newRow("no zone") << "network" << "2026-01-05T06:07:00" << "";
        QTest::newRow("unreadable") << "network" << "어제" << "";
    }
    void lastFetched() {
        QFETCH(QString, kind);
        QFETCH(QString, fetchedAt);
        QFETCH(QString, line);
        const auto got = lastFetchedLine(kind.isEmpty() ? std::nullopt : std::optional(kind),
                                         fetchedAt.isEmpty() ? std::nullopt : std::optional(fetchedAt),
                                         QTimeZone("Asia/Seoul"));
        // An absent line is compared as "", matching the empty cells of the table.
        QCOMPARE(got.value_or(QString()), line);
    }
};

VELMO_TEST_CLASS(LinkDisplayStateTest)
#include "LinkDisplayStateTest.moc"
