// The GitHub connect page and the repository picker, one state a scene, each driven
// through its real model: a fake GitHub on 127.0.0.1, the stand-in engine program in
// front of a scripted engine, the virtual clock, and recording clipboard and browser.
#include <QDir>
#include <QFile>
#include <qcoro/qcorotimer.h>

#include "Scene.h"
#include "SceneContext.h"
#include "account/MemoryTokenStore.h"
#include "connectors/gdrive/GDriveStore.h"
#include "connectors/linear/LinearStore.h"
#include "connectors/notion/NotionStore.h"
#include "connectors/views/ConnectorsTypes.h"
#include "connectors/views/GitHubConnectModel.h"
#include "connectors/views/RepoPickerModel.h"
#include "engine/index/IndexKeeper.h"
#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/Endpoints.h"
#include "platform/Http.h"
#include "platform/Spawn.h"
#include "platform/UrlOpener.h"
#include "platform/UserDefaults.h"
#include "support/FakeGitHub.h"
#include "support/TaskTestUtil.h"

namespace velmo::gallery {
namespace {
// Named apart from the other scene files: the build compiles them in batches.
namespace github_scenes {

using test::FakeGitHub;
using test::FakeHttpServer;
using Reply = FakeHttpServer::Reply;

// The same helper as in the account scenes, for this folder; the namespace around it keeps the two
// apart when they are compiled together.
QUrl qml(const char* file) { return QUrl(QStringLiteral("qrc:/gallery/scenes/connectors/") + QString::fromLatin1(file)); }

// Everything a GitHub scene runs on; it lives as long as the scene.
struct Stage {
    // Builds in the order things are needed: stores, environment and recording seams first, then
    // the fake engine's answers, then the keeper that uses them all. The engine is only
    // constructed; a scene that needs it running calls startEngine().
    explicit Stage(SceneContext& c) {
        registerConnectorsTypes();
        // The other three sources get empty stores in memory before the keeper starts, so only
        // GitHub can have a login in these scenes.
        NotionStore::setStore(std::make_shared<MemoryTokenStore>());
        LinearStore::setStore(std::make_shared<MemoryTokenStore>());
        GDriveStore::setStore(std::make_shared<MemoryTokenStore>());
        // The registered client id, so that GitHub's application page exists.
        const QString info = QDir(c.folder()).filePath(QStringLiteral("bundle-info.json"));
        QFile f(info);
        if (f.open(QIODevice::WriteOnly))
            f.write(R"({"githubClientID":"Iv1a2b3c4d5e6f7g8h9i","endpoints":{"github":"https:\/\/github.com"}})");
        // Closed before the reload below, so that the whole text is on disk when it is read.
        f.close();
        // Names the file just written; it has to be set before Endpoints::reload(), which takes up
        // the new values.
        qputenv("VELMO_BUNDLE_INFO", info.toUtf8());
        Endpoints::reload();
        // Requests go to the fake, while the bundle file still names the public site for the pages
        // a user would open.
        qputenv("VELMO_GITHUB_URL", github.url().toString().toUtf8());
        qputenv("VELMO_RELAY_URL", "http://127.0.0.1:9");
        // Joined by the compiler, so VELMO_BIN_DIR must be a string literal. A started process
        // receives the environment as it is at that moment, so this and the next two variables are
        // set before any scene starts the engine.
        qputenv("VELMO_ENGINE_BIN", VELMO_BIN_DIR "/velmo-test-engine");
        qputenv("VELMO_STUB_PORT", QByteArray::number(engineHost.port()));
        qputenv("VELMO_ROOT", QDir(c.folder()).filePath(QStringLiteral("root")).toUtf8());
        Clipboard::install(&clipboard);
        UrlOpener::install(&opener);
        // Every login the keeper may send is accepted at once. A scene that wants another answer
        // sets the same path again later.
        for (const char* path : {"/github/credentials", "/notion/credentials", "/linear/credentials", "/gdrive/credentials"})
            engineHost.on("POST", path, Reply{200, R"({"connected":true})"});
        engineHost.on("POST", "/ai/credentials", Reply{200, R"({"openrouter":false,"brivana":false})"});
        // The line break falls between two members, where JSON allows white space. The report
        // names acme/api on main, so the picker scenes start with a repository already indexed.
        engineHost.on("GET", "/index", Reply{200, R"({"chunks":1240,"refresh":{"state":"idle"},"repo":"acme/api",
            "branch":"main","connected":true,"built_at":"2026-03-01"})"});
        // Settings go to a file in the scene's own folder, so no choice carries over from one
        // scene to the next.
        defaults = std::make_unique<UserDefaults>(QDir(c.folder()).filePath(QStringLiteral("defaults.json")));
        engine = std::make_unique<EngineProcess>(&clock);
        engine->setKeepsLog(false);
        // Takes plain pointers to the engine, the clock and the settings; all three must outlive
        // the keeper.
        keeper = std::make_unique<IndexKeeper>(engine.get(), IndexKeeperServices{&clock, defaults.get()});
        // Set before start(), so the keeper has it from its first push. The store is read on every
        // call: "none" until the connect model has saved a token, "token" afterwards. It captures
        // `this`, so a Stage must not be copied or moved.
        keeper->credentials = [this] {
            const auto token = store->read();
            return token ? IndexKeeper::GitHubLogin{QStringLiteral("token"), token}
                         : IndexKeeper::GitHubLogin{QStringLiteral("none"), std::nullopt};
        };
        keeper->start();
    }
    // Ends the users before the things they use. The seams go first, as they point at members, and
    // the keeper goes before the engine stops, so that it does not see the stop and act on it.
    ~Stage() {
        Clipboard::install(nullptr);
        UrlOpener::install(nullptr);
        keeper.reset();
        engine->stop();
        // Close the kept-alive connections, so that the fakes need not wait them out.
        Http::manager().clearConnectionCache();
        // Done while the fake engine's server still exists, since the members are destroyed only
        // after this body.
        EngineClient::dropConnections();
    }
    // Blocks until the engine answers and then until the keeper has its first index report, in
    // that order because the report comes through the client. Starting the program gets the longer
    // limit, 10000 against 5000. Answers the keeper needs at start must be set before this call.
    void startEngine() {
        engine->start();
        test::waitUntil([&] { return engine->client().has_value(); }, 10000);
        test::waitUntil([&] { return keeper->info().has_value(); }, 5000);
    }
    // A sleep that ends only when its task is cancelled: the code stays on screen.
    static QCoro::Task<void> forever(qint64, std::stop_token token) {
        // Ignores the time asked for. The stop is looked at after every 20 ms nap, so a cancelled
        // task ends quickly instead of holding up the end of the scene.
        while (true) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
            throwIfStopped(token);
        }
    }
    // Ends without suspending, so a poll that should pause between its questions asks them one
    // after another and a scene need not wait out real seconds.
    static QCoro::Task<void> atOnce(qint64, std::stop_token) { co_return; }
    // The choice of `sleep` decides how far the flow gets: `forever` stops it at the first pause,
    // with the code showing, and `atOnce` lets it run to its end. The model is returned unstarted,
    // so that a scene can still change the device or the fake's answers.
    GitHubConnectModel* connect(SceneContext& c, GitHubDevice::Sleep sleep) {
        auto* m = new GitHubConnectModel(c.owner());
        GitHubDevice d;
        // The same id as in the bundle file above, so the device flow and the application page
        // speak of one app.
        d.clientID = QStringLiteral("Iv1a2b3c4d5e6f7g8h9i");
        d.sleep = std::move(sleep);
        m->setDevice(d);
        m->setKeeper(keeper.get());
        m->setStore(store);
        m->setDefaults(defaults.get());
        c.properties().insert(QStringLiteral("model"), QVariant::fromValue(m));
        return m;
    }
    // Needs the engine as well as the keeper, because the repositories and branches are asked of
    // it. The caller starts the model once the answers are set.
    RepoPickerModel* picker(SceneContext& c) {
        auto* m = new RepoPickerModel(c.owner());
        m->setKeeper(keeper.get());
        m->setEngine(engine.get());
        m->setCanReconnect(true);
        c.properties().insert(QStringLiteral("model"), QVariant::fromValue(m));
        return m;
    }

