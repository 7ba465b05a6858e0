// The whole sidebar with its footer: the meeting list over a folder of meetings, the real
// index keeper on the engine's HTTP fake, the model download on a fake model host, the
// update state from a fake feed and the account on the fake account server.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include "QuietNetworkMonitor.h"
#include "Scene.h"
#include "design/TextScale.h"
#include "SceneContext.h"
#include "SceneMeetings.h"
#include "account/AccountTypes.h"
#include "account/MemoryTokenStore.h"
#include "account/SessionStore.h"
#include "account/VelmoAccount.h"
#include "app/AppUpdate.h"
#include "engine/models/ModelDownload.h"
#include "mainwindow/MainWindowTypes.h"
#include "mainwindow/MeetingListModel.h"
#include "mainwindow/SidebarFooterModel.h"
#include "platform/Endpoints.h"
#include "platform/Preferences.h"
#include "support/ConnectorViewsFixture.h"
#include "support/FakeAccountServer.h"
#include "support/TaskTestUtil.h"

namespace velmo::gallery {
namespace {
// Named apart from the other scene files: the build compiles them in batches.
namespace sidebar_scenes {

using test::ConnectorViewsFixture;
using test::FakeAccountServer;
using test::PageFixture;
using Reply = test::FakeHttpServer::Reply;

const QUrl qml(QStringLiteral("qrc:/gallery/scenes/mainwindow/SidebarScene.qml"));

// What a sidebar scene stands on; the account goes first, then the seams it points at.
struct Stage {
    std::unique_ptr<PageFixture> meetings;
    std::unique_ptr<ConnectorViewsFixture> engine;
    FakeAccountServer accountServer;
    MemoryTokenStore tokens;
    std::unique_ptr<VelmoAccount> account;
    std::unique_ptr<test::FakeHttpServer> modelHost;
    std::unique_ptr<test::FakeHttpServer> feed;

