/*
 * Checks how a running meeting survives the loss of its engine session. When the engine restarts
 * or answers 404 for the current session, the model opens a new one, hands over the voices heard
 * so far and raises its epoch, which prefixes the utterance keys from then on. Failed tries fall
 * back to simpler requests and then wait on the fixture's clock, which a test moves by hand. Cases
 * clear the server's request list after the first session opens, so that the counts cover renewals
 * alone. Replies that arrive late, and names sent close together, are checked for order.
 */
#include <atomic>
#include <QThread>
#include <mutex>

#include "support/ReplyGate.h"
#include "support/MeetingFixture.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

QJsonObject renewalBody(const FakeHttpServer::Request& r) { return QJsonDocument::fromJson(QByteArray::fromStdString(r.body)).object(); }

// The vector 0.6, 0.8 has length 1 (0.36 + 0.64) and equals the print that rememberSomeone()
// stores. Without a near person the key is left out altogether, not sent as null or empty.
QJsonObject nearVoice(const QString& key, std::optional<QString> near = std::nullopt) {
    QJsonObject v{{"voice", key}, {"channel", "mic"}, {"vector", QJsonArray{0.6, 0.8}}, {"seconds", 4.0}};
    if (near)
        v.insert("near", *near);
    return v;
}

// A remembered person in the vault, made the way a finished meeting makes one.
void rememberSomeone(MeetingFixture& f) {
    SavedMeeting m;
    m.id = "20251201-100000";
    m.start = QDateTime(QDate(2025, 12, 1), QTime(10, 0), Qt::UTC);
    // The print is kept under the meeting's id first, because remember() is then asked to turn
    // voice A of that same meeting into a person.
    f.vault->keep({MeetingPrint{"A", "mic", {0.6f, 0.8f}, 5, std::nullopt}}, m.id);
    QVERIFY(f.vault->remember("A", "민수", std::nullopt, m));
    QCOMPARE(f.vault->people().size(), 1);
}

}  // namespace

class MeetingRenewalTest : public QObject {
    Q_OBJECT
private slots:
    void restartRenewsWithTheVoicesHeard() {
        MeetingFixture f;
        f.server.on("POST", "/sessions/s1/audio", heardReply("1", "안녕하세요", {{"voice", "A"}}));
        f.server.on("POST", "/sessions/s1/voices", reply({{"voices", QJsonArray{nearVoice("A", "p1")}}}));
        f.server.on("POST", "/sessions/s1/names", reply({}));
        auto source = f.startMeeting();
        f.say();
        QVERIFY(f.settled());
        // The voices come from a request of their own, sent after the audio is heard. The restart
        // has to wait for them, or there would be nothing to restore.
        QVERIFY(waitUntil([&] { return f.model->prints().contains("A"); }));
        QCOMPARE(f.model->nearPeople().value("A"), QString("p1"));

        f.model->togglePause();  // a paused meeting is renewed too
        f.engine.starting();
        // The session is gone as soon as the engine reports a restart; no event loop runs in
        // between. From here until the renewal the model has no session to send audio to.
        QVERIFY(!f.model->session());
        QCOMPARE(f.model->troubleText(), QString("검색 엔진을 다시 띄우는 중이에요"));
        // Clearing the list removes the request that opened s1, so the single request counted
        // below is the renewal.
        f.server.clearRequests();
        f.server.on("POST", "/sessions", reply({{"session_id", "s2"}}));
        f.engine.ready(f.server.port());
        QVERIFY(waitUntil([&] { return f.model->session() == QString("s2"); }));
        // The first session is epoch 0, so one renewal makes it 1. The pause is kept across it, as
        // the state check below shows.
        QCOMPARE(f.model->epoch(), 1);
        QVERIFY(!f.model->trouble());
        QVERIFY(f.model->state().isPaused());
        QVERIFY(f.logged("meeting continues on a new engine session"));
        const auto opened = f.requests("/sessions");
        QCOMPARE(opened.size(), size_t(1));
        // The print learned in s1 goes along with the opening request, so the new session can go
        // on using the key A for the same voice.
        const QJsonArray restore = renewalBody(opened[0]).value("restore").toArray();
        QCOMPARE(restore.size(), 1);
        QCOMPARE(restore[0].toObject().value("voice").toString(), QString("A"));

        // New utterances are keyed with the new epoch.
        f.model->togglePause();
        f.server.on("POST", "/sessions/s2/audio", heardReply("7", "다음 말", {}));
        f.say();
        QVERIFY(f.settled());
        // The transcript holds two lines because the one heard in s1 stays; a renewal adds to the
        // record and does not start it afresh.
        QVERIFY(waitUntil([&] { return f.model->record() && f.model->record()->transcript.size() == 2; }));
        QCOMPARE(f.model->record()->transcript.last().key, QString("e1:7"));
    }