    // Declared before the engine and the keeper on purpose: members are destroyed in reverse
    // order, so the fakes and the clock outlive what points at them.
    FakeGitHub github;
    FakeHttpServer engineHost;
    VirtualClock clock;
    RecordingClipboard clipboard;
    RecordingUrlOpener opener;
    // Shared with the connect model, so a token the model saves is what the keeper's credentials
    // callback reads next.
    std::shared_ptr<MemoryTokenStore> store = std::make_shared<MemoryTokenStore>();
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<EngineProcess> engine;
    std::unique_ptr<IndexKeeper> keeper;
};

// The context shares ownership, so the reference is good for as long as the scene is. Each call
// builds a whole new stage; a scene calls it once and passes the result on.
Stage& stage(SceneContext& c) { return *c.keep(std::make_shared<Stage>(c)); }

// Compares the phase by its name, so a misspelt name is not caught by the compiler: it shows as a
// wait that runs to its limit.
void waitFor(GitHubConnectModel* m, const char* phase) {
    test::waitUntil([&] { return m->phaseName() == QLatin1String(phase); }, 10000);
}

const QSize connectSize(560, 360);

const SceneRegistrar connectStarting(Scene{
    QStringLiteral("github/connect-starting"), qml("GitHubConnectScene.qml"), connectSize, [](SceneContext& c) {
        Stage& s = stage(c);
        // GitHub has not answered the code request yet.
        s.github.server().on("POST", "/login/device/code", Reply{200, "{}", "application/json", {}, 3000});
        // Not waited for, since the state to show is the one before the answer, which the fake
        // holds back for 3000 ms.
        s.connect(c, Stage::forever)->start();
    }});

const SceneRegistrar connectWaiting(Scene{
    QStringLiteral("github/connect-waiting"), qml("GitHubConnectScene.qml"), connectSize, [](SceneContext& c) {
        Stage& s = stage(c);
        // With `forever` the flow gets its code and then stays in the pause before it asks for the
        // token, so the waiting state cannot pass by.
        auto* m = s.connect(c, Stage::forever);
        m->start();
        waitFor(m, "waiting");
    }});

const SceneRegistrar connectCopied(Scene{
    QStringLiteral("github/connect-copied"), qml("GitHubConnectScene.qml"), connectSize, [](SceneContext& c) {
        Stage& s = stage(c);
        auto* m = s.connect(c, Stage::forever);
        m->start();
        waitFor(m, "waiting");
        // Only after "waiting", since there is no code to copy before GitHub has answered. The
        // copy lands in the recording clipboard, not in the desktop's.
        m->copyCode();
    }});

const SceneRegistrar connectFailed(Scene{
    QStringLiteral("github/connect-failed"), qml("GitHubConnectScene.qml"), connectSize, [](SceneContext& c) {
        Stage& s = stage(c);
        // Two polls decide this scene: "pending" makes the model ask once more, and
        // "expired_token" ends the attempt. `atOnce` lets both happen without a real pause.
        s.github.setTokenAnswers({QStringLiteral("pending"), QStringLiteral("expired_token")});
        auto* m = s.connect(c, Stage::atOnce);
        m->start();
        waitFor(m, "failed");
    }});

const SceneRegistrar connectPushing(Scene{
    QStringLiteral("github/connect-pushing"), qml("GitHubConnectScene.qml"), connectSize, [](SceneContext& c) {
        Stage& s = stage(c);
        // Started before the slow answer below is set, so that a login sent during start-up still
        // gets the quick one and only the new login is held back for 3000 ms.
        s.startEngine();
        // The engine takes its time over the new login.
        s.engineHost.on("POST", "/github/credentials", Reply{200, R"({"connected":true})", "application/json", {}, 3000});
        auto* m = s.connect(c, Stage::atOnce);
        m->start();
        waitFor(m, "pushing");
    }});

const SceneRegistrar connectNotPushed(Scene{
    QStringLiteral("github/connect-not-pushed"), qml("GitHubConnectScene.qml"), connectSize, [](SceneContext& c) {
        Stage& s = stage(c);  // no engine runs
        // The flow runs through to a token, but with no engine to take it the model stops at
        // "notPushed".
        auto* m = s.connect(c, Stage::atOnce);
        m->start();
        waitFor(m, "notPushed");
    }});

// A build without a registered GitHub app: the terminal's gh login.
const SceneRegistrar connectGh(Scene{
    QStringLiteral("github/connect-gh"), qml("GitHubConnectScene.qml"), connectSize, [](SceneContext& c) {
        Stage& s = stage(c);
        auto* m = s.connect(c, Stage::forever);
        // Replaces the whole device that connect() set, its sleep included, so the `forever` above
        // has no part in this scene. It must happen before start(), where the empty client id
        // sends the model down the gh road.
        GitHubDevice none;
        none.clientID.clear();
        m->setDevice(none);
        m->start();
        waitFor(m, "gh");
    }});

// The gh road on a computer without the gh program: for the scene, VELMO_GH names a
// program that is not there.
struct NoGh {
    // The path lies in the scene's folder and nothing is ever written there, so the program is
    // missing even on a computer that has gh.
    explicit NoGh(const QString& folder) {
        qputenv("VELMO_GH", QDir(folder).filePath(QStringLiteral("no-gh/gh")).toUtf8());
    }
    ~NoGh() { qunsetenv("VELMO_GH"); }
};

// Shared by the two scenes without gh. The variable is set before the model starts, and it is kept
// with the context so that it still holds when the page looks for the program or the button is
// pressed. The model still reaches the phase "gh": a missing program does not show in the phase's
// name.
GitHubConnectModel* ghRoad(SceneContext& c, Stage& s) {
    c.keep(std::make_shared<NoGh>(c.folder()));
    auto* m = s.connect(c, Stage::atOnce);
    GitHubDevice none;
    none.clientID.clear();
    m->setDevice(none);
    m->start();
    waitFor(m, "gh");
    return m;
}

const SceneRegistrar connectGhMissing(Scene{
    QStringLiteral("github/connect-gh-missing"), qml("GitHubConnectScene.qml"), connectSize, [](SceneContext& c) {
        ghRoad(c, stage(c));
    }});

// Pressed all the same: the engine could not get a token, and the page names the cause.
const SceneRegistrar connectGhMissingPressed(Scene{
    QStringLiteral("github/connect-gh-missing-pressed"), qml("GitHubConnectScene.qml"), connectSize,
    [](SceneContext& c) {
        Stage& s = stage(c);  // no engine runs
        auto* m = ghRoad(c, s);
        // Allowed from the "gh" phase, which ghRoad() has waited for.
        m->useGh();
        waitFor(m, "notPushed");
    }});

// ---- the picker ---------------------------------------------------------------------------

const char* const someRepos = R"({"repos":[
  {"full_name":"acme/api","private":true,"default_branch":"main","pushed_at":"2026-03-05T10:00:00Z"},
  {"full_name":"acme/web","private":false,"default_branch":"main","pushed_at":"2026-02-21T08:30:00Z"},
  {"full_name":"acme/design-system","private":true,"default_branch":"develop","pushed_at":"2026-01-14T23:10:00Z"},
  {"full_name":"minsu/dotfiles","private":false,"default_branch":"master"}],
  "needs_approval":[],"needs_sso":[]})";

