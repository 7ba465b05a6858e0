// The guide's page at each of its steps and states, and its sync line, driven through the
// real models: the account against the fake account server, the index keeper on the
// stand-in engine in front of a scripted engine on 127.0.0.1, the model download shown
// in each state, and the guide's model over a folder of its own.
#include <QDir>
#include <QQuickItem>
#include <algorithm>
#include <atomic>
#include <QFile>
#include <QUrlQuery>
#include <memory>

#include "QuietNetworkMonitor.h"
#include "Scene.h"
#include "SceneContext.h"
#include "account/MemoryTokenStore.h"
#include "account/SessionStore.h"
#include "account/VelmoAccount.h"
#include "connectors/gdrive/GDriveStore.h"
#include "connectors/linear/LinearStore.h"
#include "connectors/notion/NotionStore.h"
#include "design/KeyText.h"
#include "design/Motion.h"
#include "engine/index/IndexKeeper.h"
#include "engine/link/EngineClient.h"
#include "engine/link/EngineProcess.h"
#include "engine/models/ModelDownload.h"
#include "design/TextScale.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/OnboardingTypes.h"
#include "onboarding/PracticeRules.h"
#include "platform/Clock.h"
#include "platform/Endpoints.h"
#include "platform/Http.h"
#include "platform/Preferences.h"
#include "platform/UrlOpener.h"
#include "platform/UserDefaults.h"
#include "support/FakeProxy.h"
#include "support/KeyCheckStage.h"
#include "support/FakeAccountServer.h"
#include "support/EngineConfigJson.h"
#include "support/FakeGitHub.h"
#include "support/FakeVoice.h"
#include "support/MeetingFixture.h"
#include "support/TaskTestUtil.h"

namespace velmo::gallery {
namespace {
// Named apart from the other scene files: the build compiles them in batches.
namespace onboarding_scenes {

using test::FakeAccountServer;
using test::FakeHttpServer;
using Reply = FakeHttpServer::Reply;

QUrl qml(const char* file) { return QUrl(QStringLiteral("qrc:/gallery/scenes/onboarding/") + QString::fromLatin1(file)); }

const QSize windowSize(540, 620);

// Everything a guide scene stands on; it lives as long as the scene.
struct Stage {
    explicit Stage(SceneContext& c) : context(&c) {
        registerOnboardingTypes();
        NotionStore::setStore(std::make_shared<MemoryTokenStore>());
        LinearStore::setStore(std::make_shared<MemoryTokenStore>());
        GDriveStore::setStore(std::make_shared<MemoryTokenStore>());
        accountServer.onExchange(Reply{200, FakeAccountServer::exchangeReply("session-1", record)});
        accountServer.onMe(Reply{200, record});
        SessionStore::install(&tokens);
        UrlOpener::install(&opener);
        account = std::make_unique<VelmoAccount>(false);
        account->server = AccountServer(accountServer.base());
        account->clock = &clock;
        VelmoAccount::useShared(account.get());

        // The registered client id, so that GitHub's device flow can start.
        const QString info = QDir(c.folder()).filePath(QStringLiteral("bundle-info.json"));
        QFile f(info);
        if (f.open(QIODevice::WriteOnly))
            f.write(R"({"githubClientID":"Iv1a2b3c4d5e6f7g8h9i","endpoints":{"github":"https:\/\/github.com"}})");
        f.close();
        qputenv("VELMO_BUNDLE_INFO", info.toUtf8());
        qputenv("VELMO_GITHUB_URL", github.url().toString().toUtf8());
        qputenv("VELMO_RELAY_URL", "http://127.0.0.1:9");
        qputenv("VELMO_ENGINE_BIN", VELMO_BIN_DIR "/velmo-test-engine");
        qputenv("VELMO_STUB_PORT", QByteArray::number(engineHost.port()));
        qputenv("VELMO_ROOT", QDir(c.folder()).filePath(QStringLiteral("root")).toUtf8());
        Endpoints::reload();
        for (const char* path : {"/github/credentials", "/notion/credentials", "/linear/credentials", "/gdrive/credentials"})
            engineHost.on("POST", path, Reply{200, R"({"connected":true})"});
        engineHost.on("POST", "/ai/credentials", Reply{200, R"({"openrouter":false,"brivana":false})"});
        index(R"({"chunks":0,"refresh":{"state":"idle"}})");
        defaults = std::make_unique<UserDefaults>(QDir(c.folder()).filePath(QStringLiteral("defaults.json")));
        engine = std::make_unique<EngineProcess>(&clock);
        engine->setKeepsLog(false);
        keeper = std::make_unique<IndexKeeper>(engine.get(), IndexKeeperServices{&clock, defaults.get()});
        keeper->credentials = [] { return IndexKeeper::GitHubLogin{QStringLiteral("token"), QStringLiteral("gho_x")}; };
        ModelDownloadServices services;
        services.clock = &clock;
        services.monitor = &monitor;
        download = std::make_unique<ModelDownload>(
            QList<ModelPack>{ModelPack{QStringLiteral("search"), QUrl(QStringLiteral("http://127.0.0.1:9/")),
                                       QDir(c.folder()).filePath(QStringLiteral("models")),
                                       {ModelFile{QStringLiteral("model.onnx"), 2266820608, QString(64, u'a')}}}},
            services);
        model = std::make_unique<OnboardingModel>(keeper.get(), OnboardingModelServices{[] { return true; }, {QStringLiteral("velmo")}},
                                                  defaults.get());
        model->setDownload(download.get());
        c.properties().insert(QStringLiteral("model"), QVariant::fromValue<QObject*>(model.get()));
    }
    ~Stage() {
        model.reset();
        VelmoAccount::useShared(nullptr);
        account.reset();
        UrlOpener::install(nullptr);
        SessionStore::install(nullptr);
        keeper.reset();
        engine->stop();
        Http::manager().clearConnectionCache();
        EngineClient::dropConnections();
        // Work stopped above resumes through posted events: let it end while the clock it
        // sleeps on still exists.
        test::drainEvents();
    }

