/*
 * Checks what the island shows during a meeting: which blocks get a tab, which answer is open, and
 * when a countdown or an open answer runs out. The first slots are pure and pass hand-built block
 * lists and times to island::trail, island::current and MeetingEnd::line. The others build a
 * MeetingFixture of their own and act on f.model, with canned replies on f.server where a request
 * is expected. Timing tests move f.clock by hand, so a limit can be tested to the millisecond.
 * Where a reply must arrive first, they wait with settled or waitUntil before they advance the
 * clock.
 */
#include "support/MeetingFixture.h"
#include "meeting/IslandRules.h"
#include "meeting/MeetingEnd.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

// The number in the id counts from the oldest block, so blocks(3) gives v3, v2, v1 and blocks(0)
// gives an empty list.
QList<MeetingBlock> blocks(int n) {
    QList<MeetingBlock> out;
    for (int i = n; i >= 1; --i) {  // newest first
        MeetingBlock b;
        b.id = "v" + QString::number(i);
        out.append(b);
    }
    return out;
}

// Keeps the list order, so comparing the result checks the order of the blocks as well as which
// ones are there.
QStringList ids(const QList<MeetingBlock>& bs) {
    QStringList out;
    for (const auto& b : bs)
        out.append(b.id);
    return out;
}


}  // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus _data. The fixtures
// are locals of the slots, so no clock, log or server state passes from one row to the next.
class MeetingIslandTest : public QObject {
    Q_OBJECT
private slots:
    void trailSizes_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("trail");
        QTest::newRow("none") << 0 << QStringList{};
        // A lone block gives no trail at all. From two on, the trail includes the newest block
        // too.
        QTest::newRow("one") << 1 << QStringList{};
        QTest::newRow("two") << 2 << QStringList{"v1", "v2"};
        // The trail keeps the newest four and turns them round to oldest first: v6 to v1 is cut to
        // v6, v5, v4, v3 and comes out as v3 to v6.
        QTest::newRow("six") << 6 << QStringList{"v3", "v4", "v5", "v6"};
    }
    void trailSizes() {
        QFETCH(int, count);
        QFETCH(QStringList, trail);
        QCOMPARE(ids(island::trail(blocks(count))), trail);
    }

    // The guide's practice example asked four times beside a real meeting's questions: one
    // tab for it, its newest try, and the real questions after it; a different practice
    // question and a real question of the same words keep their own.
    void trailPracticeOnce_data() {
        QTest::addColumn<QStringList>("kinds");  // newest first: "p:<words>" practice, "g:<words>" the guide's, "<words>" real
        QTest::addColumn<QStringList>("trail");
        const QString example = QStringLiteral("이 프로젝트는 어떤 언어로 되어 있나요?");
        // Repeats must fold before the limit of four applies. b1 to b4 are the same practice
        // question and become b1, which leaves b5 and b6 their places. Cutting first would keep
        // only the tries and lose both real questions.
        QTest::newRow("four tries, two real")
            << QStringList{"g:" + example, "g:" + example, "g:" + example, "g:" + example, "real a", "real b"}
            << QStringList{"b6", "b5", "b1"};
        QTest::newRow("revealed practice tried twice")
            << QStringList{"p:" + example, "p:" + example, "real a"} << QStringList{"b3", "b1"};
        // Four tries fold into one block, and one block alone has no trail, so the lone-block rule
        // applies after folding.
        QTest::newRow("four tries alone") << QStringList{"g:" + example, "g:" + example, "g:" + example, "g:" + example}
                                          << QStringList{};
        // Repeats fold even when another question lies between them: b3 joins b1 across b2.
        QTest::newRow("two practice questions") << QStringList{"g:" + example, "g:다른 예시", "g:" + example}
                                                << QStringList{"b2", "b1"};
        // b2 has the same words but neither practice flag, so it keeps its tab while b3 folds into
        // b1.
        QTest::newRow("a real question of the same words") << QStringList{"g:" + example, example, "g:" + example}
                                                           << QStringList{"b2", "b1"};
        // b5 folds into b4, which leaves b1, b2, b3, b4 and b6. That is five, so the oldest, b6,
        // drops out.
        QTest::newRow("four real after the tries")
            << QStringList{"real a", "real b", "real c", "g:" + example, "g:" + example, "real d"}
            << QStringList{"b4", "b3", "b2", "b1"};
    }
    void trailPracticeOnce() {
        QFETCH(QStringList, kinds);
        QFETCH(QStringList, trail);
        QList<MeetingBlock> bs;
        for (int i = 0; i < kinds.size(); ++i) {
            MeetingBlock b;
            // Here b1 is the newest block, the reverse of blocks(), where v1 is the oldest.
            b.id = "b" + QString::number(i + 1);
            const QString k = kinds.at(i);
            b.practice = k.startsWith("p:");
            b.fromGuide = k.startsWith("g:");
            // The two-character prefix is cut off so that a practice question and a real one can
            // have identical text and differ only in their flags.
            b.question = b.practice || b.fromGuide ? k.mid(2) : k;
            bs.append(b);
        }
        QCOMPARE(ids(island::trail(bs)), trail);
    }

    void current_data() {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("peeking");
        QTest::addColumn<QString>("expected");
        // A peek needs an open answer to replace. With none shown, the peeked id is ignored even
        // though v1 exists.
        QTest::newRow("nothing shown, peeking set") << false << "v1" << "";
        QTest::newRow("shown") << true << "" << "v2";
        QTest::newRow("peeking wins") << true << "v1" << "v1";
        // v9 is not in the list, and the result is empty: a peek at a missing block does not fall
        // back to the shown v2.
        QTest::newRow("peeked block gone") << true << "v9" << "";
    }
    void current() {
        QFETCH(bool, answer);
        QFETCH(QString, peeking);
        QFETCH(QString, expected);
        // The table writes "no peek" as an empty string, which becomes nullopt here. The shown id
        // is v2 in each row, so only the flag and the peek vary.
        const auto c = island::current(answer, "v2", peeking.isEmpty() ? std::nullopt : std::optional<QString>(peeking),
                                       blocks(3));
        QCOMPARE(c ? c->id : QString(), expected);
    }

    void countdownText_data() {
        QTest::addColumn<int>("leftMs");
        QTest::addColumn<QString>("text");
        QTest::newRow("full") << 10'000 << "회의를 끝낼까요? 10초 뒤 정리해요";
        // Seconds round up, so 9,200 ms still reads 10 and 300 ms reads 1. The text reaches 0 only
        // at the deadline, and a negative rest stays at 0.
        QTest::newRow("9.2 s") << 9'200 << "회의를 끝낼까요? 10초 뒤 정리해요";
        QTest::newRow("0.3 s") << 300 << "회의를 끝낼까요? 1초 뒤 정리해요";
        QTest::newRow("deadline") << 0 << "회의를 끝낼까요? 0초 뒤 정리해요";
        QTest::newRow("past") << -2'500 << "회의를 끝낼까요? 0초 뒤 정리해요";
    }
    void countdownText() {
        QFETCH(int, leftMs);
        QFETCH(QString, text);
        // The text depends on the distance between the two times, so a fixed instant keeps the
        // rows independent of the real clock.
        const QDateTime now(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
        QCOMPARE(MeetingEnd::line(now.addMSecs(leftMs), now), text);
    }

    // A heard end counts down 10 s unless something keeps the meeting going.
    void heardEnd_data() {
        QTest::addColumn<QString>("what");
        // Whether the proposal starts a countdown at all. When it is false, the test returns early
        // and the two columns after it are not checked.
        QTest::addColumn<bool>("counts");
        QTest::addColumn<bool>("stops");
        QTest::addColumn<QString>("by");
        QTest::newRow("nothing in between") << "none" << true << true << "";
        // The second proposal comes 4 s in. If it restarted the 10 s, the meeting would still be
        // running when the test looks at 10 s.
        QTest::newRow("second proposal keeps the deadline") << "second" << true << true << "";
        QTest::newRow("button") << "button" << true << false << "button";
        QTest::newRow("pause") << "pause" << true << false << "pause";
        QTest::newRow("typed question") << "ask" << true << false << "ask";
        QTest::newRow("heard question") << "question" << true << false << "question";
        QTest::newRow("while paused") << "paused" << false << false << "";
        QTest::newRow("while idle") << "idle" << false << false << "";
    }
    void heardEnd() {
        QFETCH(QString, what);
        QFETCH(bool, counts);
        QFETCH(bool, stops);
        QFETCH(QString, by);
        MeetingFixture f;
        // The replies are handed out in order. In the "question" row the first utterance is marked
        // as ending and the second as fired, so the countdown has to survive the first and be
        // stopped by the second.
        f.server.on("POST", "/sessions/s1/audio",
                    std::vector<FakeHttpServer::Reply>{heardReply("1", "다음 주에 봬요", {{"ending", true}}),
                                                       heardReply("2", "배포는 언제죠", {{"fired", true}})});
        f.server.on("POST", "/sessions/s1/utterances/2/cards", reply({{"cards", QJsonArray{}}, {"shown", false}}));
        f.server.on("POST", "/ask", reply({{"cards", QJsonArray{}}, {"shown", false}, {"low_confidence", false}}));
        std::shared_ptr<ScriptedSource> source;
        if (what != "idle")
            source = f.startMeeting();
        if (what == "paused")
            f.model->togglePause();
        // Taken after the start and the pause, so that only a line written by proposeEnd itself
        // can change the count.
        const int lines = f.log.lines().size();
        f.model->proposeEnd();
        if (!counts) {
            QVERIFY(!f.model->closingAt());
            QCOMPARE(f.log.lines().size(), lines);
            QCOMPARE(f.count<AnalyticsEvent::MeetingEndHeard>(), 0);
            return;
        }
        // Copied before the clock moves, so the "second" row can compare the later deadline with
        // the first one.
        const QDateTime deadline = *f.model->closingAt();
        QCOMPARE(deadline, f.clock.now().addSecs(10));
        QVERIFY(f.log.lines().contains("meeting end heard: closing in 10 s"));
        // These 4 s and the 6 s further down add up to exactly the 10 s deadline, with the row's
        // action in between.
        f.clock.advance(4'000);
        if (what == "second")
            f.model->proposeEnd();
        if (what == "button")
            f.model->keepGoing(AKeptBy::button);
        if (what == "pause")
            f.model->togglePause();
        if (what == "ask") {
            f.model->setQuery("  배포는 언제죠?\n");
            f.model->ask();
        }
        if (what == "question") {
            f.say();
            QVERIFY(f.settled());
            f.say(3000);
            QVERIFY(f.settled());
        }
        if (what == "second")
            QCOMPARE(*f.model->closingAt(), deadline);
        f.clock.advance(6'000);
        drainEvents();
        // A kept meeting need not be listening: the "pause" row ends up paused, which also counts
        // as not idle.
        QCOMPARE(f.model->state().isIdle(), stops);
        if (stops) {
            QVERIFY(f.log.lines().contains("meeting end heard: closing now"));
            const auto* ended = f.last<AnalyticsEvent::MeetingEnded>();
            QVERIFY(ended);
            QCOMPARE(ended->reason, AEndReason::heardEnd);
            // The event carries heardEnd, but the model's own endReason reads user once the
            // meeting is over, so the cause has to be taken from the event.
            QCOMPARE(f.model->endReason(), AEndReason::user);
        } else {
            // Keeping the meeting going clears the deadline, so the 6 s that have just passed find
            // nothing to close.
            QVERIFY(!f.model->closingAt());
            QVERIFY(f.log.lines().contains("meeting end heard: kept going"));
            const auto* kept = f.last<AnalyticsEvent::MeetingEndKept>();
            QVERIFY(kept);
            QCOMPARE(rawValue(kept->by), by);
        }
    }

    void keepGoingWithoutCountdownDoesNothing() {
        MeetingFixture f;
        auto source = f.startMeeting();
        const int lines = f.log.lines().size();
        // Without a deadline there is nothing to keep, so the call must not log or count a kept
        // end.
        f.model->keepGoing(AKeptBy::button);
        QCOMPARE(f.log.lines().size(), lines);
        QCOMPARE(f.count<AnalyticsEvent::MeetingEndKept>(), 0);
    }

    void askTrimsAndIgnoresBlank() {
        MeetingFixture f;
        f.server.on("POST", "/ask", reply({{"cards", QJsonArray{}}, {"shown", false}, {"low_confidence", false}}));
        f.engine.ready(f.server.port());
        f.model->beginAsking();
        // Whitespace alone trims to nothing, so ask() must add no block and send no event.
        f.model->setQuery(" \n \t");
        f.model->ask();
        QVERIFY(f.model->blocks().isEmpty());
        QCOMPARE(f.count<AnalyticsEvent::AskSubmitted>(), 0);
        f.model->setQuery("  배포는 언제죠? \n");
        f.model->ask();
        QCOMPARE(f.model->blocks().size(), 1);
        QCOMPARE(f.model->blocks().first().question, QString("배포는 언제죠?"));
        // Only the block gets the trimmed text. Right after ask() the query still holds what was
        // typed, and the asking state stays on.
        QCOMPARE(f.model->query(), QString("  배포는 언제죠? \n"));
        QVERIFY(f.model->asking());
        // No meeting was started in this fixture, so the question is counted as asked outside one.
        QCOMPARE(f.last<AnalyticsEvent::AskSubmitted>()->inMeeting, false);
    }

    // A finished spoken answer collapses after 30 s in person or 12 s remote, 5 s after the
    // pointer leaves; never while hovered, presented or typing.
    void collapse_data() {
        QTest::addColumn<bool>("remote");
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<int>("openAfterMs");   // still shown at this time
        QTest::addColumn<int>("closedAfterMs");  // gone at this time (-1: never)
        // Each closing row checks 100 ms before the limit and then at the limit: 29,900 ms is
        // still open and 30,000 ms is closed.
        QTest::newRow("in person") << false << "" << 29'900 << 30'000;
        QTest::newRow("remote") << true << "" << 11'900 << 12'000;
        // These times count from the moment the pointer leaves, not from the end of the answer.
        QTest::newRow("hovered, then left") << false << "leave" << 4'900 << 5'000;
        // 60 s is well past both limits, so an answer still open then is being held and is not
        // merely slow to close.
        QTest::newRow("hovered stays") << true << "stay" << 60'000 << -1;
        QTest::newRow("presented") << false << "present" << 60'000 << -1;
        QTest::newRow("typing") << true << "typing" << 60'000 << -1;
    }
    void collapse() {
        QFETCH(bool, remote);
        QFETCH(QString, pointer);
        QFETCH(int, openAfterMs);
        QFETCH(int, closedAfterMs);
        MeetingFixture f;
        f.server.on("POST", sessionAudio, heardReply("1", "배포는 언제죠", {{"fired", true}}));
        f.server.on("POST", "/sessions/s1/utterances/1/cards",
                    reply({{"cards", QJsonArray{card("a", 3)}}, {"shown", true}, {"low_confidence", false}}));
        f.server.on("POST", "/answer", reply({{"answer", "금요일이에요"}, {"cited", QJsonArray{0}}}));
        auto source = f.startMeeting(remote ? MeetingMode::remote : MeetingMode::inPerson);
        // The pointer is set before the answer arrives, so the answer finishes while already
        // hovered.
        if (pointer == "stay" || pointer == "leave")
            f.model->hover(true);
        f.say();
        QVERIFY(f.settled());
        // The time to collapse runs from a finished answer, so the clock must not move before
        // answerDone is set.
        QVERIFY(waitUntil([&] { return !f.model->blocks().isEmpty() && f.model->blocks().first().answerDone; }));
        const QString id = f.model->blocks().first().id;
        if (pointer == "typing")
            f.model->setAsking(true);
        if (pointer == "present")
            f.model->setPresenting(true);
        // Shows the answer again under the new flag, so that these rows also start from an open
        // answer.
        if (pointer == "typing" || pointer == "present")
            f.model->show(id);
        QCOMPARE(f.model->shown(), MeetingModel::Shown::answerOf(id));
        if (pointer == "leave") {
            f.clock.advance(40'000);  // nothing armed while the pointer rests
            QCOMPARE(f.model->shown(), MeetingModel::Shown::answerOf(id));
            f.model->hover(false);
        }
        f.clock.advance(openAfterMs);
        drainEvents();
        QCOMPARE(f.model->shown(), MeetingModel::Shown::answerOf(id));
        if (closedAfterMs >= 0) {
            f.clock.advance(closedAfterMs - openAfterMs);
            drainEvents();
            QCOMPARE(f.model->shown(), MeetingModel::Shown::nothing());
        }
    }

    void pillDebounce_data() {
        QTest::addColumn<QList<int>>("steps");  // +ms: enter then wait, -ms: leave then wait
        QTest::addColumn<bool>("hovered");
        // Entering takes 120 ms to count and leaving takes 220 ms. The first two rows stand on
        // either side of the entering limit.
        QTest::newRow("enter settles") << QList<int>{120} << true;
        QTest::newRow("enter, too short") << QList<int>{119} << false;
        // Leaving after 60 ms cancels the pending enter, so it does not take effect during the 300
        // ms that follow.
        QTest::newRow("in and out within 0.12 s") << QList<int>{60, -300} << false;
        // The enter has settled by 200 ms. The leave lasts only 100 of its 220 ms before the
        // return cancels it, so the pill stays hovered.
        QTest::newRow("out and back within 0.22 s") << QList<int>{200, -100, 300} << true;
        QTest::newRow("leave settles") << QList<int>{200, -220} << false;
    }
    void pillDebounce() {
        QFETCH(QList<int>, steps);
        QFETCH(bool, hovered);
        MeetingFixture f;
        for (int s : steps) {
            // The sign gives the direction and the absolute value the wait, so a step of 0 would
            // count as leaving.
            f.model->hoverPill(s > 0);
            f.clock.advance(std::abs(s));
        }
        QCOMPARE(f.model->pillHovered(), hovered);
        // Starts a change to the opposite value, then sets the value directly. The direct call
        // must cancel the pending change, or it would take effect within the next second, which is
        // longer than both delays.
        f.model->hoverPill(!hovered);
        f.model->setPillHover(hovered);
        f.clock.advance(1'000);
        QCOMPARE(f.model->pillHovered(), hovered);
    }

    void toggleLookShowClose() {
        MeetingFixture f;
        f.model->toggle(MeetingModel::Shown::history());
        QCOMPARE(f.model->shown(), MeetingModel::Shown::history());
        f.model->look("m1");  // not an answer: nothing
        QVERIFY(!f.model->peeking());
        // Toggling something else replaces what is open. Only toggling the same thing again closes
        // it.
        f.model->toggle(MeetingModel::Shown::chooser());
        QCOMPARE(f.model->shown(), MeetingModel::Shown::chooser());
        f.model->toggle(MeetingModel::Shown::chooser());
        QCOMPARE(f.model->shown(), MeetingModel::Shown::nothing());
        f.model->show("m2");
        f.model->look("m1");
        QCOMPARE(f.model->peeking(), std::optional<QString>("m1"));
        // Looking at the answer that is already shown ends the peek instead of peeking at itself.
        f.model->look("m2");
        QVERIFY(!f.model->peeking());
        // Starting to ask clears the shown answer, so the two are not open together.
        f.model->beginAsking();
        QVERIFY(f.model->asking());
        QCOMPARE(f.model->shown(), MeetingModel::Shown::nothing());
        f.model->close();
        QVERIFY(!f.model->asking());
    }

    void pauseOnlyWhileRunning() {
        MeetingFixture f;
        auto source = f.startMeeting();
        f.model->togglePause();
        QVERIFY(f.model->state().isPaused());
        // The pause has to reach the audio source as well as the model's state, and the level
        // drops to 0 so that no old loudness stays on display.
        QVERIFY(source->paused());
        QCOMPARE(f.model->level(), 0.f);
        f.model->togglePause();
        QVERIFY(f.model->state().isListening());
        f.model->stop();
        // After stop() the toggle must neither pause nor resume anything, so the state stays idle.
        f.model->togglePause();
        QVERIFY(f.model->state().isIdle());
    }

    void askerNamesTheSpeaker() {
        MeetingFixture f;
        f.server.on("POST", sessionAudio, heardReply("1", "배포는 언제죠", {{"fired", true}, {"voice", "A"}}));
        f.server.on("POST", "/sessions/s1/utterances/1/cards", reply({{"cards", QJsonArray{}}, {"shown", false}}));
        f.server.on("POST", "/sessions/s1/voices", reply({{"voices", QJsonArray{}}}));
        f.server.on("POST", "/sessions/s1/names", reply({}));
        auto source = f.startMeeting();
        f.say();
        QVERIFY(f.settled());
        QVERIFY(waitUntil([&] { return !f.model->blocks().isEmpty(); }));
        // The name is tied to voice "A", the one the audio reply gave, and to the record of the
        // running meeting, so this has to come after the start.
        f.model->applyName(NamerPick::typed("민수"), "A", {}, f.model->record()->id);
        const auto who = f.model->asker(f.model->blocks().first());
        QVERIFY(who);
        // The key stays the voice's own "A", while the name is the one just applied.
        QCOMPARE(who->key, QString("A"));
        QCOMPARE(who->name, QString("민수"));
        // A block without a voice has nobody to look up, so asker() gives nothing back.
        MeetingBlock typed;
        QVERIFY(!f.model->asker(typed));
    }
};

VELMO_TEST_CLASS(MeetingIslandTest)
#include "MeetingIslandTest.moc"