const QSize pickerSize(560, 720);

// Starts the engine and returns a picker whose first load has ended, well or badly. A scene that
// has already made its stage must pass it as `kept`; without it a second stage would be built,
// with its own fakes and environment.
RepoPickerModel* loadedPicker(SceneContext& c, const char* repos, int status = 200, Stage* kept = nullptr) {
    Stage& s = kept ? *kept : stage(c);
    // Set before the engine and the model start, so the first request already gets this scene's
    // answer.
    s.engineHost.on("GET", "/github/repos", Reply{status, repos});
    s.engineHost.on("GET", "/github/branches", Reply{200, R"({"branches":["main","release/2.0","feature/search"],"default":"main"})"});
    s.startEngine();
    auto* m = s.picker(c);
    m->start();
    // Waits for any state but loading and not for success, so the scenes with a 502 or a 409 can
    // use it too.
    test::waitUntil([&] { return m->loadState() != RepoPickerModel::Load::loading; }, 10000);
    return m;
}

const SceneRegistrar reposLoading(Scene{
    QStringLiteral("github/repos-loading"), qml("GitHubRepoPickerScene.qml"), QSize(560, 300), [](SceneContext& c) {
        Stage& s = stage(c);
        s.engineHost.on("GET", "/github/repos", Reply{200, someRepos, "application/json", {}, 3000});
        s.startEngine();
        // loadedPicker() would wait until the loading is over, so this scene starts the picker
        // itself and returns at once, inside the 3000 ms the answer is held back.
        s.picker(c)->start();
    }});