    void index(const char* json) { engineHost.on("GET", "/index", Reply{200, json}); }
    // Starts the engine and waits for the keeper's first report of `json`.
    void report(const char* json) {
        index(json);
        keeper->start();
        engine->start();
        test::waitUntil([&] { return engine->client().has_value(); }, 10000);
        test::waitUntil([&] { return keeper->info().has_value(); }, 5000);
    }
    QString openedState() const { return QUrlQuery(opener.opened.last()).queryItemValue(QStringLiteral("state")); }
    void signIn() {
        account->signIn(ASignInWith::google);
        account->handleCallback(QUrl(QStringLiteral("velmo://auth?state=") + openedState() + QStringLiteral("&code=c1")));
        test::waitUntil([&] { return account->signedIn() && !account->phase().isSigningIn(); });
    }
    void at(OnboardingStep step) { model->go(step); }

    SceneContext* context;
    std::string record = FakeAccountServer::record("active", 1, 10);
    FakeAccountServer accountServer;
    MemoryTokenStore tokens;
    RecordingUrlOpener opener;
    test::FakeGitHub github;
    FakeHttpServer engineHost;
    VirtualClock clock;
    QuietNetworkMonitor monitor;
    std::unique_ptr<VelmoAccount> account;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<EngineProcess> engine;
    std::unique_ptr<IndexKeeper> keeper;
    std::unique_ptr<ModelDownload> download;
    std::unique_ptr<OnboardingModel> model;
};

// A guide scene's stage, kept by the scene, its account server answering with `record`
// when one is given. The guide's pages show themselves whole at once.
Stage& stageFor(SceneContext& c, const std::string& record) {
    Motion::shared().setForcedReduceMotion(true);
    auto s = std::make_shared<Stage>(c);
    if (!record.empty()) {
        s->record = record;
        s->accountServer.onExchange(Reply{200, FakeAccountServer::exchangeReply("session-1", record)});
        s->accountServer.onMe(Reply{200, record});
    }
    return *c.keep(s);
}

Scene guide(const char* name, std::function<void(Stage&)> drive, std::string record = {}) {
    return Scene{QStringLiteral("onboarding/") + QLatin1String(name), qml("OnboardingScene.qml"), windowSize,
                 [drive, record](SceneContext& c) { drive(stageFor(c, record)); }};
}

const char* const syncing = R"({"chunks":0,"repo":"acme/api","branch":"main","connected":true,
    "refresh":{"state":"running","step":"repo","progress":{"done":120,"total":400}}})";
const char* const built = R"({"chunks":1240,"repo":"acme/api","branch":"main","connected":true,
    "github_login":"minsu","built_at":"2026-03-01","refresh":{"state":"idle"}})";

const SceneRegistrar welcome(guide("welcome", [](Stage&) {}));

