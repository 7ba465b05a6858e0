#include <QFile>
#include <QTemporaryDir>

#include "account/MemoryTokenStore.h"
#include "engine/link/AIKeyCheck.h"
#include "platform/UserDefaults.h"

#include "support/EngineConfigJson.h"
#include "support/KeyCheckStage.h"
#include "support/MeetingFixture.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

// The shared key check over a key in memory and the AI service at `service`.
struct SharedCheck {
    explicit SharedCheck(const QString& service) {
        store.save(QStringLiteral("sk-lan"));
        AIKeyCheck::Seams seams;
        seams.readKey = [this] { return store.read(); };
        seams.service = [service] { return QUrl(service); };
        seams.defaults = &defaults;
        check = std::make_unique<AIKeyCheck>(seams);
        AIKeyCheck::setShared(check.get());
    }
    ~SharedCheck() {
        if (AIKeyCheck::shared() == check.get())
            AIKeyCheck::setShared(nullptr);
    }
    QTemporaryDir dir;
    MemoryTokenStore store;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    std::unique_ptr<AIKeyCheck> check;
};

// The engine's configuration with the user's own key in `state`, the service having
// answered a request made with it or not.
std::string configAccepted(const std::string& state, bool accepted) {
    std::string json = engineConfig(state);
    const std::string plain = R"("state":")" + state + R"(")";
    json.replace(json.find(plain), plain.size(), plain + R"(,"accepted":)" + (accepted ? "true" : "false"));
    return json;
}

}  // namespace

class MeetingIntakeTest : public QObject {
    Q_OBJECT
private slots:
    void dropRules_data() {
        QTest::addColumn<QString>("why");
        QTest::newRow("paused") << "paused";
        QTest::newRow("rehearsing") << "rehearsing";
        QTest::newRow("no engine client") << "noEngine";
        QTest::newRow("stopped") << "stopped";
    }
    void dropRules() {
        QFETCH(QString, why);
        MeetingFixture f;
        f.server.on("POST", sessionAudio, heardReply("1", "안녕하세요"));
        auto source = f.startMeeting();
        QVERIFY(f.model->state().isListening());
        if (why == "paused")
            f.model->togglePause();
        if (why == "rehearsing")
            f.model->setRehearsal(MeetingModel::Rehearsal{"질문", false, nullptr});
        if (why == "noEngine")
            f.engine.starting();
        if (why == "stopped")
            f.model->stop();
        const int lines = f.log.lines().size();
        f.say();
        drainEvents();
        QTest::qWait(50);
        QCOMPARE(f.model->pendingHears(), 0);
        QCOMPARE(f.requests(sessionAudio).size(), size_t(0));
        if (why != "stopped")
            QCOMPARE(f.log.lines().size(), lines);
    }

    void headers_data() {
        QTest::addColumn<bool>("remote");
        QTest::addColumn<int>("hint");  // -1 none, 0 me, 1 them
        QTest::addColumn<int>("gap");   // -1 none
        QTest::addColumn<QString>("speakerHeader");
        QTest::addColumn<QString>("gapHeader");
        QTest::newRow("in person, hint dropped") << false << 0 << 250 << "" << "250";
        QTest::newRow("remote, them") << true << 1 << 0 << "them" << "0";
        QTest::newRow("remote, me, first") << true << 0 << -1 << "me" << "";
        QTest::newRow("remote, no hint") << true << -1 << 40 << "" << "40";
    }
    void headers() {
        QFETCH(bool, remote);
        QFETCH(int, hint);
        QFETCH(int, gap);
        QFETCH(QString, speakerHeader);
        QFETCH(QString, gapHeader);
        MeetingFixture f;
        f.server.on("POST", sessionAudio, heardReply("1", "네"));
        f.startMeeting(remote ? MeetingMode::remote : MeetingMode::inPerson);
        f.say(0, gap < 0 ? std::nullopt : std::optional<int>(gap),
              hint < 0 ? std::nullopt : std::optional<Speaker>(hint == 0 ? Speaker::me : Speaker::them));
        QVERIFY(f.settled());
        const auto reqs = f.requests(sessionAudio);
        QCOMPARE(reqs.size(), size_t(1));
        QCOMPARE(QString::fromStdString(reqs[0].header("X-Speaker")), speakerHeader);
        QCOMPARE(QString::fromStdString(reqs[0].header("X-Gap-Ms")), gapHeader);
        QCOMPARE(QString::fromStdString(reqs[0].header("Content-Type")), QString("audio/wav"));
        QCOMPARE(QString::fromStdString(reqs[0].header("Authorization")), QString("Bearer tok"));
        const QString hintText = speakerHeader.isEmpty() ? "-" : speakerHeader;
        QVERIFY(f.log.lines().contains("heard 1 (" + hintText + "): fired false p -1.00"));
    }

