#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>

#include "archive/store/MeetingStore.h"
#include "support/HeldDisk.h"
#include "support/MeetingFiles.h"
#include "support/MeetingFixture.h"
#include "support/ReplyGate.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {
const std::string ledger = "/sessions/s1/ledger";

// Half a second of a loud tone: speech in progress for the cutter.
void speak(Utterancer* u) {
    std::vector<float> samples(16000 / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * float(std::sin(double(i) * 2 * M_PI * 220 / 16000));
    // A little quiet first gives the cutter its noise floor.
    std::vector<float> quiet(16000 / 2, 0.0005f);
    u->feed(quiet);
    u->feed(samples);
}
// Two utterances said, the first heard, and the meeting stopped while the second is still
// out: the stopped meeting's identifier.
QString stopWithOneUtteranceOut(MeetingFixture& f) {
    f.startMeeting();
    f.say();
    if (!f.settled())
        return {};
    f.say();
    if (f.model->pendingHears() != 1)
        return {};
    const QString id = f.model->record()->id;
    f.model->stop();
    drainEvents();
    return id;
}

// The notes are asked for once the second reply is in, and the meeting holds both lines.
bool notesAskedWithBothLines(MeetingFixture& f, const QString& id) {
    for (int i = 0; i < 3 && f.requests(ledger).empty(); ++i) {
        f.clock.advance(100);
        waitUntil([&] { return !f.requests(ledger).empty(); }, 300);
    }
    return f.requests(ledger).size() == 1 &&
           waitUntil([&] { return f.saved(id) && f.saved(id)->notes == SavedMeeting::Notes::done; }) &&
           f.saved(id)->transcript.size() == 2;
}
}  // namespace

class MeetingStopTest : public QObject {
    Q_OBJECT
private slots:
    void lastUtterance_data() {
        QTest::addColumn<bool>("paused");
        QTest::newRow("listening: posted") << false;
        QTest::newRow("paused: dropped") << true;
    }
    void lastUtterance() {
        QFETCH(bool, paused);
        MeetingFixture f;
        f.server.on("POST", sessionAudio, heardReply("1", "마지막 말"));
        auto source = f.startMeeting();
        speak(f.model->utterancer());
        QVERIFY(f.model->utterancer()->inSpeech());
        if (paused)
            f.model->togglePause();
        f.model->stop();
        QVERIFY(f.model->state().isIdle());
        QCOMPARE(source->stops, 1);
        QVERIFY(f.settled());
        QCOMPARE(f.requests(sessionAudio).size(), size_t(paused ? 0 : 1));
        QVERIFY(f.log.lines().contains("meeting stopped"));
    }