const SceneRegistrar signedOut(guide("account-signed-out", [](Stage& s) { s.at(OnboardingStep::account); }));
// A build without an account server: one line, and "계속" goes on.
const SceneRegistrar noService(guide("account-no-service", [](Stage& s) {
    s.account->server = AccountServer(QUrl());
    s.at(OnboardingStep::account);
}));
const SceneRegistrar signingIn(guide("account-signing-in", [](Stage& s) {
    s.at(OnboardingStep::account);
    s.account->signIn(ASignInWith::github);
}));
const SceneRegistrar failed(guide("account-failed", [](Stage& s) {
    s.at(OnboardingStep::account);
    s.account->signIn(ASignInWith::google);
    s.account->handleCallback(QUrl(QStringLiteral("velmo://auth?state=") + s.openedState() + QStringLiteral("&error=server")));
    test::waitUntil([&] { return s.account->phase().isFailed(); });
}));
const SceneRegistrar waiting(guide("account-waiting", [](Stage& s) {
    s.at(OnboardingStep::account);
    s.signIn();
}, FakeAccountServer::record("waiting", 0, 10)));
const SceneRegistrar signedIn(guide("account-signed-in", [](Stage& s) {
    s.at(OnboardingStep::account);
    s.signIn();
}));

const SceneRegistrar sourcesEmpty(guide("sources-empty", [](Stage& s) { s.at(OnboardingStep::sources); }));
const SceneRegistrar githubNoRepo(guide("sources-github-no-repo", [](Stage& s) {
    s.report(R"({"chunks":0,"connected":true,"refresh":{"state":"idle"}})");
    s.at(OnboardingStep::sources);
}));
const SceneRegistrar firstSync(guide("sources-first-sync", [](Stage& s) {
    s.report(syncing);
    s.at(OnboardingStep::sources);
}));
const SceneRegistrar connected(guide("sources-connected", [](Stage& s) {
    s.report(built);
    s.at(OnboardingStep::sources);
}));
// A login longer than its tile: shortened, "연결됨" still beside it.
const SceneRegistrar longLogin(guide("sources-long-login", [](Stage& s) {
    s.report(R"({"chunks":1240,"repo":"acme/api","branch":"main","connected":true,
        "github_login":"platform-infrastructure-automation-bot-for-acme-enterprise","built_at":"2026-03-01",
        "refresh":{"state":"idle"}})");
    s.at(OnboardingStep::sources);
}));
const SceneRegistrar loginUnknown(guide("sources-login-unknown", [](Stage& s) {
    s.report(R"({"chunks":1240,"repo":"acme/api","connected":true,"built_at":"2026-03-01","refresh":{"state":"idle"}})");
    s.at(OnboardingStep::sources);
}));
const SceneRegistrar githubPage(guide("sources-github-page", [](Stage& s) {
    s.at(OnboardingStep::sources);
    s.model->setSourcesPage(OnboardingModel::SourcesPage::github);
}));
const SceneRegistrar reposPage(guide("sources-repos-page", [](Stage& s) {
    s.engineHost.on("GET", "/github/repos", Reply{200, R"({"repos":[
      {"full_name":"acme/api","private":true,"default_branch":"main","pushed_at":"2026-03-05T10:00:00Z"},
      {"full_name":"acme/web","private":false,"default_branch":"main","pushed_at":"2026-02-21T08:30:00Z"}],
      "needs_approval":[],"needs_sso":[]})"});
    s.report(R"({"chunks":0,"connected":true,"refresh":{"state":"idle"}})");
    s.at(OnboardingStep::sources);
    s.model->setSourcesPage(OnboardingModel::SourcesPage::repos);
}));

const SceneRegistrar doneLeftovers(guide("done-leftovers", [](Stage& s) {
    s.at(OnboardingStep::done);
}));
// Three open tasks and no tray: every card is drawn whole and the step scrolls as a whole,
// its bar in sight; at its top, then scrolled to its end, above the foot.
void threeTasks(Stage& s) {
    s.model->toggleNotify(QStringLiteral("slack"));
    s.model->setHasTray(false);
    s.at(OnboardingStep::done);
}
const SceneRegistrar doneThreeTasks(guide("done-three-tasks", threeTasks));
const SceneRegistrar doneThreeTasksEnd(guide("done-three-tasks-end", [](Stage& s) {
    threeTasks(s);
    s.context->afterShow([](QQuickItem* root) {
        if (QObject* scroll = root->findChild<QObject*>(QStringLiteral("doneScroll")))
            scroll->setProperty("contentY", std::max(0.0, scroll->property("contentHeight").toReal() -
                                                              scroll->property("height").toReal()));
    });
}));
// No tray on this desktop: the step says where Velmo lives and how it ends.
const SceneRegistrar doneNoTray(guide("done-no-tray", [](Stage& s) {
    s.model->setHasTray(false);
    s.at(OnboardingStep::done);
}));
// Another program holds the chords that ask and open the main window: their rows say so in
// place of a key to press, and the no-tray note sends the user to the island instead.
const SceneRegistrar doneChordsRefused(guide("done-chords-refused", [](Stage& s) {
    KeyText::setWorks(u'A', false);
    KeyText::setWorks(u'T', false);
    s.model->setHasTray(false);
    s.at(OnboardingStep::done);
}));
// The island shows only during meetings and there is no tray: the step sends nobody to the
// top of the screen, and names the setting that brings the island back.
const SceneRegistrar doneIslandHidden(guide("done-island-hidden", [](Stage& s) {
    s.defaults->set(Preferences::islandAlways, false);
    s.model->setHasTray(false);
    s.at(OnboardingStep::done);
}));
// The main window's text size at 160 %, which the guide does not follow: its only task,
// the sign-in, is drawn as at 100 %, whole, clear of "메인 창 열기"; no tray, so its note
// takes room too.
const SceneRegistrar doneOneTaskLargeText(guide("done-one-task-160", [](Stage& s) {
    s.defaults->set(TextScale::key, 1.6);
    TextScale::create(nullptr, nullptr)->follow(s.defaults.get());
    s.model->setHasTray(false);
    for (const OnboardingLeftover& task : s.model->leftovers())
        if (task.kind != OnboardingLeftover::Kind::signIn)
            s.model->dismiss(task);
    s.at(OnboardingStep::done);
}));
const SceneRegistrar doneNone(guide("done-none", [](Stage& s) {
    s.signIn();
    s.report(built);
    s.model->setCallAudio(CallAudioState::granted);
    s.at(OnboardingStep::done);
}));