    ~Stage() {
        VelmoAccount::useShared(nullptr);
        account.reset();
        SessionStore::install(nullptr);
    }
};

struct Parts {
    Stage& stage;
    SceneContext& context;
    UserDefaults* defaults;
    MainSelection* selection;
    MeetingListModel* list;
    SidebarFooterModel* footer;
};

// The sidebar is 280 wide; `width` leaves room beside it for a popover.
Scene sidebar(const char* name, bool signedIn, std::function<void(Parts&)> then, int width = 280, int height = 720) {
    return Scene{QStringLiteral("mainwindow/") + QString::fromLatin1(name), qml, QSize(width, height),
                 [signedIn, then](SceneContext& c) {
                     registerMainWindowTypes();
                     registerAccountTypes();
                     Stage& s = *c.keep(std::make_shared<Stage>());
                     s.meetings = std::make_unique<PageFixture>(c.folder());
                     putSceneMeetings(*s.meetings);

                     const std::string record = FakeAccountServer::record("active", 3.1, 10);
                     s.accountServer.onMe(Reply{200, record});
                     SessionStore::install(&s.tokens);
                     if (signedIn)
                         s.tokens.save(QStringLiteral("session-0"));
                     s.account = std::make_unique<VelmoAccount>(signedIn);
                     s.account->server = AccountServer(s.accountServer.base());
                     VelmoAccount::useShared(s.account.get());
                     if (signedIn)
                         test::runTask(s.account->refresh());

                     auto* defaults = new UserDefaults(c.folder() + QStringLiteral("/defaults.json"), c.owner());
                     Parts p{s, c, defaults, new MainSelection(c.owner()), nullptr, nullptr};
                     p.list = new MeetingListModel(s.meetings->library.get(), p.selection, defaults, &s.meetings->clock,
                                                   c.owner());
                     p.footer = new SidebarFooterModel(p.selection, s.account.get(), c.owner());
                     p.footer->setDefaults(defaults);
                     p.footer->setLeftovers({OnboardingLeftover::of(OnboardingLeftover::Kind::mic),
                                             OnboardingLeftover::of(OnboardingLeftover::Kind::connectNotion),
                                             OnboardingLeftover::of(OnboardingLeftover::Kind::callAudio)});
                     if (then)
                         then(p);
                     c.properties().insert(QStringLiteral("list"), QVariant::fromValue(p.list));
                     c.properties().insert(QStringLiteral("selection"), QVariant::fromValue(p.selection));
                     c.properties().insert(QStringLiteral("footer"), QVariant::fromValue(p.footer));
                 }};
}

// The engine's index as a keeper reads it.
void withIndex(Parts& p, const std::string& json, bool notion = false) {
    p.stage.engine = std::make_unique<ConnectorViewsFixture>();
    if (notion)
        p.stage.engine->saveNotion();
    p.stage.engine->applyIndex(json);
    p.footer->setKeeper(p.stage.engine->keeper());
}

std::string content(char seed, int size) {
    std::string s(static_cast<size_t>(size), '\0');
    for (int i = 0; i < size; ++i)
        s[static_cast<size_t>(i)] = static_cast<char>(seed + (i * 7) % 51);
    return s;
}

QString digest(const std::string& s) {
    return QString::fromLatin1(QCryptographicHash::hash(QByteArray::fromStdString(s), QCryptographicHash::Sha256).toHex());
}

const SceneRegistrar sync(sidebar("footer-sync", true, [](Parts& p) {
    withIndex(p,
              R"({"chunks":120,"repo":"acme/app","refresh":{"state":"running","step":"repo","progress":{"done":42,"total":100}}})",
              true);
}));

const SceneRegistrar github(sidebar("footer-github", true, [](Parts& p) {
    withIndex(p, R"({"chunks":120,"repo":"acme/app","refresh":{"state":"failed","errorKind":"key"}})");
}));

const SceneRegistrar voiceFailed(sidebar("footer-voice-failed", true, [](Parts& p) {
    // The search pack is on disk; the voice pack's host answers 404.
    Stage& s = p.stage;
    s.modelHost = std::make_unique<test::FakeHttpServer>();
    const QString root = p.context.folder() + QStringLiteral("/models");
    const std::string search = content('k', 5000), voice = content('a', 3000);
    QDir().mkpath(root + QStringLiteral("/search"));
    QFile file(root + QStringLiteral("/search/model.onnx"));
    if (file.open(QIODevice::WriteOnly))
        file.write(search.data(), qint64(search.size()));
    file.close();
    s.modelHost->on("GET", "/voice/model.onnx", Reply{404, "missing"});
    const QList<ModelPack> packs{
        ModelPack{"voice", s.modelHost->url("/voice/"), root + QStringLiteral("/voice"), {{"model.onnx", 3000, digest(voice)}}},
        ModelPack{"search", s.modelHost->url("/search/"), root + QStringLiteral("/search"), {{"model.onnx", 5000, digest(search)}}}};
    auto* monitor = new QuietNetworkMonitor(p.context.owner());
    auto* download = new ModelDownload(packs, ModelDownloadServices{nullptr, monitor, nullptr, nullptr}, p.context.owner());
    download->start(true);
    test::waitUntil([download] { return download->state().kind == ModelDownload::State::Kind::failed; }, 10000);
    p.footer->setDownload(download);
}));

const SceneRegistrar updateReady(sidebar("footer-update-ready", true, [](Parts& p) {
    // The feed offers 1.3; its download has finished and waits for a restart.
    Stage& s = p.stage;
    s.feed = std::make_unique<test::FakeHttpServer>();
    s.feed->on("GET", "/feed.json",
               Reply{200, R"({"versions":[{"version":"1.3","page":"https://velmo.ai/download","notes":"https://velmo.ai/notes/1.3"}]})"});
    auto* update = new AppUpdate(p.context.owner());
    UpdateController::Options options;
    options.installedVersion = QStringLiteral("1.2");
    options.openPage = [](const QUrl&) {};
    options.defaults = p.defaults;
    options.clock = &p.stage.meetings->clock;
    options.firstCheckMs = 1000;
    update->start([] { return false; }, s.feed->url("/feed.json"), options);
    // The scheduled check finds 1.3 on the feed; its download then completes.
    p.stage.meetings->clock.advance(1000);
    test::waitUntil([update] { return update->state().kind() != UpdateState::Kind::none; }, 5000);
    update->didDownloadUpdate(UpdateItem{QStringLiteral("1.3"), QUrl(QStringLiteral("https://velmo.ai/download")),
                                         QUrl(QStringLiteral("https://velmo.ai/notes/1.3")), QUrl()},
                              [] {});
    p.context.properties().insert(QStringLiteral("update"), QVariant::fromValue<QObject*>(update));
}));

const SceneRegistrar leftoversOpen(sidebar(
    "footer-leftovers-open", true, [](Parts& p) { p.footer->setShowLeftovers(true); }, 380));

const SceneRegistrar signedOut(sidebar("footer-signed-out", false, {}));

// A desktop without a tray: the footer says where Velmo lives and how it ends.
const SceneRegistrar noTray(sidebar("footer-no-tray", true, [](Parts& p) { p.footer->setHasTray(false); }));
// No tray and the island hidden when no meeting runs: the note tells the way back, even
// after it was closed once, and keeps no close button.
const SceneRegistrar noTrayIslandHidden(sidebar("footer-no-tray-island-hidden", true, [](Parts& p) {
    p.defaults->set(SidebarFooterModel::noTrayKey, true);
    p.defaults->set(Preferences::islandAlways, false);
    p.footer->setHasTray(false);
}));
// A build without an account server and no AI key: the key's task leads the list.
const SceneRegistrar keyTask(sidebar("footer-key-task-open", false, [](Parts& p) {
    p.stage.account->server = AccountServer(QUrl());
    p.footer->setLeftovers({OnboardingLeftover::of(OnboardingLeftover::Kind::aiKey),
                            OnboardingLeftover::of(OnboardingLeftover::Kind::mic),
                            OnboardingLeftover::of(OnboardingLeftover::Kind::callAudio)});
    p.footer->setShowLeftovers(true);
}, 380));

// The key stored but refused by the AI service: the key's task stays and says so.
const SceneRegistrar keyRefusedTask(sidebar("footer-key-refused-open", false, [](Parts& p) {
    p.stage.account->server = AccountServer(QUrl());
    p.footer->setLeftovers({OnboardingLeftover::aiKey(true), OnboardingLeftover::of(OnboardingLeftover::Kind::mic),
                            OnboardingLeftover::of(OnboardingLeftover::Kind::callAudio)});
    p.footer->setShowLeftovers(true);
}, 380));

// The AI service's address cannot carry a key: the task names the address and what to
// change, and asks for no key.
const SceneRegistrar addressTask(sidebar("footer-key-address-open", false, [](Parts& p) {
    p.stage.account->server = AccountServer(QUrl());
    qputenv("VELMO_OPENROUTER_DIRECT_URL", "http://nas.local:8080/v1");
    Endpoints::reload();
    p.footer->setLeftovers({OnboardingLeftover::aiKey(false, true), OnboardingLeftover::of(OnboardingLeftover::Kind::mic)});
    p.footer->setShowLeftovers(true);
}, 380));

// The key's credit is spent: the task names the credit.
const SceneRegistrar creditTask(sidebar("footer-key-credit-open", false, [](Parts& p) {
    p.stage.account->server = AccountServer(QUrl());
    p.footer->setLeftovers({OnboardingLeftover::aiKey(false, false, true),
                            OnboardingLeftover::of(OnboardingLeftover::Kind::mic)});
    p.footer->setShowLeftovers(true);
}, 380));

// Every footer row at the largest text size in the smallest window: the footer scrolls
// and the list keeps three rows.
const SceneRegistrar crowded(sidebar(
    "footer-crowded", false,
    [](Parts& p) {
        p.defaults->set(TextScale::key, 1.6);
        TextScale::create(nullptr, nullptr)->follow(p.defaults);
        p.footer->setHasTray(false);
        p.footer->setUpdateState(QStringLiteral("available"));
        p.footer->setUpdateVersion(QStringLiteral("1.3"));
    },
    280, 480));

}  // namespace sidebar_scenes
}  // namespace
}  // namespace velmo::gallery
