// The guide's page at each of its steps and states, and its sync line, driven through the
// real models: the account against the fake account server, the index keeper on the
// stand-in engine in front of a scripted engine on 127.0.0.1, the model download shown
// in each state, and the guide's model over a folder of its own.
#include <QDir>
#include <QFile>
#include <QUrlQuery>
#include <memory>

#include "Scene.h"
#include "SceneContext.h"
#include "account/MemoryTokenStore.h"
#include "account/SessionStore.h"
#include "account/VelmoAccount.h"
#include "connectors/gdrive/GDriveStore.h"
#include "connectors/linear/LinearStore.h"
#include "connectors/notion/NotionStore.h"
#include "design/Motion.h"
#include "engine/index/IndexKeeper.h"
#include "engine/link/EngineClient.h"
#include "engine/link/EngineProcess.h"
#include "engine/models/ModelDownload.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/OnboardingTypes.h"
#include "platform/Clock.h"
#include "platform/Endpoints.h"
#include "platform/Http.h"
#include "platform/UrlOpener.h"
#include "platform/UserDefaults.h"
#include "support/FakeAccountServer.h"
#include "support/FakeGitHub.h"
#include "support/TaskTestUtil.h"

namespace velmo::gallery {
namespace {

using test::FakeAccountServer;
using test::FakeHttpServer;
using Reply = FakeHttpServer::Reply;

QUrl qml(const char* file) { return QUrl(QStringLiteral("qrc:/gallery/scenes/onboarding/") + QString::fromLatin1(file)); }

const QSize windowSize(540, 620);

// Everything a guide scene stands on; it lives as long as the scene.
struct Stage {
    explicit Stage(SceneContext& c) {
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

    std::string record = FakeAccountServer::record("active", 1, 10);
    FakeAccountServer accountServer;
    MemoryTokenStore tokens;
    RecordingUrlOpener opener;
    test::FakeGitHub github;
    FakeHttpServer engineHost;
    VirtualClock clock;
    std::unique_ptr<VelmoAccount> account;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<EngineProcess> engine;
    std::unique_ptr<IndexKeeper> keeper;
    std::unique_ptr<ModelDownload> download;
    std::unique_ptr<OnboardingModel> model;
};

Scene guide(const char* name, std::function<void(Stage&)> drive, std::string record = {}) {
    return Scene{QStringLiteral("onboarding/") + QLatin1String(name), qml("OnboardingScene.qml"), windowSize,
                 [drive, record](SceneContext& c) {
                     // The welcome step shows itself whole at once.
                     Motion::shared().setForcedReduceMotion(true);
                     auto s = std::make_shared<Stage>(c);
                     if (!record.empty()) {
                         s->record = record;
                         s->accountServer.onExchange(Reply{200, FakeAccountServer::exchangeReply("session-1", record)});
                         s->accountServer.onMe(Reply{200, record});
                     }
                     c.keep(s);
                     drive(*s);
                 }};
}

const char* const syncing = R"({"chunks":0,"repo":"acme/api","branch":"main","connected":true,
    "refresh":{"state":"running","step":"repo","progress":{"done":120,"total":400}}})";
const char* const built = R"({"chunks":1240,"repo":"acme/api","branch":"main","connected":true,
    "github_login":"minsu","built_at":"2026-03-01","refresh":{"state":"idle"}})";

const SceneRegistrar welcome(guide("welcome", [](Stage&) {}));

const SceneRegistrar signedOut(guide("account-signed-out", [](Stage& s) { s.at(OnboardingStep::account); }));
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
const SceneRegistrar slackNotified(guide("sources-slack-notified", [](Stage& s) {
    s.at(OnboardingStep::sources);
    s.model->toggleNotify(QStringLiteral("slack"));
}));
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
    s.model->toggleNotify(QStringLiteral("slack"));
    s.at(OnboardingStep::done);
}));
const SceneRegistrar doneNone(guide("done-none", [](Stage& s) {
    s.signIn();
    s.report(built);
    s.model->setCallAudio(CallAudioState::granted);
    s.at(OnboardingStep::done);
}));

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
const SceneRegistrar listenNoticeCopied(Scene{QStringLiteral("onboarding/listen-notice-copied"), qml("NoticeCopiedScene.qml"),
                                              windowSize, [](SceneContext& c) {
                                                  Motion::shared().setForcedReduceMotion(true);
                                                  auto s = std::make_shared<Stage>(c);
                                                  c.keep(s);
                                                  s->at(OnboardingStep::listen);
                                                  s->model->preview(QStringLiteral("on"), wallNow());
                                              }});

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

}  // namespace
}  // namespace velmo::gallery