// The shown items of that name, in the order they are drawn (a repeater's rows are not
// the repeater's QObject children, so the visual tree is walked).
QList<QQuickItem*> shown(QQuickItem* item, const QString& name) {
    QList<QQuickItem*> out;
    if (!item || !item->isVisible())
        return out;
    if (item->objectName() == name)
        out << item;
    for (QQuickItem* child : item->childItems())
        out << shown(child, name);
    return out;
}
void press(QQuickItem* root, const QString& name, int n = 0) {
    const QList<QQuickItem*> items = shown(root, name);
    if (n < items.size())
        QMetaObject::invokeMethod(items[n], "clicked");
}

// ---- the listen step, held in each named preview --------------------------------------------

Scene listen(const char* name, std::function<void(Stage&)> drive) {
    return guide(name, [drive](Stage& s) {
        s.at(OnboardingStep::listen);
        drive(s);
    });
}
// The page repaints the probe's note by the wall clock, so the preview starts by it too.
QDateTime wallNow() { return QDateTime::currentDateTimeUtc(); }

const SceneRegistrar listenNew(listen("listen-new", [](Stage& s) { s.model->preview(QStringLiteral("new"), wallNow()); }));
const SceneRegistrar listenOn(listen("listen-on", [](Stage& s) { s.model->preview(QStringLiteral("on"), wallNow()); }));
const SceneRegistrar listenNoMic(listen("listen-nomic", [](Stage& s) { s.model->preview(QStringLiteral("nomic"), wallNow()); }));
const SceneRegistrar listenDenied(listen("listen-denied", [](Stage& s) { s.model->preview(QStringLiteral("denied"), wallNow()); }));
const SceneRegistrar listenProbing(listen("listen-probing", [](Stage& s) { s.model->preview(QStringLiteral("probing"), wallNow()); }));
const SceneRegistrar listenProbingLong(listen("listen-probing-long", [](Stage& s) {
    s.model->preview(QStringLiteral("probing"), wallNow().addSecs(-31));
}));
const SceneRegistrar listenStuck(listen("listen-stuck", [](Stage& s) { s.model->preview(QStringLiteral("stuck"), wallNow()); }));
const SceneRegistrar listenLater(listen("listen-later", [](Stage& s) {
    s.model->preview(OnboardingModel::Mic::authorized, true, CallAudioState::unknown, false, 0.3f, wallNow());
    s.model->callAudioLater();
}));
// The notice copied: its button pressed on the shown page.
const SceneRegistrar listenNoticeCopied(listen("listen-notice-copied", [](Stage& s) {
    s.model->preview(QStringLiteral("on"), wallNow());
    s.context->afterShow([](QQuickItem* root) { press(root, QStringLiteral("copyNotice")); });
}));

// ---- the practice steps, on a live meeting over the loopback fake engine ---------------------

using test::MeetingFixture;

const QString sampleIndex = QStringLiteral(R"({"chunks":0,"refresh":{"state":"idle"},"sample":{"ready":true,"questions":[
    {"text":"결제가 실패하면 몇 번 다시 시도해요?","use":"ask"},
    {"text":"환불은 어디서 처리해요?","use":"ask"},
    {"text":"카드 정보는 어디에 저장돼요?","use":"ask"},
    {"text":"결제 실패 알림은 누가 받아요?","use":"meeting"}]}})");

