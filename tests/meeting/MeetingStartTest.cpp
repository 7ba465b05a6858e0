/*
 * Runs the start of a meeting end to end against a fake engine server, a scripted sound source and
 * a clock moved by hand. A start goes through three waits: the engine becoming ready, the POST to
 * /sessions, then the source opening; only after them is the model listening with a record. The
 * tests break or hold one of these waits, or stop and replace the meeting during it, then check
 * the state, the log, the requests and the library. Each test builds its own fixture, and replies,
 * failures and settings have to be in place before the step that reads them.
 */
#include <QFile>

#include "support/MeetingFixture.h"
#include "audio/recording/MeetingRecorder.h"
#include "platform/Notifier.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

class MeetingStartTest : public QObject {
    Q_OBJECT
private slots:
    // The last column tells how far a start got: 0 when the engine never came up, 1 once a session
    // was asked for. The text column is compared whole with the failed state, so a change of
    // wording in the model has to be made here too.
    void startPaths_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("state");  // "listening" or the failed text
        QTest::addColumn<int>("sessionsAsked");
        QTest::newRow("engine ready") << "ready" << "listening" << 1;
        QTest::newRow("engine late") << "late" << "listening" << 1;
        QTest::newRow("engine failed, restarted and ready") << "failedThenReady" << "listening" << 1;
        QTest::newRow("engine failed for good") << "failed" << "엔진이 멈췄어요" << 0;
        // The refusal text is built from the reply itself: the status 500 in brackets, then the
        // body as the server sent it.
        QTest::newRow("session refused") << "refused" << "검색 엔진이 오류를 돌려줬어요 (500). {\"error\":\"nope\"}" << 1;
        // One session is asked for although the source fails, because the session is opened before
        // the source is started.
        QTest::newRow("source throws") << "sourceThrows" << "마이크를 열 수 없어요" << 1;
        // The source fails with the text "denied", yet the user has to see advice on the
        // permission: the model goes by the error's code and domain here, not by its message.
        QTest::newRow("screen capture refused")
            << "permission"
            << "회의 앱 소리를 들으려면 권한이 필요해요. 시스템 설정 → 개인정보 보호 및 보안 → 화면 및 시스템 오디오 녹음에서 "
               "Velmo를 켜 주세요."
            << 1;
    }
    // One body serves all rows: the path sets up the failure before start(), and the expected
    // state picks the checks after it. "late" sets up nothing, so its engine is neither ready nor
    // failed when the start begins.
    void startPaths() {
        QFETCH(QString, path);
        QFETCH(QString, state);
        QFETCH(int, sessionsAsked);
        MeetingFixture f;
        auto source = std::make_shared<ScriptedSource>();
        if (path == "refused")
            f.server.on("POST", "/sessions", reply({{"error", "nope"}}, 0, 500));
        if (path == "sourceThrows")
            source->failWith = PlatformError(5, QStringLiteral("마이크를 열 수 없어요"));
        if (path == "permission")
            source->failWith = PlatformError(-3801, "denied", "com.apple.ScreenCaptureKit.SCStreamErrorDomain");
        // Both rows begin with a failed engine, which the start retries. In "failed" the retry
        // ends in a failure again, so the start gives up; in "failedThenReady" it goes back to
        // waiting and is served further down.
        if (path == "failed" || path == "failedThenReady")
            f.engine.fail(QStringLiteral("엔진이 멈췄어요"));
        if (path == "failed")
            f.engine.failAgainOnRetry = EngineLink::State::failed(QStringLiteral("엔진이 멈췄어요"));
        if (path == "ready" || path == "refused" || path == "sourceThrows" || path == "permission")
            f.engine.ready(f.server.port());

        f.model->start(MeetingMode::inPerson, source, false, false, ATrigger::hotkey);
        // Checked before any event has run: start() itself moves the model to starting, and the
        // rest follows from the event loop.
        QVERIFY(f.model->state().isStarting());
        drainEvents();
        // The first five steps move the clock 5 × 200 = 1000 ms with the engine not ready, and the
        // start must neither give up nor go ahead. The sixth step comes after ready() and brings
        // the poll that finds the port.
        if (path == "late" || path == "failedThenReady") {
            // The model polls every 0.2 s for as long as the engine is starting.
            for (int i = 0; i < 5; ++i)
                f.clock.advance(200);
            QVERIFY(f.model->state().isStarting());
            f.engine.ready(f.server.port());
            f.clock.advance(200);
        }
        QVERIFY(waitUntil([&] { return !f.model->state().isStarting(); }));
        // The prefix matches "failed" and "failedThenReady" alike: a start asks for exactly one
        // retry, whether or not it helps.
        if (path.startsWith("failed"))
            QCOMPARE(f.engine.retries, 1);

        if (state == "listening") {
            QVERIFY(f.model->state().isListening());
            QVERIFY(f.model->record().has_value());
            // The meeting's time is the moment it began to listen, not the moment of the call. In
            // the "late" row the clock has moved 1200 ms since start(), and a time taken at the
            // call would fail here.
            QCOMPARE(f.model->startedAt(), std::optional<QDateTime>(f.clock.now()));
            QCOMPARE(f.model->record()->start, f.clock.now());
            QCOMPARE(f.model->session(), std::optional<QString>("s1"));
            QVERIFY(f.log.lines().contains("meeting started (inperson)"));
            QCOMPARE(f.count<AnalyticsEvent::MeetingStarted>(), 1);
            QCOMPARE(f.last<AnalyticsEvent::MeetingStarted>()->trigger, ATrigger::hotkey);
        } else {
            // A failed start leaves nothing behind: no record, no start time, no analytics event
            // and no entry in the library.
            QCOMPARE(f.model->state(), MeetingModel::State::failed(state));
            QVERIFY(!f.model->record().has_value());
            QVERIFY(!f.model->startedAt().has_value());
            QCOMPARE(f.count<AnalyticsEvent::MeetingStarted>(), 0);
            QVERIFY(f.library->meetings().isEmpty());
        }
        QCOMPARE(int(f.requests("/sessions").size()), sessionsAsked);
        if (sessionsAsked) {
            const auto body = QJsonDocument::fromJson(QByteArray::fromStdString(f.requests("/sessions")[0].body)).object();
            // The default of true makes a missing key fail as well: both fields have to be sent,
            // and sent as false.
            QCOMPARE(body.value("sample").toBool(true), false);
            QCOMPARE(body.value("gate_empty").toBool(true), false);
        }
    }

    // The counterpart of the false gate_empty in startPaths: with hasSource answering no, the
    // session is asked for with the gate on. hasSource is replaced before the start because the
    // request carries its answer.
    void gateEmptyWithoutSource() {
        MeetingFixture f;
        f.model->hasSource = [] { return false; };
        f.startMeeting();
        const auto body = QJsonDocument::fromJson(QByteArray::fromStdString(f.requests("/sessions")[0].body)).object();
        // Here the default is false, so a missing key fails this check too.
        QCOMPARE(body.value("gate_empty").toBool(), true);
    }

    // A process whose data folder cannot be written starts nothing: no session, no record,
    // no sound, and the log says why; lifting the block lets the next start run.
    void aBlockedStartStartsNothing() {
        MeetingFixture f;
        f.engine.ready(f.server.port());
        f.model->setStartBlocker("데이터 폴더에 쓸 수 없어 새 회의를 시작할 수 없어요");
        int posted = 0;
        // The notifier is shared by the whole process, so the model is given as the context
        // object: Qt drops the connection when the model is destroyed, and meetings of later tests
        // do not reach this counter.
        QObject::connect(&Notifier::shared(), &Notifier::meetingStarted, f.model.get(), [&] { ++posted; });
        auto source = std::make_shared<ScriptedSource>();
        f.model->start(MeetingMode::inPerson, source, false, false, ATrigger::menu);
        drainEvents();
        // Idle, not failed: a blocked start never leaves the resting state, and the source it was
        // handed is not held on to.
        QVERIFY(f.model->state().isIdle());
        QCOMPARE(posted, 0);
        QCOMPARE(f.model->source(), nullptr);
        QVERIFY(f.requests("/sessions").empty());
        QVERIFY(f.log.lines().contains("meeting not started: the data folder cannot be written"));

        // An empty blocker lifts the block on the same model, with no restart needed.
        f.model->setStartBlocker({});
        f.startMeeting();
        QVERIFY(f.model->isRunning());
    }

    // The second start asks for another mode with another source, so that any part of it taken
    // over would show in mode() or source().
    void startWhileRunningChangesNothing() {
        MeetingFixture f;
        auto first = f.startMeeting(MeetingMode::remote);
        int posted = 0;
        // Connected after the first meeting is running, so only the second call could raise the
        // count.
        QObject::connect(&Notifier::shared(), &Notifier::meetingStarted, f.model.get(), [&] { ++posted; });
        f.model->start(MeetingMode::inPerson, std::make_shared<ScriptedSource>(), false, false, ATrigger::menu);
        QCOMPARE(posted, 0);
        QCOMPARE(f.model->mode(), std::optional<MeetingMode>(MeetingMode::remote));
        QCOMPARE(f.model->source(), first.get());
    }

    void recordingStartsWithTheSession() {
        MeetingFixture f;
        f.defaults->set("recordMeetings", true);
        f.startMeeting();
        QVERIFY(f.model->recording());
        const QString id = f.model->record()->id;
        // Looked up before the writer has settled: a recorded meeting is in the library from its
        // start, before a word is heard, with its audio marked as kept and 0 seconds long.
        const SavedMeeting* onDisk = f.saved(id);
        QVERIFY(onDisk);
        QCOMPARE(onDisk->recording, std::optional<SavedMeeting::Recording>(SavedMeeting::Recording::kept));
        QCOMPARE(onDisk->recordingSeconds, std::optional<double>(0));
        // Listed at once, on the disk in its turn.
        QVERIFY(f.settled());
        QVERIFY(QFile::exists(f.library->store().jsonPath(id)));
        QVERIFY(f.log.lines().contains("meeting started (inperson), recording"));
        f.model->stop();
        // Nothing was said and nothing recorded: the meeting and its audio go.
        QVERIFY(f.logged("meeting recording not kept: deleted"));
        QVERIFY(!f.saved(id));
    }

    void recorderFailureGoesOnWithoutIt() {
        MeetingFixture f;
        f.defaults->set("recordMeetings", true);
        // The factory throws in place of making a recorder. The error costs only the recording:
        // the meeting listens on, and its record carries no recording field at all.
        f.model->makeRecorder = [](const QString&) -> std::unique_ptr<MeetingRecorder> {
            throw PlatformError(2, QStringLiteral("no room"));
        };
        f.startMeeting();
        QVERIFY(f.model->state().isListening());
        QVERIFY(!f.model->recording());
        QVERIFY(!f.model->record()->recording.has_value());
        QVERIFY(f.log.lines().contains("meeting recording could not start (no room): going on without it"));
        // Nothing said yet: no record is listed, and none reaches the disk once the
        // writer has done all it was handed.
        QVERIFY(f.settled());
        QVERIFY(f.library->meetings().isEmpty());
        QVERIFY(!QFile::exists(f.library->store().jsonPath(f.model->record()->id)));
    }

    // The gated source holds the start in its last wait, after the session was opened. The stop
    // makes the model idle at once, but the held start cleans up only when the source lets it go.
    void stopDuringSourceStart() {
        MeetingFixture f;
        f.defaults->set("recordMeetings", true);
        f.engine.ready(f.server.port());
        auto source = std::make_shared<ScriptedSource>();
        source->gated = true;
        f.model->start(MeetingMode::inPerson, source, false, false, ATrigger::menu);
        QVERIFY(waitUntil([&] { return source->starts == 1; }));
        f.model->stop();
        QVERIFY(f.model->state().isIdle());
        source->released = true;
        QVERIFY(f.logged("meeting stopped while starting"));
        // Checked again after the release: the source that opened late must not turn the stopped
        // meeting into a listening one.
        QVERIFY(f.model->state().isIdle());
        QVERIFY(source->stops >= 1);
        QVERIFY(f.logged("meeting recording not kept: deleted"));
        QVERIFY(f.library->meetings().isEmpty());
    }

    // A start that was stopped and replaced while its session was being opened must leave
    // the newer meeting alone, even when its own opening fails afterwards.
    void supersededStartLeavesTheNewMeetingAlone() {
        MeetingFixture f;
        f.engine.ready(f.server.port());
        // Replies are handed out in order: the first request gets the slow 500, the second gets
        // "s2". The older start must therefore have sent its request before the newer one begins,
        // which the wait for one request below makes sure of.
        f.server.on("POST", "/sessions",
                    std::vector<FakeHttpServer::Reply>{reply({{"error", "slow"}}, 400, 500), reply({{"session_id", "s2"}})});
        auto older = std::make_shared<ScriptedSource>();
        f.model->start(MeetingMode::inPerson, older, false, false, ATrigger::menu);
        QVERIFY(waitUntil([&] { return f.requests("/sessions").size() == 1; }));
        f.model->stop();
        auto newer = std::make_shared<ScriptedSource>();
        f.model->start(MeetingMode::remote, newer, false, false, ATrigger::menu);
        QVERIFY(waitUntil([&] { return f.model->state().isListening(); }));
        QVERIFY(f.logged("meeting stopped while starting"));
        QVERIFY(f.model->state().isListening());
        QCOMPARE(f.model->session(), std::optional<QString>("s2"));
        QCOMPARE(f.model->source(), newer.get());
        // The older source was never started, since its session did not open, but it is still
        // stopped. The newer one must not be stopped in its place.
        QCOMPARE(older->starts, 0);
        QVERIFY(older->stops >= 1);
        QCOMPARE(newer->stops, 0);
        // The older start's 500 arrives when it has already been replaced, so it is logged as
        // stopped and not as a failure.
        QVERIFY(!f.loggedStart("meeting failed to start"));
    }

    // The engine fails while an older, already stopped start still waits for it: the new
    // meeting's own wait reports the failure, the old one stays quiet.
    void supersededStartWaitingForEngine() {
        MeetingFixture f;
        auto older = std::make_shared<ScriptedSource>();
        f.model->start(MeetingMode::inPerson, older, false, false, ATrigger::menu);
        drainEvents();
        f.clock.advance(200);
        f.model->stop();
        // The start waits between polls, so this second step brings the poll at which it can find
        // that it was stopped. The engine never became ready, hence no session request.
        f.clock.advance(200);
        QVERIFY(f.logged("meeting stopped while starting"));
        QVERIFY(f.model->state().isIdle());
        QVERIFY(older->stops >= 1);
        QCOMPARE(f.requests("/sessions").size(), size_t(0));
    }

    void blocksOfTheLastMeetingAreParked() {
        MeetingFixture f;
        f.server.on("POST", "/ask", reply({{"cards", QJsonArray{card("a", 1)}}, {"shown", true}, {"low_confidence", false}}));
        f.server.on("POST", "/answer", reply({{"answer", "late"}}, 600));
        f.startMeeting();
        f.model->lookUp("질문 하나", MeetingBlock::Origin::typed(), false);
        // The stop has to come while the first answer is still on its way; waiting for its request
        // makes sure the question has got that far.
        QVERIFY(waitUntil([&] { return f.requests("/answer").size() == 1; }));
        f.model->lookUp("질문 둘", MeetingBlock::Origin::typed(), false);
        f.model->stop();
        f.startMeeting();
        QVERIFY(f.model->blocks().isEmpty());
        // The new meeting starts with an empty list while the old work is still held in closing(),
        // and leaves it only when finished.
        QVERIFY(f.model->closing().contains("m1"));
        QVERIFY(waitUntil([&] { return !f.model->closing().contains("m1"); }));
    }

    // Stop and start again within the same second while the first start still waits for
    // its source: when that start gives up, it takes only what was its own.
    void restartInTheSameSecondKeepsTheNewRecording() {
        // The clock is never advanced, so both meetings start at the very same time and nothing
        // derived from that time can tell them apart. The older one's cleanup deletes a recording
        // while the newer one is recording, and must hit only its own.
        MeetingFixture f;
        f.defaults->set("recordMeetings", true);
        f.engine.ready(f.server.port());
        auto older = std::make_shared<ScriptedSource>();
        older->gated = true;
        f.model->start(MeetingMode::inPerson, older, false, false, ATrigger::menu);
        QVERIFY(waitUntil([&] { return older->starts == 1; }));
        f.model->stop();
        auto newer = std::make_shared<ScriptedSource>();
        f.model->start(MeetingMode::inPerson, newer, false, false, ATrigger::menu);
        QVERIFY(waitUntil([&] { return f.model->state().isListening(); }));
        QVERIFY(f.model->recording());
        const QString id = f.model->record()->id;

        // Only now does the older start go on, find itself replaced and clean up; the checks after
        // it look for damage to the newer meeting.
        older->released = true;
        QVERIFY(f.logged("meeting stopped while starting"));
        QVERIFY(f.logged("meeting recording not kept: deleted"));
        drainEvents();
        QVERIFY(f.model->state().isListening());
        QVERIFY(f.model->recording());
        const SavedMeeting* kept = f.saved(id);
        QVERIFY(kept);
        QCOMPARE(kept->recording, std::optional<SavedMeeting::Recording>(SavedMeeting::Recording::kept));
        QCOMPARE(f.library->meetings().size(), 1);
        // The new meeting records into its own file, which is still there when it ends.
        const std::vector<float> tone(16000, 0.1f);
        // Sound and a heard line are both supplied, because a meeting with neither is deleted at
        // its stop along with its audio, and there would be no file to check.
        f.model->utterancer()->feed(tone);
        f.server.on("POST", "/sessions/s1/audio", heardReply("1", "녹음 중"));
        f.say();
        QVERIFY(f.settled());
        f.model->stop();
        // Closing the recording goes on after stop() has returned, so its length and file are
        // checked only once the log reports it closed.
        QVERIFY(waitUntil([&] { return f.loggedStart("meeting recording closed: "); }, 30000));
        QVERIFY(QFile::exists(f.library->store().recordingPath(id)));
        QVERIFY(f.saved(id)->recordingSeconds.value_or(0) > 0.5);
    }
};

// The class with Q_OBJECT is declared in a .cpp, so the moc output has to be included after it;
// without that line the meta-object code would be missing.
VELMO_TEST_CLASS(MeetingStartTest)
#include "MeetingStartTest.moc"