    void lineWithWordsAndAudio_data() {
        QTest::addColumn<bool>("recording");
        QTest::newRow("recorded") << true;
        QTest::newRow("not recorded") << false;
    }
    void lineWithWordsAndAudio() {
        QFETCH(bool, recording);
        MeetingFixture f;
        f.defaults->set("recordMeetings", recording);
        QJsonArray words{QJsonObject{{"text", "안녕"}, {"start", 0.0}, {"end", 0.2505}},
                         QJsonObject{{"text", "하세요"}, {"start", 0.3}, {"end", 0.8}}};
        f.server.on("POST", sessionAudio, heardReply("7", "안녕 하세요", {{"voice", "v1"}, {"words", words}}));
        f.startMeeting();
        f.say(1500);
        QVERIFY(f.settled());
        const auto& t = f.model->record()->transcript;
        QCOMPARE(t.size(), 1);
        QCOMPARE(t[0].key, QString("e0:7"));
        QCOMPARE(t[0].voice, std::optional<QString>("v1"));
        QVERIFY(!t[0].speaker.has_value());
        QCOMPARE(t[0].at, f.clock.now());
        if (recording) {
            QCOMPARE(t[0].audioAt, std::optional<qint64>(1500));
            QVERIFY(t[0].words.has_value());
            QCOMPARE(t[0].words->size(), 2);
            QCOMPARE(t[0].words->at(0).end, qint64(1751));
            QCOMPARE(t[0].words->at(1).start, qint64(1800));
        } else {
            QVERIFY(!t[0].audioAt.has_value());
            QVERIFY(!t[0].words.has_value());
        }
        QCOMPARE(f.model->context().size(), 1);
        QCOMPARE(f.model->context()[0].line, QString("v1: 안녕 하세요").replace("v1", f.model->record()->displayName("v1")));
        f.model->stop();
    }

    void mergedAndSkipped() {
        MeetingFixture f;
        f.defaults->set("recordMeetings", true);
        QJsonArray w1{QJsonObject{{"text", "하나"}, {"start", 0.0}, {"end", 0.1}}};
        QJsonArray w2{QJsonObject{{"text", "둘"}, {"start", 0.0}, {"end", 0.1}}};
        f.server.on("POST", sessionAudio,
                    std::vector<FakeHttpServer::Reply>{
                        heardReply("1", "하나", {{"words", w1}}),
                        heardReply("2", "하나 둘", {{"merged_from", "1"}, {"words", w2}}),
                        heardReply("3", "음", {{"skipped", "noise"}}),
                        heardReply("1", "하나 다시"),  // a late reply for the merged utterance
                    });
        f.startMeeting();
        f.say(1000);
        QVERIFY(f.settled());
        f.clock.advance(1000);
        f.say(3000);
        QVERIFY(f.settled());
        f.clock.advance(1000);
        f.say(5000);
        QVERIFY(f.settled());
        f.say(6000);
        QVERIFY(f.settled());
        const auto& t = f.model->record()->transcript;
        QCOMPARE(t.size(), 2);
        QCOMPARE(t[0].key, QString("e0:2"));
        QCOMPARE(t[0].text, QString("하나 둘"));
        QCOMPARE(t[0].audioAt, std::optional<qint64>(1000));  // the earlier line's start
        QCOMPARE(t[0].words->size(), 2);
        QCOMPARE(t[1].key, QString("e0:3"));
        // The skipped line stays out of the context; the merged one replaced its entry.
        QCOMPARE(f.model->context().size(), 1);
        QCOMPARE(f.model->context()[0].id, QString("e0:2"));
        QVERIFY(f.log.lines().contains("heard 2 (-): fired false p -1.00 joined 1"));
        QVERIFY(f.log.lines().contains("heard 3 (-): fired false p -1.00 skipped noise"));
        f.model->stop();
    }