const SceneRegistrar reposFailed(Scene{
    QStringLiteral("github/repos-failed"), qml("GitHubRepoPickerScene.qml"), QSize(560, 300), [](SceneContext& c) {
        // Status 502 with the kind "network" is a failure on the way to GitHub; the next scene's
        // 409 with "key" is one of the login.
        loadedPicker(c, R"({"error_kind":"network"})", 502);
    }});

const SceneRegistrar reposFailedLogin(Scene{
    QStringLiteral("github/repos-failed-login"), qml("GitHubRepoPickerScene.qml"), QSize(560, 300), [](SceneContext& c) {
        loadedPicker(c, R"({"error_kind":"key"})", 409);
    }});

const SceneRegistrar reposEmpty(Scene{
    QStringLiteral("github/repos-empty"), qml("GitHubRepoPickerScene.qml"), QSize(560, 480), [](SceneContext& c) {
        // No repositories, but one organisation whose approval is missing, so the page can say why
        // the list is empty.
        loadedPicker(c, R"({"repos":[],"needs_approval":["bigcorp"],"needs_sso":[]})");
    }});

const SceneRegistrar reposList(Scene{
    QStringLiteral("github/repos-list"), qml("GitHubRepoPickerScene.qml"), QSize(560, 560), [](SceneContext& c) {
        // Four repositories, public and private; the last has no push date, so the list also shows
        // a row without one.
        loadedPicker(c, someRepos);
    }});