QJsonObject found(bool shown) {
    return {{"cards", QJsonArray{test::card(QStringLiteral("retry"), 4)}}, {"shown", shown}, {"low_confidence", !shown},
            {"best_p", shown ? 0.8 : 0.4}};
}
QJsonObject nothing() { return {{"cards", QJsonArray{}}, {"shown", false}, {"low_confidence", true}, {"best_p", 0.1}}; }

// Every question answered, the candidates in their own order (the examples are listed in
// the order the replies come, so that the pictures stay the same from run to run).
FakeHttpServer::Reply inOrder(const FakeHttpServer::Request& r, const QJsonObject& o) {
    const QString text = QJsonDocument::fromJson(QByteArray::fromStdString(r.body)).object().value("text").toString();
    const qsizetype index = PracticeRules::candidates().indexOf(text);
    return test::reply(o, index < 0 ? 0 : int(index) * 40);
}
// The example search asks the engine once per candidate; what comes after is the practice.
FakeHttpServer::Handler answersThenMisses(int answered) {
    auto count = std::make_shared<std::atomic_int>(0);
    return [count, answered](const FakeHttpServer::Request& r) {
        return inOrder(r, ++*count <= answered ? found(true) : nothing());
    };
}

struct Practice {
    Stage& s;
    MeetingFixture& f;
};

// The guide's model made again on the meeting's clock (a question asked now counts for the
// practice begun now) with a voice that needs no synthesiser or sound device. `before`
// runs before the page is shown, `after` on the shown page.
Scene practice(const char* name, OnboardingStep step, std::function<void(Practice&)> before,
               std::function<void(Practice&, QQuickItem*)> after = {}, const char* key = "ok", std::string record = {},
               QSize size = windowSize) {
    return Scene{QStringLiteral("onboarding/") + QLatin1String(name), qml("OnboardingScene.qml"), size,
                 [=](SceneContext& c) {
                     Stage* s = &stageFor(c, record);
                     auto f = std::make_shared<MeetingFixture>();
                     c.keep(f);
                     f->server.on("GET", "/config", Reply{200, test::engineConfig(key)});
                     f->server.on("POST", "/ask", [](const FakeHttpServer::Request& r) { return inOrder(r, found(true)); });
                     f->server.on("POST", "/answer", test::reply({{"answer", "세 번까지 다시 시도해요 [1]"}, {"cited", QJsonArray{4}}}));
                     QDir(c.folder()).mkpath(QStringLiteral("voice"));
                     OnboardingModelServices services{[] { return true; }, {QStringLiteral("velmo")}};
                     services.clock = &f->clock;
                     services.voice = test::fakeVoice(QDir(c.folder()).filePath(QStringLiteral("voice")));
                     s->model = std::make_unique<OnboardingModel>(s->keeper.get(), std::move(services), s->defaults.get());
                     s->model->setDownload(s->download.get());
                     s->model->setMeeting(f->model.get());
                     c.properties().insert(QStringLiteral("model"), QVariant::fromValue<QObject*>(s->model.get()));
                     Practice p{*s, *f};
                     before(p);
                     s->at(step);
                     if (after)
                         c.afterShow([p, after](QQuickItem* root) mutable { after(p, root); });
                 }};
}

// The connected repository, the engine up: the examples come from the engine.
void connectedAndUp(Practice& p) {
    p.s.report(built);
    p.f.engine.ready(p.f.server.port());
}
void examplesShown(Practice& p) {
    test::waitUntil([&] { return p.s.model->examples().has_value() && p.s.model->aiKeyMissing().has_value(); }, 10000);
}
// Presses the n-th question row of the shown page.
void pick(QQuickItem* root, int n) { press(root, QStringLiteral("question"), n); }
void pickAndWait(Practice& p, QQuickItem* root, int n, OnboardingModel::Practice until) {
    examplesShown(p);
    pick(root, n);
    test::waitUntil([&] { return p.s.model->latest(OnboardingStep::ask) == until; }, 10000);
}

const SceneRegistrar askChoosing(practice("ask-choosing", OnboardingStep::ask, [](Practice& p) { p.s.report(built); }));
const SceneRegistrar askSyncWait(practice("ask-sync-wait", OnboardingStep::ask, [](Practice& p) {
    p.s.report(syncing);
    p.f.engine.ready(p.f.server.port());
}));
const SceneRegistrar askExamples(practice("ask-examples", OnboardingStep::ask, connectedAndUp,
                                          [](Practice& p, QQuickItem*) { examplesShown(p); }));