    void keepOrDiscard_data() {
        QTest::addColumn<bool>("said");
        QTest::addColumn<bool>("notes");
        QTest::addColumn<bool>("engineGone");
        QTest::addColumn<QString>("state");  // saved notes state, or "" when discarded
        QTest::addColumn<QString>("problem");
        QTest::newRow("nothing said: discarded") << false << true << false << "" << "";
        QTest::newRow("kept, notes fetched") << true << true << false << "done" << "";
        QTest::newRow("kept, notes off") << true << false << false << "off" << "";
        QTest::newRow("kept, engine gone") << true << true << true << "failed" << "검색 엔진에 연결하지 못했어요";
    }
    void keepOrDiscard() {
        QFETCH(bool, said);
        QFETCH(bool, notes);
        QFETCH(bool, engineGone);
        QFETCH(QString, state);
        QFETCH(QString, problem);
        MeetingFixture f;
        f.defaults->set("meetingNotes", notes);
        f.server.on("POST", sessionAudio, heardReply("1", "오늘 결정할 것"));
        f.server.on("POST", ledger,
                    reply({{"items", QJsonArray{QJsonObject{{"kind", "decision"}, {"text", "금요일 배포"}, {"utterance_ids", QJsonArray{"1"}}}}},
                           {"title", "배포 회의"},
                           {"summary", QJsonArray{"배포 일정"}}}));
        int ended = 0;
        f.model->onEnded = [&](const SavedMeeting&) { ++ended; };
        f.startMeeting();
        if (said) {
            f.say();
            QVERIFY(f.settled());
        }
        const QString id = f.model->record()->id;
        f.clock.advance(90'000);  // the checkpoint at 60 s writes the record
        if (said)
            QVERIFY(f.saved(id));
        if (engineGone)
            f.engine.starting();
        f.model->stop();
        QVERIFY(!f.model->record().has_value());
        if (state.isEmpty()) {
            QVERIFY(!f.saved(id));
            return;
        }
        if (state == "done")
            QVERIFY(waitUntil([&] { return f.saved(id)->notes == SavedMeeting::Notes::done; }));
        const SavedMeeting* saved = f.saved(id);
        QVERIFY(saved);
        QCOMPARE(SavedMeeting::rawValue(saved->notes), state);
        QCOMPARE(saved->notesProblem.value_or(QString()), problem);
        QCOMPARE(saved->end, std::optional<QDateTime>(f.clock.now()));
        QCOMPARE(f.requests(ledger).size(), size_t(state == "done" ? 1 : 0));
        if (state == "done") {
            QCOMPARE(saved->title, std::optional<QString>("배포 회의"));
            QCOMPARE(saved->ledger.size(), 1);
            QVERIFY(f.log.lines().contains("notes: 1 items, summary 1"));
            // No questions: the notes with a ledger open the finished meeting.
            QCOMPARE(ended, 1);
        } else {
            QCOMPARE(ended, 0);
        }
        const auto* event = f.last<AnalyticsEvent::MeetingEnded>();
        QVERIFY(event);
        QCOMPARE(event->utterances, qint64(1));
        QCOMPARE(event->minutes, 1.5);
        QCOMPARE(event->reason, AEndReason::user);
    }

    // Without a line or a recording, a meeting is still kept for what it holds: a typed
    // question with its answer, or speech heard but not transcribed (no AI access, the
    // engine failing) with the reason. Only a meeting holding nothing goes.
    void keptForWhatItHolds_data() {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("reason");  // of the untranscribed stretch, "" for none
        QTest::newRow("nothing: discarded") << "" << "";
        QTest::newRow("a typed question and its answer") << "question" << "";
        QTest::newRow("heard, no AI access") << "key" << "설정 → 계정에서 로그인해 주세요";
        QTest::newRow("heard, the engine failing") << "down" << "검색 엔진에 연결하지 못했어요";
    }
    void keptForWhatItHolds() {
        QFETCH(QString, held);
        QFETCH(QString, reason);
        MeetingFixture f;
        if (held == "key")
            f.server.on("POST", sessionAudio, heardReply("", "", {{"error", "no transcription service"}, {"error_kind", "key"}}));
        if (held == "down")
            f.server.on("POST", sessionAudio, reply({{"error", "boom"}}, 0, 500));
        f.server.on("POST", "/ask", reply({{"cards", QJsonArray{card("a", 11)}}, {"shown", true}, {"low_confidence", false}}));
        f.server.on("POST", "/answer", reply({{"answer", "금요일에 배포해요 [1]"}, {"cited", QJsonArray{1}}}));
        f.startMeeting();
        QVERIFY(!f.model->recording());
        if (held == "question") {
            f.model->lookUp("배포 언제?", MeetingBlock::Origin::typed(), false);
            QVERIFY(waitUntil([&] { return !f.model->blocks().isEmpty() && f.model->blocks()[0].answerDone; }));
        } else if (!held.isEmpty()) {
            f.say(2000);
            f.say(5000, 3000);
            QVERIFY(f.settled());
        }
        const QString id = f.model->record()->id;
        f.model->stop();
        // The closed record reaches the disk in its turn.
        QVERIFY(waitUntil([&] { return f.library->writesPending() == 0; }));
        const SavedMeeting* saved = f.saved(id);
        if (held.isEmpty()) {
            QVERIFY(!saved);
            QVERIFY(!QFile::exists(f.library->store().jsonPath(id)));
            return;
        }
        QVERIFY(saved);
        QVERIFY(saved->transcript.isEmpty());
        QVERIFY(!saved->recording.has_value());
        QCOMPARE(saved->end, std::optional<QDateTime>(f.clock.now()));
        // What the library holds is what the meeting's file holds.
        QString why;
        QCOMPARE(MeetingStore::readMeeting(f.library->store().jsonPath(id), &why), std::optional<SavedMeeting>(*saved));
        if (held == "question") {
            QCOMPARE(saved->questions.size(), 1);
            QCOMPARE(saved->questions[0].question, QString("배포 언제?"));
            QCOMPARE(saved->questions[0].answer, std::optional<QString>("금요일에 배포해요 [1]"));
            QVERIFY(!saved->unheard.has_value());
            return;
        }
        QVERIFY(saved->questions.isEmpty());
        // Each utterance's stretch on the meeting's clock, in the order the replies came.
        QVERIFY(saved->unheard);
        QList<AudioSpan> spans = *saved->unheard;
        std::sort(spans.begin(), spans.end(), [](const AudioSpan& a, const AudioSpan& b) { return a.start < b.start; });
        QCOMPARE(spans, (QList<AudioSpan>{{2000, 3000}, {5000, 6000}}));
        // And why none was transcribed.
        QCOMPARE(saved->unheardReason, std::optional<QString>(reason));
    }

    // What was said is the meeting's from the moment it is sent to be heard: a meeting that
    // ends (stopped, or the engine giving up) before its utterance is answered is kept until
    // the answer comes, and the answer decides: its line, an untranscribed stretch saying
    // why, or, when nothing was said after all, no meeting.
    void keptUntilHeard_data() {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("outcome");
        for (const char* road : {"stopped", "engine gave up"}) {
            QTest::addRow("%s, a line", road) << road << "line";
            QTest::addRow("%s, the engine failing", road) << road << "failed";
            QTest::addRow("%s, nothing said", road) << road << "nothing";
        }
    }
    void keptUntilHeard() {
        QFETCH(QString, road);
        QFETCH(QString, outcome);
        MeetingFixture f;
        f.defaults->set("meetingNotes", false);
        ReplyGate gate;
        const FakeHttpServer::Reply answer = outcome == "line"     ? heardReply("1", "멈춘 뒤에 온 말")
                                             : outcome == "nothing" ? heardReply("1", "")
                                                                    : reply({{"error", "boom"}}, 0, 500);
        f.server.on("POST", sessionAudio, gate.hold(answer));
        f.startMeeting();
        f.say(2000);
        QCOMPARE(f.model->pendingHears(), 1);
        const QString id = f.model->record()->id;
        if (road == "stopped")
            f.model->stop();
        else
            f.engine.fail("엔진이 멈췄어요");
        QVERIFY(!f.model->isRunning());
        QVERIFY(!f.model->record().has_value());
        // Listed as ended while it is being heard.
        QVERIFY(f.saved(id));
        QVERIFY(f.saved(id)->end.has_value());
        gate.open();
        QVERIFY(f.settled());
        const SavedMeeting* saved = f.saved(id);
        if (outcome == "nothing") {
            QVERIFY(!saved);
            QVERIFY(!QFile::exists(f.library->store().jsonPath(id)));
            QVERIFY(f.log.lines().contains("meeting discarded: nothing was heard in it"));
            return;
        }
        QVERIFY(saved);
        QString why;
        QCOMPARE(MeetingStore::readMeeting(f.library->store().jsonPath(id), &why), std::optional<SavedMeeting>(*saved));
        if (outcome == "line") {
            QCOMPARE(saved->transcript.size(), 1);
            QCOMPARE(saved->transcript[0].text, QString("멈춘 뒤에 온 말"));
            QVERIFY(!saved->unheard.has_value());
            return;
        }
        QVERIFY(saved->transcript.isEmpty());
        QCOMPARE(saved->unheard, std::optional<QList<AudioSpan>>(QList<AudioSpan>{{2000, 3000}}));
        QCOMPARE(saved->unheardReason, std::optional<QString>("검색 엔진에 연결하지 못했어요"));
    }

    // A quit waits for what is still being heard within its bound, notes on or off: an
    // answer in time is the meeting's line; one after the bound would come to a process
    // that has ended, so the utterance is kept as an untranscribed stretch saying why, and
    // the late answer adds nothing.
    void quitKeepsWhatIsStillBeingHeard_data() {
        QTest::addColumn<bool>("inTime");
        QTest::newRow("answered within the bound") << true;
        QTest::newRow("answered after the bound") << false;
    }
    void quitKeepsWhatIsStillBeingHeard() {
        QFETCH(bool, inTime);
        MeetingFixture f;
        f.defaults->set("meetingNotes", false);
        ReplyGate gate;
        f.server.on("POST", sessionAudio, gate.hold(heardReply("1", "끄기 직전의 말")));
        f.startMeeting();
        f.say(2000);
        const QString id = f.model->record()->id;
        f.model->closeRecordingForQuit();
        f.model->stop();
        // Virtual time runs only as far as the test moves it.
        if (inTime)
            QTimer::singleShot(300, [&] { gate.open(); });
        else
            QTimer::singleShot(300, [&] { f.clock.advance(10000); });
        QVERIFY(f.model->waitForNotes(10000));
        // What the quit writes next is what the meeting holds now.
        QVERIFY(waitUntil([&] { return f.library->writesPending() == 0; }));
        const SavedMeeting* saved = f.saved(id);
        QVERIFY(saved);
        QString why;
        QCOMPARE(MeetingStore::readMeeting(f.library->store().jsonPath(id), &why), std::optional<SavedMeeting>(*saved));
        if (inTime) {
            QCOMPARE(saved->transcript.size(), 1);
            QVERIFY(!saved->unheard.has_value());
            return;
        }
        QVERIFY(saved->transcript.isEmpty());
        QCOMPARE(saved->unheard, std::optional<QList<AudioSpan>>(QList<AudioSpan>{{2000, 3000}}));
        QCOMPARE(saved->unheardReason, std::optional<QString>("앱이 꺼질 때까지 받아쓰지 못했어요"));
        gate.open();
        QVERIFY(f.settled());
        QVERIFY(f.saved(id)->transcript.isEmpty());
        QCOMPARE(f.saved(id)->unheard->size(), 1);
    }

    void recordingJoinedOrDropped_data() {
        QTest::addColumn<bool>("said");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("kept") << true << "meeting recording closed: 0 s";
        QTest::newRow("nothing worth keeping") << false << "meeting recording not kept: deleted";
    }
    void recordingJoinedOrDropped() {
        QFETCH(bool, said);
        QFETCH(QString, logLine);
        MeetingFixture f;
        f.defaults->set("recordMeetings", true);
        f.defaults->set("meetingNotes", false);
        f.server.on("POST", sessionAudio, heardReply("1", "녹음 중"));
        f.startMeeting();
        if (said) {
            f.say();
            QVERIFY(f.settled());
        }
        const QString id = f.model->record()->id;
        f.model->stop();
        QVERIFY(f.logged(logLine, 10000));
        if (said) {
            const SavedMeeting* saved = f.saved(id);
            QVERIFY(saved);
            QCOMPARE(saved->recording, std::optional<SavedMeeting::Recording>(SavedMeeting::Recording::kept));
            QCOMPARE(f.library->audioRevision(id), qint64(1));
        } else {
            QVERIFY(!f.saved(id));
        }
    }

    void notesOutcomes_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<int>("events");
        QTest::newRow("kept with owners")
            << 200
            << R"({"items":[{"kind":"commitment","text":"a","utterance_ids":[],"owner":"나"},{"kind":"commitment","text":"b","utterance_ids":[],"owner":"상대"},{"kind":"commitment","text":"c","utterance_ids":[],"owner":"민수"},{"kind":"decision","text":"d","utterance_ids":[]}]})"
            << "done" << "" << 0;
        QTest::newRow("credit") << 200 << R"({"items":[],"error_kind":"credit"})" << "failed"
                                << "이번 달 AI 사용량을 다 썼어요" << 1;
        QTest::newRow("odd kind") << 200 << R"({"items":[],"error_kind":"weird"})" << "failed"
                                  << "외부 서비스가 응답하지 않아요" << 1;
        QTest::newRow("unreadable") << 200 << R"({"items":[],"error":"unreadable"})" << "failed"
                                    << "결과를 읽을 수 없었어요" << 0;
        QTest::newRow("other error") << 200 << R"({"items":[],"error":"timeout"})" << "failed"
                                     << "외부 서비스가 응답하지 않아요" << 0;
        QTest::newRow("session gone") << 404 << R"({"error":"no session"})" << "failed" << "검색 엔진이 다시 시작됐어요" << 0;
        QTest::newRow("engine error") << 500 << R"({"error":"x"})" << "failed" << "검색 엔진에 연결하지 못했어요" << 0;
        QTest::newRow("not JSON") << 200 << "nope" << "failed" << "검색 엔진에 연결하지 못했어요" << 0;
    }
    void notesOutcomes() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, state);
        QFETCH(QString, problem);
        QFETCH(int, events);
        MeetingFixture f;
        f.server.on("POST", sessionAudio, heardReply("1", "할 일 정리"));
        FakeHttpServer::Reply r;
        r.status = status;
        r.body = body.toStdString();
        f.server.on("POST", ledger, r);
        f.startMeeting();
        f.say();
        QVERIFY(f.settled());
        const QString id = f.model->record()->id;
        f.model->stop();
        QVERIFY(waitUntil([&] { return f.saved(id) && f.saved(id)->notes != SavedMeeting::Notes::waiting; }));
        const SavedMeeting* saved = f.saved(id);
        QCOMPARE(SavedMeeting::rawValue(saved->notes), state);
        QCOMPARE(saved->notesProblem.value_or(QString()), problem);
        QCOMPARE(f.count<AnalyticsEvent::ErrorShown>(), events);
        if (state == "done") {
            QCOMPARE(saved->ledger.size(), 4);
            QCOMPARE(saved->ledger[0].owner, std::optional<QString>(saved->ownerKey("me")));
            QCOMPARE(saved->ledger[1].owner, std::optional<QString>(saved->ownerKey("them")));
            QCOMPARE(saved->ledger[2].owner, std::optional<QString>(saved->ownerKey("민수")));
            QVERIFY(!saved->ledger[3].owner.has_value());
            QVERIFY(f.logged("notes: 4 items, summary 0"));
        } else {
            QVERIFY(f.logged("notes: failed"));
        }
    }

    // The notes wait for replies still on their way, so the last lines are in them.
    void notesWaitForPendingReplies() {
        MeetingFixture f;
        f.server.on("POST", sessionAudio,
                    std::vector<FakeHttpServer::Reply>{heardReply("1", "먼저 온 말"), heardReply("2", "늦게 오는 말", {}, 300)});
        const QString id = stopWithOneUtteranceOut(f);
        QVERIFY(!id.isEmpty());
        f.clock.advance(100);
        QCOMPARE(f.requests(ledger).size(), size_t(0));
        QVERIFY(f.settled());
        QVERIFY(notesAskedWithBothLines(f, id));
    }

    // With a slow transcription service, the notes wait for every utterance still out,
    // past a few seconds, so that the line that later reaches the record is in them.
    void notesWaitForEveryUtteranceOfASlowService() {
        MeetingFixture f;
        ReplyGate gate;
        auto count = std::make_shared<std::atomic<int>>(0);
        f.server.on("POST", sessionAudio,
                    [count, late = gate.hold(heardReply("2", "늦게 오는 말"))](const FakeHttpServer::Request& r) {
                        return count->fetch_add(1) == 0 ? heardReply("1", "먼저 온 말") : late(r);
                    });
        const QString id = stopWithOneUtteranceOut(f);
        QVERIFY(!id.isEmpty());
        // Eight seconds go by with the second utterance still being transcribed.
        for (int i = 0; i < 80; ++i) {
            f.clock.advance(100);
            drainEvents();
        }
        QVERIFY(!waitUntil([&] { return !f.requests(ledger).empty(); }, 300));
        gate.open();
        QVERIFY(f.settled());
        QVERIFY(notesAskedWithBothLines(f, id));
    }

    // "다시 쓰기" of a meeting whose lines stay in its file: the notes show as being written
    // as it is pressed, before the disk has taken the change (here, while it holds it).
    void rewritingNotesShowsBeforeTheDiskTakesIt() {
        MeetingFixture f;
        const QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(10, 0), Qt::UTC);
        SavedMeeting ended;
        ended.id = "20260101-100000";
        ended.mode = "inperson";
        ended.start = start;
        ended.end = start.addSecs(600);
        ended.notes = SavedMeeting::Notes::failed;
        ended.notesProblem = "앱이 꺼졌어요";
        for (int i = 1; i <= 2; ++i) {
            TranscriptLine l;
            l.key = QString("e0:%1").arg(i);
            l.at = start.addSecs(i * 60);
            l.text = QString("말 %1").arg(i);
            ended.transcript.append(l);
        }
        const MeetingStore store(f.dir.filePath("listed"));
        store.write(ended);
        MeetingLibrary library(store, f.vault.get());
        QVERIFY(waitUntil([&] { return library.isLoaded(); }));
        QCOMPARE(library.find(ended.id)->linesOnDisk, 2);
        MeetingModel model(&f.engine, &library, f.vault.get(), &f.clock, f.defaults.get(), {});
        HeldDisk disk(store.directory());
        disk.hold();
        model.rewriteNotes(ended.id);
        QCOMPARE(library.find(ended.id)->notes, SavedMeeting::Notes::waiting);
        QCOMPARE(library.find(ended.id)->notesProblem, std::optional<QString>());
        QVERIFY(waitUntil([&] { return disk.holding() > 0; }));
        QCOMPARE(library.find(ended.id)->notes, SavedMeeting::Notes::waiting);
        disk.release();
        QVERIFY(waitUntil([&] { return library.writesPending() == 0; }));
        QCOMPARE(SavedMeeting::decode(fileBytes(store.jsonPath(ended.id))).notes, SavedMeeting::Notes::waiting);
    }

    void rewriteNotes() {
        MeetingFixture f;
        f.server.on("POST", sessionAudio, heardReply("1", "다시 쓸 회의", {{"voice", "v1"}}));
        f.server.on("POST", "/ledger", reply({{"items", QJsonArray()}, {"title", "새 제목"}}));
        f.startMeeting();
        f.say();
        QVERIFY(f.settled());
        const QString id = f.model->record()->id;
        f.model->rewriteNotes(id);  // still being recorded: nothing happens
        f.model->stop();
        QVERIFY(waitUntil([&] { return f.saved(id)->notes == SavedMeeting::Notes::done; }));
        f.model->rewriteNotes(id);
        QCOMPARE(f.saved(id)->notes, SavedMeeting::Notes::waiting);
        QVERIFY(waitUntil([&] { return f.saved(id)->notes == SavedMeeting::Notes::done; }));
        QCOMPARE(f.requests("/ledger").size(), size_t(1));
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(f.requests("/ledger")[0].body)).object();
        QCOMPARE(body.value("lines").toArray().size(), 1);
        QCOMPARE(body.value("lines").toArray()[0].toObject().value("id").toString(), QString("e0:1"));
        QCOMPARE(f.count<AnalyticsEvent::NotesRewritten>(), 1);
    }

    // Quitting: the stopped meeting's notes are waited for; when they do not come in time
    // and the engine then fails the request, the notes stay waiting, not failed.
    void quitWaitsForNotes_data() {
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("inTime");
        QTest::newRow("notes in time") << 100 << true;
        QTest::newRow("too late") << 1500 << false;
    }
    void quitWaitsForNotes() {
        QFETCH(int, delayMs);
        QFETCH(bool, inTime);
        MeetingFixture f;
        f.server.on("POST", sessionAudio, heardReply("1", "할 일 정리"));
        // In time the notes arrive; too late the engine is gone and the request fails.
        f.server.on("POST", ledger, inTime ? reply({{"items", QJsonArray()}}, delayMs) : reply({{"error", "x"}}, delayMs, 500));
        f.startMeeting();
        f.say();
        QVERIFY(f.settled());
        const QString id = f.model->record()->id;
        f.model->stop();
        // Virtual time runs only as far as the test moves it: 10 s pass after 0.5 s.
        QTimer::singleShot(500, [&] { f.clock.advance(10000); });
        QCOMPARE(f.model->waitForNotes(10000), inTime);
        QVERIFY(f.log.lines().contains("quit: waiting for notes"));
        if (inTime) {
            QCOMPARE(f.saved(id)->notes, SavedMeeting::Notes::done);
            return;
        }
        QVERIFY(f.logged("notes: left waiting for the next launch", 5000));
        QCOMPARE(f.saved(id)->notes, SavedMeeting::Notes::waiting);
        QVERIFY(f.saved(id)->end.has_value());
    }

    // At launch, ended meetings whose notes still wait get them once the engine is ready,
    // over their whole transcript.
    void waitingNotesAreWrittenAtLaunch() {
        MeetingFixture f;
        SavedMeeting m;
        m.id = "20260101-090000";
        m.mode = "inperson";
        m.start = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
        m.end = m.start.addSecs(600);
        m.notes = SavedMeeting::Notes::waiting;
        for (const QString& key : {QString("e0:1"), QString("e1:1")}) {
            TranscriptLine l;
            l.key = key;
            l.at = m.start;
            l.text = "말 " + key;
            m.transcript.append(l);
        }
        SavedMeeting done = m;
        done.id = "20260101-080000";
        done.notes = SavedMeeting::Notes::done;
        f.library->put(done);
        f.library->put(m);
        f.server.on("POST", "/ledger", reply({{"items", QJsonArray()}, {"summary", QJsonArray{"요약"}}}));
        f.model->writeWaitingNotes();  // the engine is still starting
        drainEvents();
        f.clock.advance(200);
        QCOMPARE(f.requests("/ledger").size(), size_t(0));
        f.engine.ready(f.server.port());
        f.clock.advance(200);
        QVERIFY(waitUntil([&] { return f.saved(m.id)->notes == SavedMeeting::Notes::done; }));
        QCOMPARE(f.saved(m.id)->summary, QStringList{"요약"});
        QCOMPARE(f.requests("/ledger").size(), size_t(1));
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(f.requests("/ledger")[0].body)).object();
        QCOMPARE(body.value("lines").toArray().size(), 2);
        QVERIFY(f.logged("notes: writing 1 left waiting"));
        QCOMPARE(f.model->notesPending(), 0);
    }

    // A quit waits only for notes asked of the engine: notes still waiting for an engine
    // that is not up (left waiting by the last run, or a rewrite just asked) are not
    // awaited, so that the quit's meeting writes keep their share, and stay waiting for
    // the next launch.
    void quitWaitsOnlyForNotesAsked_data() {
        QTest::addColumn<bool>("rewrite");
        QTest::newRow("left waiting by the last run") << false;
        QTest::newRow("a rewrite just asked") << true;
    }
    void quitWaitsOnlyForNotesAsked() {
        QFETCH(bool, rewrite);
        MeetingFixture f;  // the engine is still starting
        SavedMeeting m;
        m.id = "20260101-090000";
        m.mode = "inperson";
        m.start = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
        m.end = m.start.addSecs(600);
        m.notes = rewrite ? SavedMeeting::Notes::done : SavedMeeting::Notes::waiting;
        f.putWritten(m);
        if (rewrite)
            f.model->rewriteNotes(m.id);
        else
            f.model->writeWaitingNotes();
        drainEvents();
        // Virtual time runs only as far as the test moves it: a quit that waited would be
        // let go after 0.5 s, its 10 s spent.
        QTimer letGo;
        letGo.setSingleShot(true);
        QObject::connect(&letGo, &QTimer::timeout, [&] { f.clock.advance(10000); });
        letGo.start(500);
        QVERIFY(f.model->waitForNotes(10000));
        QVERIFY2(!f.log.lines().contains("quit: waiting for notes"), qPrintable(f.log.lines().join('\n')));
        QVERIFY(!f.log.lines().contains("notes: not back in time, left waiting for the next launch"));
        QCOMPARE(f.saved(m.id)->notes, SavedMeeting::Notes::waiting);
        QCOMPARE(f.requests("/ledger").size(), size_t(0));
    }

    // Without an AI key the engine writes the notes by phrase rules and answers with the
    // sources' own lines, and says so: the record keeps which the AI did not write, so
    // that nothing is called the AI's that no request to it wrote.
    void whatNoAIWroteIsKeptAsSuch_data() {
        QTest::addColumn<bool>("extractive");
        QTest::newRow("with an AI key") << false;
        QTest::newRow("without an AI key") << true;
    }
    void whatNoAIWroteIsKeptAsSuch() {
        QFETCH(bool, extractive);
        MeetingFixture f;
        QJsonObject notes{{"items", QJsonArray{QJsonObject{{"kind", "decision"}, {"text", "금요일 배포"},
                                                          {"utterance_ids", QJsonArray{"e0:1"}}}}},
                          {"summary", QJsonArray{"배포 일정"}}};
        QJsonObject answer{{"answer", "배포는 금요일에 해요. [1]"}, {"cited", QJsonArray{1}}};
        if (extractive) {
            notes.insert("extractive", true);
            answer.insert("extractive", true);
            answer.insert("error_kind", "key");
        }
        f.server.on("POST", sessionAudio, heardReply("1", "배포는 금요일로 정했어요"));
        f.server.on("POST", ledger, reply(notes));
        f.server.on("POST", "/ask", reply({{"cards", QJsonArray{card("a", 1)}}, {"shown", true}, {"low_confidence", false}}));
        f.server.on("POST", "/answer", reply(answer));
        auto source = f.startMeeting();
        f.say();
        QVERIFY(f.settled());
        f.model->setQuery("배포는 언제 하나요");
        f.model->ask();
        QVERIFY(waitUntil([&] { return !f.model->blocks().isEmpty() && f.model->blocks().value(0).answerDone; }));
        const QString id = f.model->record()->id;
        f.model->stop();
        QVERIFY(waitUntil([&] { return f.saved(id) && f.saved(id)->notes == SavedMeeting::Notes::done; }));
        const SavedMeeting saved = *f.saved(id);
        QCOMPARE(saved.summary, QStringList{"배포 일정"});
        QCOMPARE(saved.notesExtractive, extractive ? std::optional<bool>(true) : std::nullopt);
        QCOMPARE(saved.questions.size(), 1);
        QVERIFY(saved.questions[0].answer);
        QCOMPARE(saved.questions[0].extractive, extractive ? std::optional<bool>(true) : std::nullopt);
    }
};

VELMO_TEST_CLASS(MeetingStopTest)
#include "MeetingStopTest.moc"
