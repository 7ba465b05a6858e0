// The island's pill, trail, chooser and history in each state, on a live meeting driven
// through its own operations: the fake engine link and engine server, a scripted sound
// source and the virtual clock.
#include <QJsonArray>

#include "design/KeyText.h"
#include "Scene.h"
#include "SceneContext.h"
#include "app/ReadOnlyLaunch.h"
#include "app/ShellRules.h"
#include "island/IslandModel.h"
#include "island/IslandTypes.h"
#include "meeting/KeyHold.h"
#include "platform/Notifier.h"
#include "support/EngineConfigJson.h"
#include "support/MeetingFixture.h"

namespace velmo::gallery {
namespace {
// Named apart from the other scene files: the build compiles them in batches.
namespace island_scenes {

using test::MeetingFixture;

const QUrl pillQml(QStringLiteral("qrc:/gallery/scenes/island/PillScene.qml"));
const QUrl panelQml(QStringLiteral("qrc:/gallery/scenes/island/PanelScene.qml"));
const std::string audio = "/sessions/s1/audio";

QJsonObject found(bool shown = true) {
    QJsonObject deploy = test::card(QStringLiteral("deploy"), 11, QStringLiteral("notion"));
    deploy.insert("kind", "notion");
    deploy.insert("title", "**배포** 절차 안내");
    return {{"cards", QJsonArray{deploy, test::card(QStringLiteral("Release"), 12)}},
            {"shown", shown},
            {"low_confidence", false}};
}

// The meeting, its island model and what the QML root gets.
struct Stage {
    std::shared_ptr<MeetingFixture> f;
    IslandModel* island = nullptr;
};

Stage stage(SceneContext& c, const std::function<void(MeetingFixture&)>& serve = {}) {
    registerIslandTypes();
    Stage s;
    s.f = std::make_shared<MeetingFixture>();
    c.keep(s.f);
    s.f->server.on("POST", "/ask", test::reply(found()));
    s.f->server.on("POST", "/answer", test::reply({{"answer", "금요일 오후에 배포해요 [1]"}, {"cited", QJsonArray{11}}}));
    if (serve)
        serve(*s.f);
    s.island = new IslandModel(s.f->model.get(), &s.f->clock, c.owner());
    c.properties().insert(QStringLiteral("island"), QVariant::fromValue(s.island));
    return s;
}

void ask(MeetingFixture& f, const QString& text) {
    f.model->lookUp(text, MeetingBlock::Origin::typed(), false);
    const QString id = f.model->blocks().first().id;
    test::waitUntil([&] {
        for (const MeetingBlock& b : f.model->blocks())
            if (b.id == id)
                return b.answerDone;
        return false;
    });
}

// A start whose engine fails, and fails again when retried.
void failStart(MeetingFixture& f) {
    const QString message = QStringLiteral("검색 엔진을 시작하지 못했어요. 잠시 뒤 다시 시작해 주세요.");
    f.engine.fail(message);
    f.engine.failAgainOnRetry = EngineLink::State::failed(message);
    f.model->start(MeetingMode::inPerson, std::make_shared<test::ScriptedSource>(), false, false, ATrigger::menu);
    test::waitUntil([&] { return f.model->state().isFailed(); }, 3000);
}

void remote(MeetingFixture& f) {
    f.startMeeting(MeetingMode::remote);
    emit Notifier::shared().callAudioHeard();
}

// A meeting whose engine answers every utterance with `answer`: two utterances said, two
// minutes on, so that the pill shows what went wrong.
void troubled(Stage& s, const test::FakeHttpServer::Reply& answer) {
    s.f->server.on("POST", audio, answer);
    s.f->startMeeting(MeetingMode::inPerson);
    s.f->say();
    s.f->settled();
    s.f->say();
    s.f->settled();
    s.f->clock.setNow(s.f->model->startedAt()->addSecs(125));
}

Scene pill(const char* name, std::function<void(SceneContext&, Stage&)> drive, QSize size = QSize(720, 120)) {
    return Scene{QStringLiteral("island/") + QLatin1String(name), pillQml, size,
                 [drive](SceneContext& c) {
                     Stage s = stage(c);
                     drive(c, s);
                 }};
}

Scene panel(const char* name, std::function<void(SceneContext&, Stage&)> drive, QSize size) {
    return Scene{QStringLiteral("island/") + QLatin1String(name), panelQml, size,
                 [drive](SceneContext& c) {
                     Stage s = stage(c);
                     drive(c, s);
                 }};
}

const SceneRegistrar idle(pill("pill-idle", [](SceneContext&, Stage&) {}));
// Without a compositor, over a white window: the idle pill as the island draws it at launch.
const SceneRegistrar idleFlat(panel("pill-idle-no-compositor", [](SceneContext& c, Stage&) {
    c.properties().insert(QStringLiteral("flat"), true);
}, QSize(640, 120)));

const SceneRegistrar chooserOpen(pill("pill-chooser-open", [](SceneContext&, Stage& s) { s.island->tap(); }));

const SceneRegistrar starting(pill("pill-starting", [](SceneContext&, Stage& s) {
    s.f->engine.starting();
    s.f->model->start(MeetingMode::inPerson, std::make_shared<test::ScriptedSource>(), false, false, ATrigger::menu);
}));

const SceneRegistrar listeningInPerson(pill("pill-listening-inperson", [](SceneContext&, Stage& s) {
    s.f->startMeeting(MeetingMode::inPerson);
    s.f->model->utterancer()->onLevel(0.4f);
    test::waitUntil([&] { return s.f->model->level() > 0; }, 1000);
    s.f->clock.setNow(s.f->model->startedAt()->addSecs(75 * 60 + 3));
    s.island->tick();
}));

const SceneRegistrar listeningRemote(pill("pill-listening-remote", [](SceneContext&, Stage& s) {
    remote(*s.f);
    s.f->clock.setNow(s.f->model->startedAt()->addSecs(9));
    s.island->tick();
}));

const SceneRegistrar pausedHovered(pill("pill-paused-hovered", [](SceneContext&, Stage& s) {
    s.f->startMeeting(MeetingMode::inPerson);
    s.f->clock.setNow(s.f->model->startedAt()->addSecs(61));
    s.island->togglePause();
    s.f->model->setPillHover(true);
}));

const SceneRegistrar trouble(pill("pill-trouble", [](SceneContext&, Stage& s) {
    troubled(s, test::reply({{"error", "down"}}, 0, 503));
}));

// A proxy on the way asks for a password: the pill names the proxy, not a lost connection.
const SceneRegistrar troubleProxy(pill("pill-trouble-proxy", [](SceneContext&, Stage& s) {
    troubled(s, test::reply({{"text", ""}, {"fired", false}, {"error", "ai service unreachable"},
                            {"error_kind", "proxy_auth"}, {"error_host", "http://proxy.corp.example:3128"}}));
}));

// The desktop's proxy settings cannot be followed (GNOME's, without libproxy's plug-in):
// the pill says so in words, with the package to install.
const SceneRegistrar troubleDesktopProxy(pill("pill-trouble-desktop-proxy", [](SceneContext&, Stage& s) {
    troubled(s, test::reply({{"text", ""}, {"fired", false}, {"error", "ai service unreachable"},
                            {"error_kind", "proxy_unusable"}, {"error_host", "GNOME's proxy settings"}}));
}));

// The AI service's certificate is made for another name: the pill says so in short Korean,
// not libcurl's whole English reason (which the meeting's page keeps).
const SceneRegistrar troubleCertificate(pill("pill-trouble-certificate", [](SceneContext&, Stage& s) {
    troubled(s, test::reply({{"text", ""}, {"fired", false}, {"error", "ai service unreachable"},
                            {"error_kind", "certificate"}, {"error_host", "ai.corp.example"},
                            {"error_detail", "SSL: no alternative certificate subject name matches target host "
                                             "name 'ai.corp.example'"}}));
}));

// A hotel's sign-in page answers in place of the AI service: the pill names the service and
// the page, not the search engine.
const SceneRegistrar troubleSignInPage(pill("pill-trouble-sign-in-page", [](SceneContext&, Stage& s) {
    troubled(s, test::reply({{"text", ""}, {"fired", false}, {"error", "web page"}, {"error_kind", "web_page"},
                            {"error_host", "openrouter.ai"}, {"error_detail", "a web page"}}));
}));

// The same at a host with a long label: the pill's one line shortens the host in the middle
// (the page and the logs keep it whole).
const SceneRegistrar troubleSignInPageLongHost(pill("pill-trouble-sign-in-page-long-host", [](SceneContext&, Stage& s) {
    troubled(s, test::reply({{"text", ""}, {"fired", false}, {"error", "web page"}, {"error_kind", "web_page"},
                            {"error_host", "a-very-long-hotel-network-sign-in-portal-for-guests-of-floor-12.example.test"},
                            {"error_detail", "a web page"}}));
}));

// A build without an account server and no AI key stored: the pill names the key from
// the start of the meeting, before anyone has spoken.
const SceneRegistrar noKeyAtStart(pill("pill-no-key-at-start", [](SceneContext&, Stage& s) {
    s.f->model->accountFacts = [] {
        meeting::AccountFacts facts;
        facts.offered = false;
        return facts;
    };
    s.f->server.on("GET", "/config", test::FakeHttpServer::Reply{200, test::engineConfig("missing")});
    s.f->startMeeting(MeetingMode::inPerson);
    test::waitUntil([&] { return s.f->model->trouble().has_value(); }, 3000);
    s.f->clock.setNow(s.f->model->startedAt()->addSecs(1));
    s.island->tick();
}));

// The AI key is stored but the keyring has not answered its read yet: what is said is held,
// and the pill says so, not that words are lost.
const SceneRegistrar heldForKey(pill("pill-held-for-key", [](SceneContext&, Stage& s) {
    s.f->model->accountFacts = [] {
        meeting::AccountFacts facts;
        facts.offered = false;
        return facts;
    };
    s.f->server.on("GET", "/config", test::FakeHttpServer::Reply{200, test::engineConfig("keyring")});
    s.f->server.on("POST", audio,
                   test::reply({{"text", ""}, {"fired", false}, {"error_kind", "key"}, {"key_state", "keyring"}}));
    s.f->startMeeting(MeetingMode::inPerson);
    s.f->clock.setNow(s.f->model->startedAt()->addSecs(40));
    s.f->say();
    test::waitUntil([&] { return s.f->model->heldForKey() == 1 && s.f->model->trouble() == KeyHold::text; }, 3000);
    s.island->tick();
}));

const SceneRegistrar micNote(pill("pill-mic-note", [](SceneContext&, Stage& s) {
    s.f->startMeeting(MeetingMode::inPerson);
    s.f->model->micChanged(false);
    s.f->clock.setNow(s.f->model->startedAt()->addSecs(340));
}));

const SceneRegistrar failed(pill("pill-failed", [](SceneContext&, Stage& s) {
    failStart(*s.f);
}));

const SceneRegistrar countdown(pill("pill-countdown", [](SceneContext&, Stage& s) {
    s.f->startMeeting(MeetingMode::inPerson);
    s.f->model->proposeEnd();
    s.f->clock.setNow(s.f->clock.now().addMSecs(2800));
}));

const SceneRegistrar askingEmpty(pill("pill-asking-empty", [](SceneContext&, Stage& s) {
    s.f->startMeeting(MeetingMode::inPerson);
    s.island->beginAsking();
}));

// The field made over a query already there, as when it opens again on the question asked
// before: the text shows selected, to be typed over.
const SceneRegistrar askingTyped(pill("pill-asking-typed", [](SceneContext&, Stage& s) {
    s.f->startMeeting(MeetingMode::inPerson);
    s.island->beginAsking();
    s.island->setQuery(QStringLiteral("배포 절차 문서 어디 있어?"));
}));

const SceneRegistrar voiceNamed(pill("pill-question-voice-named", [](SceneContext&, Stage& s) {
    s.f->server.on("POST", audio,
                   test::heardReply("4", "이번 주 배포는 언제 하나요?", {{"fired", true}, {"voice", "화자 2"}}));
    s.f->server.on("POST", "/sessions/s1/utterances/4/cards", test::reply(found()));
    s.f->startMeeting(MeetingMode::inPerson);
    s.f->say();
    s.f->settled();
    test::waitUntil([&] { return !s.f->model->blocks().isEmpty() && s.f->model->blocks()[0].answerDone; });
    s.f->model->applyName(NamerPick::typed(QStringLiteral("김지우")), QStringLiteral("화자 2"), {},
                          s.f->model->record()->id);
}));

const SceneRegistrar slack(pill("pill-question-slack", [](SceneContext&, Stage& s) {
    s.f->startMeeting(MeetingMode::remote);
    s.f->model->fromSlack(QStringLiteral("#dev-backend"), QStringLiteral("박서준"),
                          QStringLiteral("스테이징 DB 접속 정보 어디 있어요?"));
    test::waitUntil([&] { return s.f->model->blocks()[0].answerDone; });
}));

const SceneRegistrar typed(pill("pill-question-typed", [](SceneContext&, Stage& s) {
    s.f->startMeeting(MeetingMode::inPerson);
    ask(*s.f, QStringLiteral("로그인 토큰 만료 시간이 몇 분이었지?"));
    ask(*s.f, QStringLiteral("배포 절차 문서 어디 있어?"));
}));

const SceneRegistrar trailPeek(pill("trail-peek", [](SceneContext& c, Stage& s) {
    s.f->startMeeting(MeetingMode::inPerson);
    const QStringList questions{QStringLiteral("결제 모듈 담당자"),     QStringLiteral("로그인 토큰 만료 시간"),
                                QStringLiteral("스테이징 DB 접속 정보"), QStringLiteral("배포 절차 문서 어디 있어?"),
                                QStringLiteral("캐시 무효화 규칙"),     QStringLiteral("이번 분기 장애 회고 문서")};
    for (const QString& q : questions)
        ask(*s.f, q);
    s.island->look(QStringLiteral("m4"));
    c.properties().insert(QStringLiteral("showTrail"), true);
}, QSize(900, 120)));

const SceneRegistrar chooser(panel("chooser", [](SceneContext&, Stage& s) { s.island->tap(); }, QSize(640, 420)));
// Without a compositor, over a white window: no shadows, the glass's edge drawn whole.
const SceneRegistrar chooserFlat(panel("chooser-no-compositor", [](SceneContext& c, Stage& s) {
    c.properties().insert(QStringLiteral("flat"), true);
    s.island->tap();
}, QSize(640, 420)));

// On a desktop without a tray the chooser offers quitting.
const SceneRegistrar chooserNoTray(panel("chooser-no-tray", [](SceneContext&, Stage& s) {
    s.island->setHasTray(false);
    s.island->tap();
}, QSize(640, 460)));

// Another program holds the chords that ask and open the main window: their buttons
// name no key.
const SceneRegistrar chooserChordsRefused(panel("chooser-chords-refused", [](SceneContext&, Stage& s) {
    KeyText::setWorks(u'A', false);
    KeyText::setWorks(u'T', false);
    s.island->setHasTray(false);
    s.island->tap();
}, QSize(640, 420)));
const SceneRegistrar chooserFailed(panel("chooser-failed", [](SceneContext&, Stage& s) {
    failStart(*s.f);
    s.island->tap();
}, QSize(640, 500)));

// A data folder that cannot be written: the chooser says why no meeting starts.
const SceneRegistrar chooserStartOff(panel("chooser-start-off", [](SceneContext&, Stage& s) {
    s.f->model->setStartBlocker(ReadOnlyLaunch::startBlocker);
    s.island->tap();
}, QSize(640, 500)));

// A start asked for while the saved meetings are repaired after a crash: the start row and
// the chooser say that it waits, and the tiles are off.
const SceneRegistrar pillStartWaits(pill("pill-start-waits", [](SceneContext&, Stage& s) {
    s.f->model->setStartWait(ShellRules::startWait);
}));
const SceneRegistrar chooserStartWaits(panel("chooser-start-waits", [](SceneContext&, Stage& s) {
    s.f->model->setStartWait(ShellRules::startWait);
    s.island->tap();
}, QSize(640, 500)));

const SceneRegistrar history(panel("history", [](SceneContext&, Stage& s) {
    s.f->server.on("POST", audio,
                   test::heardReply("4", "이번 주 배포는 언제 하나요?", {{"fired", true}, {"voice", "화자 2"}}));
    s.f->server.on("POST", "/sessions/s1/utterances/4/cards", test::reply(found()));
    s.f->startMeeting(MeetingMode::remote);
    emit Notifier::shared().callAudioHeard();
    s.f->say();
    s.f->settled();
    test::waitUntil([&] { return !s.f->model->blocks().isEmpty() && s.f->model->blocks()[0].answerDone; });
    s.f->model->applyName(NamerPick::typed(QStringLiteral("김지우")), QStringLiteral("화자 2"), {},
                          s.f->model->record()->id);
    s.f->server.on("POST", "/ask", test::reply(found(false)));
    s.f->model->fromSlack(QStringLiteral("#dev-backend"), QStringLiteral("박서준"),
                          QStringLiteral("스테이징 DB 접속 정보 어디 있어요?"));
    test::waitUntil([&] { return s.f->model->blocks()[0].answerDone; });
    s.f->server.on("POST", "/ask", test::reply(found(), 60'000));
    s.f->model->lookUp(QStringLiteral("로그인 토큰 만료 시간이 몇 분이었지?"), MeetingBlock::Origin::typed(), false);
    s.island->toggle(QStringLiteral("history"));
}, QSize(640, 420)));

const SceneRegistrar historyEmpty(panel("history-empty", [](SceneContext&, Stage& s) {
    s.f->startMeeting(MeetingMode::inPerson);
    s.island->toggle(QStringLiteral("history"));
}, QSize(640, 240)));

// Eight questions: six rows show, fading out at the list's foot where two more follow.
const SceneRegistrar historyEight(panel("history-eight", [](SceneContext&, Stage& s) {
    s.f->startMeeting(MeetingMode::inPerson);
    for (int i = 1; i <= 8; ++i) {
        ask(*s.f, QStringLiteral("질문 %1: 이 기능의 설계 문서는 어디에 있나요?").arg(i));
        s.f->clock.setNow(s.f->clock.now().addSecs(95));
    }
    s.island->toggle(QStringLiteral("history"));
}, QSize(640, 500)));

// The same without a compositor, over a white window: the fade is as plain on the flat glass.
const SceneRegistrar historyEightFlat(panel("history-eight-no-compositor", [](SceneContext& c, Stage& s) {
    c.properties().insert(QStringLiteral("flat"), true);
    s.f->startMeeting(MeetingMode::inPerson);
    for (int i = 1; i <= 8; ++i) {
        ask(*s.f, QStringLiteral("질문 %1: 이 기능의 설계 문서는 어디에 있나요?").arg(i));
        s.f->clock.setNow(s.f->clock.now().addSecs(95));
    }
    s.island->toggle(QStringLiteral("history"));
}, QSize(640, 500)));

const SceneRegistrar historyLong(panel("history-long", [](SceneContext&, Stage& s) {
    s.f->startMeeting(MeetingMode::inPerson);
    for (int i = 1; i <= 30; ++i) {
        ask(*s.f, QStringLiteral("질문 %1: 이 기능의 설계 문서는 어디에 있나요?").arg(i));
        s.f->clock.setNow(s.f->clock.now().addSecs(95));
    }
    s.island->toggle(QStringLiteral("history"));
}, QSize(640, 560)));

// Thirty questions scrolled part-way down: the rows fade out at both edges, more of them
// lying past each.
const SceneRegistrar historyLongMiddle(panel("history-long-middle", [](SceneContext& c, Stage& s) {
    s.f->startMeeting(MeetingMode::inPerson);
    for (int i = 1; i <= 30; ++i) {
        ask(*s.f, QStringLiteral("질문 %1: 이 기능의 설계 문서는 어디에 있나요?").arg(i));
        s.f->clock.setNow(s.f->clock.now().addSecs(95));
    }
    s.island->toggle(QStringLiteral("history"));
    c.properties().insert(QStringLiteral("historyScrolled"), 0.5);
}, QSize(640, 560)));

}  // namespace island_scenes
}  // namespace
}  // namespace velmo::gallery