    void contextKeepsThree() {
        MeetingFixture f;
        std::vector<FakeHttpServer::Reply> replies;
        for (int i = 1; i <= 5; ++i)
            replies.push_back(heardReply(QString::number(i), "말 " + QString::number(i)));
        f.server.on("POST", sessionAudio, replies);
        f.startMeeting();
        for (int i = 0; i < 5; ++i) {
            f.say();
            QVERIFY(f.settled());
        }
        QCOMPARE(f.model->context().size(), 3);
        QCOMPARE(f.model->context()[0].line, QString("화자: 말 3"));
        QCOMPARE(f.model->context()[2].line, QString("화자: 말 5"));
        f.model->stop();
    }

    void failures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("kind");  // reply error kind instead of a status
        QTest::addColumn<QString>("firstTrouble");
        QTest::addColumn<QString>("secondTrouble");
        QTest::addColumn<int>("failures");
        QTest::newRow("404 renews, not counted") << 404 << "" << "" << "" << 0;
        QTest::newRow("500 shown from the second") << 500 << "" << "" << "검색 엔진에 연결하지 못했어요" << 2;
        QTest::newRow("network kind from the second") << 200 << "network" << "" << "인터넷 연결이 끊겼어요" << 2;
        // The engine found no address for the AI service's name: the host is named.
        QTest::newRow("unresolved kind from the second, naming the host")
            << 200 << "unresolved" << "" << "AI 서비스 주소(ai.exmaple.org)를 찾을 수 없어요" << 2;
        QTest::newRow("credit kind at once") << 200 << "credit" << "이번 달 AI 사용량을 다 썼어요"
                                             << "이번 달 AI 사용량을 다 썼어요" << 2;
    }
    void failures() {
        QFETCH(int, status);
        QFETCH(QString, kind);
        QFETCH(QString, firstTrouble);
        QFETCH(QString, secondTrouble);
        QFETCH(int, failures);
        MeetingFixture f;
        f.defaults->set("recordMeetings", true);
        if (kind.isEmpty())
            f.server.on("POST", sessionAudio, reply({{"error", "x"}}, 0, status));
        else
            f.server.on("POST", sessionAudio,
                        reply({{"text", ""}, {"fired", false}, {"error_kind", kind}, {"error_host", "ai.exmaple.org"}}));
        f.startMeeting();
        f.say(2000);
        QVERIFY(f.settled());
        // A lost session is renewed before the next utterance goes out.
        QVERIFY(waitUntil([&] { return !f.model->renewing(); }));
        QCOMPARE(f.model->trouble().value_or(QString()), firstTrouble);
        f.say(4000);
        QVERIFY(f.settled());
        QVERIFY(waitUntil([&] { return !f.model->renewing(); }));
        QCOMPARE(f.model->trouble().value_or(QString()), secondTrouble);
        QCOMPARE(f.model->failures(), failures);
        // Every failed utterance is marked as a gap in the recording.
        QVERIFY(f.model->record()->unheard.has_value());
        QCOMPARE(f.model->record()->unheard->size(), 2);
        QCOMPARE(f.model->record()->unheard->at(0).start, qint64(2000));
        QCOMPARE(f.model->record()->unheard->at(0).end, qint64(3000));
        QCOMPARE(f.loggedStart("utterance failed: "), status == 500);
        const int errorEvents = f.count<AnalyticsEvent::ErrorShown>();
        QCOMPARE(errorEvents, secondTrouble.isEmpty() ? 0 : 1);
        // A good reply clears the problem and the count.
        f.server.on("POST", sessionAudio, heardReply("9", "괜찮아요"));
        f.say(6000);
        QVERIFY(f.settled());
        QVERIFY(!f.model->trouble().has_value());
        QCOMPARE(f.model->failures(), 0);
        f.model->stop();
    }

    // A web page in place of the AI service, at a long host: the pill's one line names the
    // host shortened, the main window, the account pane, the meeting's page and the log
    // whole.
    void aLongHostIsShortenedOnThePillOnly_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("onPill");
        QTest::newRow("a short host") << "k-html.example.test" << "k-html.example.test";
        const QString label = QString(62, QLatin1Char('k'));
        QTest::newRow("a 62-character label") << label + ".example.test" << "kkkkkkkk…kk.example.test";
    }
    void aLongHostIsShortenedOnThePillOnly() {
        QFETCH(QString, host);
        QFETCH(QString, onPill);
        MeetingFixture f;
        f.server.on("POST", sessionAudio, reply({{"text", ""}, {"fired", false}, {"error_kind", "web_page"},
                                                {"error_host", host}, {"error_detail", "a web page"}}));
        f.startMeeting();
        f.say(2000);
        QVERIFY(f.settled());
        QVERIFY(waitUntil([&] { return !f.model->renewing(); }));
        f.say(4000);
        QVERIFY(f.settled());
        QVERIFY(waitUntil([&] { return f.model->trouble().has_value(); }));
        const QString sentence = QStringLiteral("AI 서비스(%1) 대신 웹 페이지가 답했어요. 네트워크의 로그인 페이지일 수 있어요");
        QCOMPARE(*f.model->trouble(), sentence.arg(host));
        QCOMPARE(f.model->pillTrouble().value_or(QString()), sentence.arg(onPill));
        QVERIFY(f.model->record()->unheardReason.value_or(QString()).contains(host));
        QVERIFY(f.loggedStart(QStringLiteral("call failed: web_page ") + host));
        f.model->stop();
    }

    // Without a usable AI key every utterance would fail: the meeting names the key from its
    // start, before anyone has spoken (recording is off, the speech would be lost unseen);
    // a key that works says nothing, and a good utterance clears the note.
    void aMeetingWithoutAKeySaysSoAtOnce_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("trouble");
        QTest::newRow("none stored") << "missing" << "AI 키를 저장해 주세요";
        QTest::newRow("refused") << "refused" << "AI 키가 거절됐어요";
        QTest::newRow("the keyring has not answered") << "keyring" << "키링이 응답하지 않아 AI 키를 아직 읽지 못했어요";
        QTest::newRow("works") << "ok" << "";
    }
    void aMeetingWithoutAKeySaysSoAtOnce() {
        QFETCH(QString, key);
        QFETCH(QString, trouble);
        MeetingFixture f;
        f.model->accountFacts = [] {
            meeting::AccountFacts facts;
            facts.offered = false;
            return facts;
        };
        f.server.on("GET", "/config", FakeHttpServer::Reply{200, engineConfig(key.toStdString())});
        f.startMeeting();
        QVERIFY(waitUntil([&] { return !f.server.requests("GET", "/config").empty(); }));
        QVERIFY(waitUntil([&] { return f.model->trouble().value_or(QString()) == trouble; }));
        drainEvents();
        QCOMPARE(f.model->trouble().value_or(QString()), trouble);
        QVERIFY(f.requests(sessionAudio).empty());
        QCOMPARE(f.count<AnalyticsEvent::ErrorShown>(), trouble.isEmpty() ? 0 : 1);
        f.server.on("POST", sessionAudio, heardReply("1", "들려요"));
        f.say();
        QVERIFY(f.settled());
        QVERIFY(!f.model->trouble().has_value());
        f.model->stop();
    }

    // A key the AI service refused when it was stored: the engine, not having used it yet,
    // calls it "ok", and the meeting names the refusal from its start all the same.
    void aKeyTheServiceRefusedSaysSoAtOnce() {
        KeyCheckStage refused(401);
        QCOMPARE(refused.check->verdict(), AIKeyCheck::Verdict::refused);
        MeetingFixture f;
        f.model->accountFacts = [] {
            meeting::AccountFacts facts;
            facts.offered = false;
            return facts;
        };
        f.server.on("GET", "/config", FakeHttpServer::Reply{200, engineConfig("ok")});
        f.startMeeting();
        QVERIFY(waitUntil([&] { return f.model->trouble().has_value(); }));
        QCOMPARE(f.model->trouble().value_or(QString()), QStringLiteral("AI 키가 거절됐어요"));
        QVERIFY(f.requests(sessionAudio).empty());
        f.model->stop();
    }

    // A key stored a moment ago that the service has not answered about yet: the refusal
    // shows as soon as the service answers, before anyone has spoken.
    void aKeyRefusedWhileTheMeetingStartsSaysSo() {
        KeyCheckStage stage(401);
        stage.store.save(QStringLiteral("sk-new"));
        stage.service.on("GET", "/api/v1/models", FakeHttpServer::Reply{401, test::modelsAnswer(401), "application/json", {}, 300});
        MeetingFixture f;
        f.model->accountFacts = [] {
            meeting::AccountFacts facts;
            facts.offered = false;
            return facts;
        };
        f.server.on("GET", "/config", FakeHttpServer::Reply{200, engineConfig("ok")});
        f.startMeeting();
        QVERIFY(waitUntil([&] { return f.model->trouble().has_value(); }));
        QCOMPARE(f.model->trouble().value_or(QString()), QStringLiteral("AI 키가 거절됐어요"));
        QCOMPARE(stage.asked(), size_t(2));
        f.model->stop();
    }

    // Each verdict of the AI service on the user's key shows from a meeting's start,
    // whether the service answered before the meeting or as it starts, and again from the
    // next meeting's start: a spent credit (402) as a refusal (401, 403) does.
    void eachVerdictShowsFromTheStart_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("knownBefore");
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<int>("kind");
        const QString refused = QStringLiteral("AI 키가 거절됐어요");
        const QString credit = QStringLiteral("AI 키의 크레딧을 다 썼어요");
        for (const bool before : {true, false}) {
            const char* when = before ? "known before" : "answered as it starts";
            QTest::addRow("401, %s", when) << 401 << before << refused << int(AErrorKind::key);
            QTest::addRow("403, %s", when) << 403 << before << refused << int(AErrorKind::key);
            QTest::addRow("402, %s", when) << 402 << before << credit << int(AErrorKind::credit);
        }
    }
    void eachVerdictShowsFromTheStart() {
        QFETCH(int, status);
        QFETCH(bool, knownBefore);
        QFETCH(QString, trouble);
        QFETCH(int, kind);
        KeyCheckStage stage(knownBefore ? status : 500);
        if (!knownBefore) {
            stage.store.save(QStringLiteral("sk-new"));
            stage.service.on("GET", "/api/v1/models", FakeHttpServer::Reply{status, test::modelsAnswer(status)});
        }
        MeetingFixture f;
        f.model->accountFacts = [] {
            meeting::AccountFacts facts;
            facts.offered = false;
            return facts;
        };
        f.server.on("GET", "/config", FakeHttpServer::Reply{200, engineConfig("ok")});
        for (int meeting = 0; meeting < 2; ++meeting) {
            f.startMeeting();
            QVERIFY(waitUntil([&] { return f.model->trouble().has_value(); }));
            QCOMPARE(f.model->trouble().value_or(QString()), trouble);
            QVERIFY(f.requests(sessionAudio).empty());
            const auto* shown = f.last<AnalyticsEvent::ErrorShown>();
            QVERIFY(shown);
            QCOMPARE(int(shown->kind), kind);
            f.model->stop();
            QVERIFY(waitUntil([&] { return f.model->state().isIdle(); }));
        }
    }

    // The AI service named at plain http on another computer: no key goes there, and the
    // meeting names the address, not the key, from its start and beside every stretch it
    // could not transcribe, whether a key is stored or not.
    void aRefusedAddressIsNamedNotTheKey_data() {
        QTest::addColumn<QString>("key");  // the engine's word on the key
        QTest::newRow("a key stored") << "ok";
        QTest::newRow("no key") << "missing";
    }
    void aRefusedAddressIsNamedNotTheKey() {
        QFETCH(QString, key);
        SharedCheck lan(QStringLiteral("http://nas.local:8080/v1"));
        MeetingFixture f;
        f.defaults->set("recordMeetings", true);
        f.model->accountFacts = [] {
            meeting::AccountFacts facts;
            facts.offered = false;
            return facts;
        };
        f.server.on("GET", "/config", FakeHttpServer::Reply{200, engineConfig(key.toStdString())});
        f.startMeeting();
        QVERIFY(waitUntil([&] { return f.model->trouble().has_value(); }));
        QCOMPARE(f.model->trouble().value_or(QString()), QStringLiteral("AI 서비스 주소를 쓸 수 없어요"));
        QCOMPARE(lan.check->verdict(), AIKeyCheck::Verdict::addressRefused);

        f.server.on("POST", sessionAudio,
                    reply({{"text", ""}, {"fired", false}, {"error_kind", "key"}, {"key_state", key}}));
        f.say(2000);
        QVERIFY(f.settled());
        QVERIFY(f.model->record()->unheard.has_value());
        QCOMPARE(f.model->record()->unheardReason.value_or(QString()),
                 QStringLiteral("AI 서비스 주소를 쓸 수 없어요"));
        f.model->stop();
    }

    // A key whose list of models the service never answered (429) is judged by the meeting:
    // once an utterance is heard and the engine says the service answered a request made
    // with the key, the key works.
    void aMeetingTheServiceAnsweredIsAVerdict_data() {
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("shouldBe");
        QTest::newRow("the service answered") << true << int(AIKeyCheck::Verdict::works);
        QTest::newRow("no request with the key yet") << false << int(AIKeyCheck::Verdict::unchecked);
    }
    void aMeetingTheServiceAnsweredIsAVerdict() {
        QFETCH(bool, accepted);
        QFETCH(int, shouldBe);
        const auto verdict = AIKeyCheck::Verdict(shouldBe);
        KeyCheckStage busy(429);
        QCOMPARE(busy.check->verdict(), AIKeyCheck::Verdict::unchecked);
        MeetingFixture f;
        f.model->accountFacts = [] {
            meeting::AccountFacts facts;
            facts.offered = false;
            return facts;
        };
        f.server.on("GET", "/config", FakeHttpServer::Reply{200, configAccepted("ok", accepted)});
        f.server.on("POST", sessionAudio, heardReply("1", "들려요"));
        f.startMeeting();
        f.say();
        QVERIFY(f.settled());
        // Asked at the start, and again once the utterance was heard.
        QVERIFY(waitUntil([&] { return f.server.requests("GET", "/config").size() >= 2; }));
        QVERIFY(waitUntil([&] { return busy.check->verdict() == verdict; }));
        drainEvents();
        QCOMPARE(busy.check->verdict(), verdict);
        QVERIFY(!f.model->trouble().has_value());
        f.model->stop();
    }

    // The engine's answer about the key comes late, after the meeting it was asked for
    // ended: it is no trouble of the next one.
    void aLateKeyAnswerStaysWithItsMeeting() {
        MeetingFixture f;
        f.model->accountFacts = [] {
            meeting::AccountFacts facts;
            facts.offered = false;
            return facts;
        };
        f.server.on("GET", "/config", FakeHttpServer::Reply{200, engineConfig("missing"), "application/json", {}, 400});
        f.startMeeting();
        f.model->stop();
        QVERIFY(waitUntil([&] { return !f.model->isRunning(); }));
        f.server.on("GET", "/config", FakeHttpServer::Reply{200, engineConfig("ok")});
        f.startMeeting();
        QTest::qWait(600);
        QVERIFY(!f.model->trouble().has_value());
        f.model->stop();
    }

    void outOfOrderReplies() {
        MeetingFixture f;
        // The reply is chosen by the utterance, not by which request reaches the server first:
        // the first utterance (no gap) is answered slowly, the second (with a gap) at once.
        f.server.on("POST", sessionAudio, [](const FakeHttpServer::Request& r) {
            return r.header("X-Gap-Ms").empty() ? heardReply("1", "먼저", {}, 300) : heardReply("2", "나중");
        });
        f.startMeeting();
        f.say();
        f.clock.advance(2000);
        f.say(2000, 2000);
        QVERIFY(f.settled());
        const auto& t = f.model->record()->transcript;
        QCOMPARE(t.size(), 2);
        QCOMPARE(t[0].text, QString("먼저"));
        QCOMPARE(t[1].text, QString("나중"));
        f.model->stop();
    }

    // A reply that comes back after its meeting stopped is written into that meeting's
    // saved file, never into the next meeting.
    void replyAfterStopLandsInItsMeeting() {
        MeetingFixture f;
        f.defaults->set("meetingNotes", false);
        f.server.on("POST", sessionAudio,
                    std::vector<FakeHttpServer::Reply>{heardReply("1", "첫 줄"), heardReply("2", "늦은 줄", {}, 400),
                                                       heardReply("3", "새 회의")});
        f.startMeeting();
        f.say();
        QVERIFY(f.settled());
        f.say();
        QVERIFY(waitUntil([&] { return f.requests(sessionAudio).size() == 2; }));
        const QString first = f.model->record()->id;
        f.model->stop();
        f.clock.advance(5000);
        f.startMeeting();
        QVERIFY(f.model->record()->id != first);
        QVERIFY(f.settled());
        const SavedMeeting* saved = f.saved(first);
        QVERIFY(saved);
        QCOMPARE(saved->transcript.size(), 2);
        QCOMPARE(saved->transcript[1].text, QString("늦은 줄"));
        QVERIFY(f.model->record()->transcript.isEmpty());
        const SavedMeeting onDisk = SavedMeeting::decode([&] {
            QFile file(f.library->store().jsonPath(first));
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        }());
        QCOMPARE(onDisk.transcript.size(), 2);
        f.model->stop();
    }

    // Without a recording the record used to reach the disk only at the first checkpoint,
    // a minute in: now its first line puts it there.
    void firstLineWritesTheRecord() {
        MeetingFixture f;
        f.server.on("POST", "/sessions/s1/audio", heardReply("1", "안녕하세요"));
        auto source = f.startMeeting();
        const QString id = f.model->record()->id;
        QVERIFY(!f.saved(id));
        QVERIFY(!QFile::exists(f.library->store().jsonPath(id)));
        f.say();
        QVERIFY(f.settled());
        QVERIFY(waitUntil([&] { return f.saved(id) && f.saved(id)->transcript.size() == 1; }));
        QVERIFY(QFile::exists(f.library->store().jsonPath(id)));
    }

    // A failed reply that belongs to an ended meeting says nothing about the new one.
    void failuresOfAnotherMeetingDoNotCount() {
        MeetingFixture f;
        f.server.on("POST", "/sessions/s1/audio", reply({{"error", "boom"}}, 300, 500));
        auto source = f.startMeeting();
        f.say();
        f.say();
        f.model->stop();
        f.server.on("POST", "/sessions", reply({{"session_id", "s2"}}));
        f.startMeeting();
        QVERIFY(f.settled());
        drainEvents();
        QCOMPARE(f.model->failures(), 0);
        QVERIFY(!f.model->trouble());
    }
};

VELMO_TEST_CLASS(MeetingIntakeTest)
#include "MeetingIntakeTest.moc"