const SceneRegistrar askFinding(practice("ask-finding", OnboardingStep::ask, connectedAndUp, [](Practice& p, QQuickItem* root) {
    examplesShown(p);
    p.f.server.on("POST", "/ask", test::reply(found(true), 2000));
    pickAndWait(p, root, 1, OnboardingModel::Practice::finding);
}));
const SceneRegistrar askAnswered(practice("ask-answered", OnboardingStep::ask, connectedAndUp, [](Practice& p, QQuickItem* root) {
    pickAndWait(p, root, 0, OnboardingModel::Practice::answered);
}));
// Aside below the island's card on a 1280 × 720 screen, the window shorter (440 high): the
// step scrolls as a whole above its foot row, its heading at the top. And at the least
// height the window takes aside (400).
const SceneRegistrar askAnsweredAsideShort(practice(
    "ask-answered-aside-short", OnboardingStep::ask, connectedAndUp,
    [](Practice& p, QQuickItem* root) { pickAndWait(p, root, 0, OnboardingModel::Practice::answered); }, "ok", {},
    QSize(540, 440)));
const SceneRegistrar askAnsweredAsideLeast(practice(
    "ask-answered-aside-least", OnboardingStep::ask, connectedAndUp,
    [](Practice& p, QQuickItem* root) { pickAndWait(p, root, 0, OnboardingModel::Practice::answered); }, "ok", {},
    QSize(540, 400)));
const SceneRegistrar askNear(practice("ask-near", OnboardingStep::ask, connectedAndUp, [](Practice& p, QQuickItem* root) {
    examplesShown(p);
    p.f.server.on("POST", "/ask", test::reply(found(false)));
    pickAndWait(p, root, 2, OnboardingModel::Practice::near);
}));
const SceneRegistrar askMissed(practice("ask-missed", OnboardingStep::ask, connectedAndUp, [](Practice& p, QQuickItem* root) {
    examplesShown(p);
    p.f.server.on("POST", "/ask", test::reply(nothing()));
    pickAndWait(p, root, 1, OnboardingModel::Practice::missed);
}));
const SceneRegistrar askSignIn(practice("ask-sign-in", OnboardingStep::ask, connectedAndUp,
                                        [](Practice& p, QQuickItem*) { examplesShown(p); }, "missing"));
// Without an account server the practice asks for the user's own key instead.
const SceneRegistrar askKeyMissing(practice("ask-key-missing", OnboardingStep::ask, [](Practice& p) {
    p.s.account->server = AccountServer(QUrl());
    connectedAndUp(p);
}, [](Practice& p, QQuickItem*) { examplesShown(p); }, "missing"));
// A build without an account server and no AI key stored: the account step says why the
// key is needed, with the command that stores it, and the done step lists the key's task.
void keyless(Practice& p) {
    p.s.account->server = AccountServer(QUrl());
    p.f.engine.ready(p.f.server.port());
    p.s.model->recheckAIKey();
    test::waitUntil([&] { return p.s.model->aiKeyState().has_value(); }, 10000);
}
const SceneRegistrar accountKeyMissing(practice("account-key-missing", OnboardingStep::account, keyless, {}, "missing"));
const SceneRegistrar accountKeyRefused(practice("account-key-refused", OnboardingStep::account, keyless, {}, "refused"));
const SceneRegistrar doneKeyTask(practice("done-key-task", OnboardingStep::done, keyless, {}, "missing"));
// The keyring took the engine's read and has not answered: the step says so, with no
// command, and no task asks to store a key that may be there.
const SceneRegistrar accountKeyringSilent(practice("account-keyring-silent", OnboardingStep::account, keyless, {}, "keyring"));
const SceneRegistrar doneKeyringSilent(practice("done-keyring-silent", OnboardingStep::done, keyless, {}, "keyring"));
// A key stored but refused by the AI service, which the engine, not having used it yet,
// calls "ok": the key's task stays, and says so.
Scene refusedKey(Scene scene) {
    scene.setUp = [setUp = std::move(scene.setUp)](SceneContext& c) {
        c.keep(std::make_shared<test::KeyCheckStage>(401));
        setUp(c);
    };
    return scene;
}
const SceneRegistrar doneKeyRefused(refusedKey(practice("done-key-refused", OnboardingStep::done, keyless, {}, "ok")));
// A key whose credit the AI service says is spent (402): the task and the account step
// name the credit, with the command that stores another key.
Scene spentKey(Scene scene) {
    scene.setUp = [setUp = std::move(scene.setUp)](SceneContext& c) {
        c.keep(std::make_shared<test::KeyCheckStage>(402));
        setUp(c);
    };
    return scene;
}
const SceneRegistrar doneKeyCredit(spentKey(practice("done-key-credit", OnboardingStep::done, keyless, {}, "ok")));
const SceneRegistrar accountKeyCredit(spentKey(practice("account-key-credit", OnboardingStep::account, keyless, {}, "ok")));
// A key the AI service could not be asked about: the proxy on the way asks for a password
// (the scene's own process). The account step names the proxy, not a lost connection.
Scene keyBehindProxy(Scene scene) {
    scene.setUp = [setUp = std::move(scene.setUp)](SceneContext& c) {
        auto* proxy = c.keep(std::make_shared<test::FakeProxy>(true));
        qputenv("https_proxy", "http://kim:secret@127.0.0.1:" + QByteArray::number(proxy->port()));
        c.keep(std::make_shared<test::KeyCheckStage>(200, QStringLiteral("sk-or-v1-typo"),
                                                     QUrl(QStringLiteral("https://ai.example.test/api/v1"))));
        setUp(c);
    };
    return scene;
}
const SceneRegistrar accountKeyBehindProxy(
    keyBehindProxy(practice("account-key-proxy-password", OnboardingStep::account, keyless, {}, "ok")));