// Without a registered GitHub app the list comes through gh's login: an organisation
// approves the GitHub CLI, and the note says so.
const SceneRegistrar reposGh(Scene{
    QStringLiteral("github/repos-gh"), qml("GitHubRepoPickerScene.qml"), QSize(560, 560), [](SceneContext& c) {
        // Made here and not by loadedPicker(), because the bundle file has to change between the
        // stage and the picker.
        Stage& s = stage(c);
        // The file the stage wrote, still named by VELMO_BUNDLE_INFO. Opening it for writing
        // empties it first, so the client id is gone and not just added to.
        QFile f(QDir(c.folder()).filePath(QStringLiteral("bundle-info.json")));
        if (f.open(QIODevice::WriteOnly))
            f.write(R"({"endpoints":{"github":"https:\/\/github.com"}})");
        f.close();
        // Read again before the picker is made, or it would still see the id from the first
        // version of the file.
        Endpoints::reload();
        loadedPicker(c, someRepos, 200, &s);
    }});

const SceneRegistrar reposChosen(Scene{
    QStringLiteral("github/repos-chosen"), qml("GitHubRepoPickerScene.qml"), pickerSize, [](SceneContext& c) {
        auto* m = loadedPicker(c, someRepos);
        m->pick(QStringLiteral("acme/web"));
        // Three is the number of branches the fake answers with in loadedPicker(); a change to
        // that list needs the same change here and in the next scene.
        test::waitUntil([&] { return m->branches().size() == 3; }, 5000);
    }});

const SceneRegistrar reposReason(Scene{
    QStringLiteral("github/repos-reason"), qml("GitHubRepoPickerScene.qml"), pickerSize, [](SceneContext& c) {
        Stage& s = stage(c);
        // The stage is passed along because the scene needs it again afterwards, for the engine's
        // answer and the keeper.
        auto* m = loadedPicker(c, someRepos, 200, &s);
        m->pick(QStringLiteral("acme/web"));
        test::waitUntil([&] { return m->branches().size() == 3; }, 5000);
        // A sync is running: the engine has started a refresh and is still at its first step.
        s.engineHost.on("POST", "/index/refresh",
                        Reply{200, R"({"started":true,"refresh":{"state":"running","step":"repo"}})"});
        // Started without being waited for, as a coroutine cannot be awaited from this plain
        // function. The pointer is a QPointer, so a keeper that has already gone is seen as null
        // and not called.
        spawnNow([keeper = QPointer<IndexKeeper>(s.keeper.get())]() -> QCoro::Task<void> {
            if (keeper)
                co_await keeper->refresh();
        });
        // The wait is for the outcome on the page, the picker having a reason to give, and not for
        // the refresh itself.
        test::waitUntil([&] { return !m->reasonText().isEmpty(); }, 5000);
    }});

}  // namespace github_scenes
}  // namespace
}  // namespace velmo::gallery