    // A round has up to three tries, each asking for less: first with voices and people, then
    // without the voices, then without the people too. The last is made when people are
    // remembered. The number of calls can be smaller than the list of statuses, and the rest then
    // stays unused.
    void attempts_data() {
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<bool>("people");
        QTest::addColumn<int>("calls");
        QTest::addColumn<bool>("renewed");
        QTest::addColumn<QStringList>("logs");
        const QString restore = "session restore failed (";
        const QString without = "session with remembered people failed (";
        QTest::newRow("first succeeds") << QList<int>{200} << true << 1 << true << QStringList{};
        QTest::newRow("without voices") << QList<int>{500, 200} << false << 2 << true << QStringList{restore};
        // The third status would succeed, but with nobody remembered there is nothing more to
        // leave out, so the round ends after two calls and the 200 is not reached.
        QTest::newRow("no people: two and silent") << QList<int>{500, 500, 200} << false << 2 << false
                                                   << QStringList{restore};
        QTest::newRow("without people") << QList<int>{500, 500, 200} << true << 3 << true
                                        << QStringList{restore, without};
        QTest::newRow("all three fail") << QList<int>{500, 500, 500} << true << 3 << false
                                        << QStringList{restore, without};
    }
    void attempts() {
        QFETCH(QList<int>, statuses);
        QFETCH(bool, people);
        QFETCH(int, calls);
        QFETCH(bool, renewed);
        QFETCH(QStringList, logs);
        MeetingFixture f;
        // The person has to be in the vault before the meeting starts, so that both the first
        // session and the renewal know about them.
        if (people)
            rememberSomeone(f);
        auto source = f.startMeeting();
        f.engine.starting();
        f.server.clearRequests();
        std::vector<FakeHttpServer::Reply> replies;
        for (int s : statuses)
            replies.push_back(s == 200 ? reply({{"session_id", "s2"}}) : reply({{"error", "boom"}}, 0, s));
        f.server.on("POST", "/sessions", replies);
        f.engine.ready(f.server.port());
        QVERIFY(waitUntil([&] { return f.requests("/sessions").size() == size_t(calls); }));
        // Reaching the count does not show that it stops there, so the test waits and counts
        // again. The next round would come 2 s later on the fixture's clock, which does not move
        // here.
        QTest::qWait(100);
        drainEvents();
        QCOMPARE(f.requests("/sessions").size(), size_t(calls));
        QCOMPARE(f.model->session().has_value(), renewed);
        // The epoch rises when a session is really opened, not with each try; otherwise a failed
        // round would change the keys of later lines.
        QCOMPARE(f.model->epoch(), renewed ? 1 : 0);
        for (const QString& prefix : logs)
            QVERIFY2(f.loggedStart(prefix), qPrintable(prefix));
        if (!logs.contains("session with remembered people failed ("))
            QVERIFY(!f.loggedStart("session with remembered people failed ("));
        // The third request must lack the people key entirely, since that is the one thing that
        // sets it apart from the second.
        if (calls == 3)
            QVERIFY(!renewalBody(f.requests("/sessions")[2]).contains("people"));
        // The engine is up again but opens no session: engine trouble, not a restart.
        if (!renewed)
            QCOMPARE(f.model->troubleText(), QString("검색 엔진에 연결하지 못했어요"));
    }