const SceneRegistrar accountKeyRefusedByService(
    refusedKey(practice("account-key-refused-by-service", OnboardingStep::account, keyless, {}, "ok")));

// Another service named in the bundle: the guide asks for a key of that service.
Scene openAIService(Scene scene) {
    scene.setUp = [setUp = std::move(scene.setUp)](SceneContext& c) {
        qputenv("VELMO_OPENROUTER_DIRECT_URL", "https://api.openai.com/v1");
        Endpoints::reload();
        setUp(c);
    };
    return scene;
}
const SceneRegistrar accountKeyOpenAI(openAIService(practice("account-key-openai", OnboardingStep::account, keyless, {}, "missing")));
const SceneRegistrar askKeyOpenAI(openAIService(practice("ask-key-openai", OnboardingStep::ask, [](Practice& p) {
    p.s.account->server = AccountServer(QUrl());
    connectedAndUp(p);
}, [](Practice& p, QQuickItem*) { examplesShown(p); }, "missing")));
// The AI service named at plain http on the local network: the guide names the address
// and why it cannot be used, with no command (a key stored again would change nothing).
Scene lanService(Scene scene) {
    scene.setUp = [setUp = std::move(scene.setUp)](SceneContext& c) {
        const QUrl lan(QStringLiteral("http://nas.local:8080/v1"));
        qputenv("VELMO_OPENROUTER_DIRECT_URL", lan.toString().toUtf8());
        Endpoints::reload();
        c.keep(std::make_shared<test::KeyCheckStage>(200, QStringLiteral("sk-lan"), lan));
        setUp(c);
    };
    return scene;
}
const SceneRegistrar accountKeyAddress(lanService(practice("account-key-address-refused", OnboardingStep::account, keyless, {}, "ok")));
const SceneRegistrar askKeyAddress(lanService(practice("ask-key-address-refused", OnboardingStep::ask, [](Practice& p) {
    p.s.account->server = AccountServer(QUrl());
    connectedAndUp(p);
    p.s.model->recheckAIKey();
    test::waitUntil([&] { return p.s.model->aiKeyState() == std::optional<QString>(QStringLiteral("address")); }, 10000);
}, [](Practice& p, QQuickItem*) { examplesShown(p); }, "ok")));
const SceneRegistrar doneKeyAddress(lanService(practice("done-key-address-refused", OnboardingStep::done, keyless, {}, "ok")));

const SceneRegistrar askAwaitingApproval(practice("ask-awaiting-approval", OnboardingStep::ask, [](Practice& p) {
    p.s.signIn();
    connectedAndUp(p);
}, [](Practice& p, QQuickItem*) { examplesShown(p); }, "missing", FakeAccountServer::record("waiting", 0, 10)));
const SceneRegistrar askSampleNote(practice("ask-sample-note", OnboardingStep::ask, [](Practice& p) {
    p.s.report(sampleIndex.toUtf8().constData());
    p.f.engine.ready(p.f.server.port());
}, [](Practice& p, QQuickItem*) { examplesShown(p); }));

// The meeting step: the line prepared, then played through the practice meeting.
void lineReady(Practice& p) {
    examplesShown(p);
    // The rehearsal asks once more than the example search did.
    const size_t searched = size_t(PracticeRules::candidates().size());
    test::waitUntil([&] { return p.s.model->rehearsal().has_value() && p.f.requests("/ask").size() > searched; }, 10000);
}
void play(Practice& p, QQuickItem* root) {
    lineReady(p);
    press(root, QStringLiteral("play"));
    test::waitUntil([&] { return p.f.model->state().isListening(); }, 10000);
}
// Plays the line and lets the practice meeting run out.
void playToTheEnd(Practice& p, QQuickItem* root) {
    play(p, root);
    test::waitUntil([&] {
        p.f.clock.advance(100);
        return !p.f.model->isRunning();
    }, 10000);
    test::waitUntil([&] { return p.s.model->latest(OnboardingStep::meeting) != OnboardingModel::Practice::finding &&
                                 p.s.model->latest(OnboardingStep::meeting) != OnboardingModel::Practice::waiting; }, 10000);
}