    // A 404 opens a new session only for the running meeting's current session, once.
    void lostSession_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("renewals");
        QTest::newRow("current session, two 404s") << "twice" << 1;
        QTest::newRow("meeting stopped meanwhile") << "stopped" << 0;
        QTest::newRow("session already replaced") << "replaced" << 0;
    }
    void lostSession() {
        QFETCH(QString, situation);
        QFETCH(int, renewals);
        MeetingFixture f;
        // The 404 is held back for 150 ms, which leaves time to stop the meeting or replace the
        // session before the reply arrives.
        f.server.on("POST", "/sessions/s1/audio", reply({{"error", "no session"}}, 150, 404));
        auto source = f.startMeeting();
        f.server.clearRequests();
        // The new session takes 100 ms to open. A second 404 for s1 may come during that time or
        // after it, and in neither case may it open another session.
        f.server.on("POST", "/sessions", reply({{"session_id", "s2"}}, 100));
        f.say();
        if (situation == "twice")
            f.say(2000);
        if (situation == "stopped")
            f.model->stop();
        // Here the restart has already brought s2 when the 404 for s1 arrives. The requests are
        // cleared once more so that the restart's own renewal is not counted and the expected
        // number is 0.
        if (situation == "replaced") {
            f.engine.starting();
            f.engine.ready(f.server.port());
            QVERIFY(waitUntil([&] { return f.model->session() == QString("s2"); }));
            f.server.clearRequests();
        }
        QVERIFY(f.settled());
        // The wait is longer than the 150 ms of the 404, so a renewal that should not happen would
        // have had time to show up.
        QTest::qWait(250);
        drainEvents();
        QCOMPARE(int(f.requests("/sessions").size()), renewals);
        if (situation == "twice") {
            QVERIFY(waitUntil([&] { return f.model->session() == QString("s2"); }));
            QCOMPARE(f.model->epoch(), 1);
        }
        if (situation == "stopped")
            QVERIFY(!f.model->session());
        if (situation == "replaced") {
            QCOMPARE(f.model->session(), std::optional<QString>("s2"));
            QCOMPARE(f.model->epoch(), 1);
        }
    }

    void onlyTheNewestVoicesCount() {
        MeetingFixture f;
        f.server.on("POST", "/sessions/s1/audio",
                    std::vector<FakeHttpServer::Reply>{heardReply("1", "하나", {{"voice", "A"}}),
                                                       heardReply("2", "둘", {{"voice", "B"}})});
        // The first fetch's answer is held until the second's is in: on a busy machine a
        // fixed delay could let it arrive before the second fetch was even asked.
        test::ReplyGate older;
        // The handler and the waits of the test both use these two, hence the atomics. The first
        // counts the fetches, the second tells when the held reply has been let go.
        std::atomic<int> asked{0};
        std::atomic<bool> olderAnswered{false};
        f.server.on("POST", "/sessions/s1/voices",
                    [&, held = older.hold(reply({{"voices", QJsonArray{nearVoice("A", "old")}}}))](
                        const FakeHttpServer::Request& r) {
                        // fetch_add() returns the count before adding: the first fetch sees 0 and
                        // goes on to the held reply, the second sees 1 and is answered at once
                        // with voice B.
                        if (asked.fetch_add(1) > 0)
                            return reply({{"voices", QJsonArray{nearVoice("B")}}});
                        FakeHttpServer::Reply answer = held(r);
                        olderAnswered = true;
                        return answer;
                    });
        auto source = f.startMeeting();
        f.say();
        QVERIFY(f.settled());
        f.say(2000);
        QVERIFY(f.settled());
        QVERIFY(waitUntil([&] { return f.requests("/sessions/s1/voices").size() == 2; }));
        QVERIFY(waitUntil([&] { return f.model->prints().contains("B"); }));
        older.open();  // the older, slower reply arrives now and is dropped
        QVERIFY(waitUntil([&] { return olderAnswered.load(); }));
        // The flag is set when the handler is about to return, before the model can have read the
        // reply. The pause gives the old voices time to arrive, so that the checks below would
        // catch them.
        QTest::qWait(300);
        drainEvents();
        // Two fetches were made and the late one is dropped without asking again. Neither its
        // voice A nor its near person "old" may appear; voice B came without a near person, so
        // that map stays empty.
        QCOMPARE(f.model->voicesAsked(), 2);
        QVERIFY(!f.model->prints().contains("A"));
        QVERIFY(f.model->nearPeople().isEmpty());
        // The second fetch left out nothing: no line has a name of its own yet.
        QCOMPARE(renewalBody(f.requests("/sessions/s1/voices")[1]).value("exclude").toArray().size(), 0);
    }

    void namesGoOutInOrder() {
        MeetingFixture f;
        f.server.on("POST", "/sessions/s1/audio", heardReply("1", "하나", {{"voice", "A"}}));
        f.server.on("POST", "/sessions/s1/voices", reply({{"voices", QJsonArray{}}}));
        std::vector<qint64> answered;
        std::mutex m;
        // The first name is answered 300 ms late on purpose. If both requests were under way
        // together, the second could finish first and the list would read 2, 1; the engine would
        // then be left with the older name for voice A.
        f.server.on("POST", "/sessions/s1/names", [&](const FakeHttpServer::Request& r) {
            const bool first = QJsonDocument::fromJson(QByteArray::fromStdString(r.body))
                                   .object()
                                   .value("names")
                                   .toObject()
                                   .value("A")
                                   .toString() == "민수";
            if (first)
                QThread::msleep(300);
            std::lock_guard lock(m);
            answered.push_back(first ? 1 : 2);
            return reply({});
        });
        auto source = f.startMeeting();
        f.say();
        QVERIFY(f.settled());
        const QString id = f.model->record()->id;
        f.model->applyName(NamerPick::typed("민수"), "A", {}, id);
        f.model->applyName(NamerPick::typed("지영"), "A", {}, id);
        QVERIFY(waitUntil([&] { return f.requests("/sessions/s1/names").size() == 2; }));
        // A request is counted when it arrives, before its answer is ready, so a second wait is
        // needed for both answers. The lock guards the list, which the handler also writes.
        QVERIFY(waitUntil([&] {
            std::lock_guard lock(m);
            return answered.size() == 2;
        }));
        const auto sent = f.requests("/sessions/s1/names");
        QCOMPARE(renewalBody(sent[0]).value("names").toObject().value("A").toString(), QString("민수"));
        QCOMPARE(renewalBody(sent[1]).value("names").toObject().value("A").toString(), QString("지영"));
        QCOMPARE(answered, (std::vector<qint64>{1, 2}));
    }

    // When the engine gives up there is no session to renew, so the meeting ends by itself: the
    // state carries the engine's message, the source is stopped exactly once and the start time is
    // cleared. The lines heard are still saved, with the notes marked failed and a reason of their
    // own.
    void engineGivingUpEndsTheMeeting() {
        MeetingFixture f;
        f.server.on("POST", "/sessions/s1/audio", heardReply("1", "안녕하세요"));
        auto source = f.startMeeting();
        f.say();
        QVERIFY(f.settled());
        const QString id = f.model->record()->id;
        f.engine.fail("엔진이 멈췄어요");
        QCOMPARE(f.model->state(), MeetingModel::State::failed("엔진이 멈췄어요"));
        QCOMPARE(source->stops, 1);
        QVERIFY(!f.model->startedAt());
        QVERIFY(f.log.lines().contains("meeting stopped: engine gave up"));
        const SavedMeeting* saved = f.saved(id);
        QVERIFY(saved);
        QCOMPARE(saved->notes, SavedMeeting::Notes::failed);
        QCOMPARE(saved->notesProblem, std::optional<QString>("검색 엔진에 연결하지 못했어요"));
        QCOMPARE(f.model->endReason(), AEndReason::user);
    }

    void startingMeetingIgnoresTheEngine() {
        MeetingFixture f;
        f.engine.starting();
        auto source = std::make_shared<ScriptedSource>();
        // The gate keeps the source from starting until it is released, which holds the meeting in
        // its starting state while the engine changes beneath it.
        source->gated = true;
        f.model->start(MeetingMode::inPerson, source, false, false, ATrigger::menu);
        f.model->togglePause();  // ignored while starting
        QVERIFY(!source->paused());
        QVERIFY(f.model->state().isStarting());
        f.engine.ready(f.server.port());
        source->released = true;
        // Each poll moves the fixture's clock by 200 ms, because the start waits on that clock and
        // would not get on by real time alone.
        QVERIFY(waitUntil([&] {
            f.clock.advance(200);
            return f.model->state().isListening();
        }));
        // The engine becoming ready during the start is not taken for a restart. One session is
        // opened, by the start itself, and the epoch stays 0.
        QCOMPARE(f.model->epoch(), 0);
        QCOMPARE(f.requests("/sessions").size(), size_t(1));
    }
    // Every attempt fails three times over; the renewal keeps trying after 2, 5 and 10 s
    // and the meeting hears again once a later try opens a session.
    void renewalBacksOff() {
        MeetingFixture f;
        auto source = f.startMeeting();
        f.engine.starting();
        f.server.clearRequests();
        // Nobody is remembered here, so a round is two calls. Six failures use up three rounds and
        // the seventh reply opens the session.
        std::vector<FakeHttpServer::Reply> replies(6, reply({{"error", "boom"}}, 0, 500));
        replies.push_back(reply({{"session_id", "s2"}}));
        f.server.on("POST", "/sessions", replies);
        f.engine.ready(f.server.port());
        // Each entry holds the wait before the round, the calls made in total by its end and the
        // delay announced next. The second, for example, starts after 2000 ms, brings the total
        // from 2 to 4 and announces 5 s.
        const std::vector<std::tuple<qint64, size_t, QString>> rounds{{0, 2, "2 s"}, {2000, 4, "5 s"}, {5000, 6, "10 s"}};
        for (const auto& [wait, calls, next] : rounds) {
            if (wait) {
                // The clock stops 1 ms short of the delay to show that nothing is sent yet, and
                // the last millisecond then sets off the round.
                f.clock.advance(wait - 1);
                QTest::qWait(50);
                QCOMPARE(f.requests("/sessions").size(), calls - 2);  // not a moment early
                f.clock.advance(1);
            }
            QVERIFY(waitUntil([&] { return f.requests("/sessions").size() == calls; }));
            QVERIFY(f.logged("session renewal failed: trying again in " + next));
            QCOMPARE(f.model->troubleText(), QString("검색 엔진에 연결하지 못했어요"));
            QVERIFY(!f.model->session());
        }
        // This is the 10 s announced by the third round. The one call that follows succeeds at its
        // first try, which gives 6 + 1 = 7 in all.
        f.clock.advance(10000);
        QVERIFY(waitUntil([&] { return f.model->session() == QString("s2"); }));
        QCOMPARE(f.model->epoch(), 1);
        QVERIFY(!f.model->trouble());
        QCOMPARE(f.requests("/sessions").size(), size_t(7));
    }

    void stopEndsTheRetries() {
        MeetingFixture f;
        auto source = f.startMeeting();
        f.engine.starting();
        f.server.clearRequests();
        f.server.on("POST", "/sessions", reply({{"error", "boom"}}, 0, 500));
        f.engine.ready(f.server.port());
        QVERIFY(waitUntil([&] { return f.requests("/sessions").size() == 2; }));
        QVERIFY(f.logged("session renewal failed: trying again in 2 s"));
        f.model->stop();
        // Two minutes go far beyond the 2 s announced, so a retry left behind by stop() would fire
        // here and raise the count above 2.
        f.clock.advance(120000);
        QTest::qWait(100);
        QCOMPARE(f.requests("/sessions").size(), size_t(2));
    }

    // The renewed session gates questions like the first one, although the index facts
    // are unknown while the engine starts again.
    void gateKeptAcrossRenewal() {
        MeetingFixture f;
        bool known = true;
        // The answer has three states: true, false and unknown. False makes the session open with
        // gate_empty set; unknown must not be read as a change, so the renewal repeats the value
        // of the first session.
        f.model->hasSource = [&known]() -> std::optional<bool> {
            if (!known)
                return std::nullopt;
            return false;
        };
        auto source = f.startMeeting();
        QCOMPARE(renewalBody(f.requests("/sessions").at(0)).value("gate_empty").toBool(), true);
        // The facts turn unknown after the first session is open and before the restart, so the
        // renewal has just the earlier answer to go by.
        known = false;
        f.engine.starting();
        f.server.clearRequests();
        f.server.on("POST", "/sessions", reply({{"session_id", "s2"}}));
        f.engine.ready(f.server.port());
        QVERIFY(waitUntil([&] { return f.model->session() == QString("s2"); }));
        QCOMPARE(renewalBody(f.requests("/sessions").at(0)).value("gate_empty").toBool(), true);
    }

    // After a restart the notes come from the whole transcript, both sessions' lines.
    void notesCoverEverySession() {
        MeetingFixture f;
        f.server.on("POST", "/sessions/s1/audio", heardReply("1", "배포는 금요일로 정했어요"));
        f.server.on("POST", "/ledger", reply({{"items", QJsonArray{QJsonObject{{"kind", "decision"}, {"text", "금요일 배포"},
                                                                            {"utterance_ids", QJsonArray{"e0:1"}}}}},
                                               {"summary", QJsonArray{"배포 일정"}}}));
        auto source = f.startMeeting();
        f.say();
        QVERIFY(f.settled());
        f.engine.starting();
        f.server.on("POST", "/sessions", reply({{"session_id", "s2"}}));
        f.engine.ready(f.server.port());
        QVERIFY(waitUntil([&] { return f.model->session() == QString("s2"); }));
        // The new session numbers its utterances from 1 again. The epoch in the key keeps the two
        // lines apart, as e0:1 and e1:1.
        f.server.on("POST", "/sessions/s2/audio", heardReply("1", "점검은 민수가 맡아요"));
        f.say(5000);
        QVERIFY(f.settled());
        const QString id = f.model->record()->id;
        f.model->stop();
        QVERIFY(waitUntil([&] { return f.saved(id) && f.saved(id)->notes == SavedMeeting::Notes::done; }));
        // The notes are not asked of the second session, which has heard one of the two lines. The
        // request to /ledger carries the lines itself, in the order they were spoken.
        QCOMPARE(f.requests("/sessions/s2/ledger").size(), size_t(0));
        const QJsonArray lines = renewalBody(f.requests("/ledger").at(0)).value("lines").toArray();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].toObject().value("id").toString(), QString("e0:1"));
        QCOMPARE(lines[1].toObject().value("id").toString(), QString("e1:1"));
        QCOMPARE(f.saved(id)->ledger.size(), 1);
    }

    // Speech that had nowhere to go while the engine restarted is marked as unheard in
    // the recording; paused speech is not.
    void droppedSpeechLeavesAGap() {
        MeetingFixture f;
        f.defaults->set("recordMeetings", true);
        auto source = f.startMeeting();
        QVERIFY(f.model->recording());
        f.engine.starting();
        // The speech starts at 3000 ms and lasts 1000 ms, so the gap runs from 3000 to 4000. It is
        // noted at once, while the engine is still down.
        f.say(3000);  // 1 s of audio
        QVERIFY(f.model->record()->unheard.has_value());
        QCOMPARE(f.model->record()->unheard->size(), 1);
        QCOMPARE(f.model->record()->unheard->at(0).start, qint64(3000));
        QCOMPARE(f.model->record()->unheard->at(0).end, qint64(4000));
        f.model->togglePause();
        f.say(6000);
        QCOMPARE(f.model->record()->unheard->size(), 1);
        // Speech that was dropped is not queued for the new session, so nothing is left waiting to
        // be heard.
        QCOMPARE(f.model->pendingHears(), 0);
    }
};

VELMO_TEST_CLASS(MeetingRenewalTest)
#include "MeetingRenewalTest.moc"