const SceneRegistrar meetingCard(practice("meeting-card", OnboardingStep::meeting, connectedAndUp,
                                          [](Practice& p, QQuickItem*) { lineReady(p); }));
const SceneRegistrar meetingPlaying(practice("meeting-playing", OnboardingStep::meeting, connectedAndUp, play));
const SceneRegistrar meetingAnswered(practice("meeting-answered", OnboardingStep::meeting, connectedAndUp, playToTheEnd));
const SceneRegistrar meetingAnsweredAsideShort(practice("meeting-answered-aside-short", OnboardingStep::meeting,
                                                        connectedAndUp, playToTheEnd, "ok", {}, QSize(540, 440)));
// Without a key the spoken line is not offered: the key's prompt stands in its place.
const SceneRegistrar meetingKeyMissing(practice("meeting-key-missing", OnboardingStep::meeting, [](Practice& p) {
    p.s.account->server = AccountServer(QUrl());
    connectedAndUp(p);
}, [](Practice& p, QQuickItem*) { examplesShown(p); }, "missing"));
const SceneRegistrar meetingMissed(practice("meeting-missed", OnboardingStep::meeting, [](Practice& p) {
    p.f.server.on("POST", "/ask", answersThenMisses(int(PracticeRules::candidates().size())));
    connectedAndUp(p);
}, playToTheEnd));

// ---- the sync line ------------------------------------------------------------------------

Scene line(const char* name, std::function<void(Stage&)> drive) {
    return Scene{QStringLiteral("onboarding/syncline-") + QLatin1String(name), qml("SyncLineScene.qml"), QSize(540, 96),
                 [drive](SceneContext& c) {
                     auto s = std::make_shared<Stage>(c);
                     c.keep(s);
                     drive(*s);
                     c.properties().insert(QStringLiteral("keeper"), QVariant::fromValue<QObject*>(s->keeper.get()));
                     c.properties().insert(QStringLiteral("download"), QVariant::fromValue<QObject*>(s->download.get()));
                 }};
}
using State = ModelDownload::State;

const SceneRegistrar lineSpace(line("space", [](Stage& s) { s.download->show(State::waiting(ModelGate::space(1'500'000'000))); }));
const SceneRegistrar lineExpensive(line("expensive", [](Stage& s) { s.download->show(State::waiting(ModelGate::expensive())); }));
const SceneRegistrar lineOffline(line("offline", [](Stage& s) { s.download->show(State::waiting(ModelGate::offline())); }));
const SceneRegistrar lineFailed(line("failed", [](Stage& s) {
    s.download->show(State::failed(ModelDownload::DownloadError::http(503).description()));
}));
const SceneRegistrar lineLater(line("later", [](Stage& s) { s.download->show(State::later()); }));
const SceneRegistrar lineDownloading(line("downloading", [](Stage& s) { s.download->show(State::downloading()); }));
const SceneRegistrar lineVerifying(line("verifying", [](Stage& s) { s.download->show(State::verifying()); }));
const SceneRegistrar lineSync(line("sync", [](Stage& s) { s.report(syncing); }));
const SceneRegistrar lineSyncNoCounts(line("sync-no-counts", [](Stage& s) {
    s.report(R"({"chunks":0,"repo":"acme/api","connected":true,"refresh":{"state":"running","step":"repo"}})");
}));

// A repository and branch longer than their button: cut, and read whole in the tip.
const SceneRegistrar longRepo(guide("sources-long-repo", [](Stage& s) {
    s.report(R"({"chunks":1240,"repo":"acme-enterprise-platform/payments-settlement-reconciliation-service",
        "branch":"release/2026-spring-hotfix","connected":true,"github_login":"minsu","built_at":"2026-03-01",
        "refresh":{"state":"idle"}})");
    s.at(OnboardingStep::sources);
    s.context->afterShow([](QQuickItem* root) {
        if (QObject* tip = root->findChild<QObject*>(QStringLiteral("repoTip"))) {
            tip->setProperty("delay", 0);
            tip->setProperty("visible", true);
        }
    });
}));

}  // namespace onboarding_scenes
}  // namespace
}  // namespace velmo::gallery
