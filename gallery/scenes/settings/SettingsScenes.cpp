// The settings view on each pane and detail page in the states the panes have, over the
// real index keeper and engine process in front of the scripted engine (the connector
// views' fixture), with the settings written to a folder of the scene's own.
#include <QDir>
#include <memory>

#include "Scene.h"
#include "SceneContext.h"
#include "account/MemoryTokenStore.h"
#include "account/SessionStore.h"
#include "account/VelmoAccount.h"
#include "design/TextScale.h"
#include "engine/link/EngineProcess.h"
#include "platform/DesktopProxy.h"
#include "platform/Endpoints.h"
#include "platform/Preferences.h"
#include "settings/ConnectionsModel.h"
#include "settings/SettingsTypes.h"
#include "support/EngineConfigJson.h"
#include "support/FakeProxy.h"
#include "support/KeyCheckStage.h"
#include "support/SettingsFixture.h"
#include "support/TaskTestUtil.h"
#include "support/TlsStandIn.h"

namespace velmo::gallery {
namespace {
// Named apart from the other scene files: the build compiles them in batches.
namespace settings_scenes {

using test::SettingsFixture;
using Reply = test::FakeHttpServer::Reply;

const QUrl kScene(QStringLiteral("qrc:/gallery/scenes/settings/SettingsScene.qml"));
const QSize kSize(900, 660);

// A secret store whose every change fails, as without a Secret Service.
class FailingStore final : public TokenStore {
public:
    std::optional<QString> read() const override { return QStringLiteral("ghp_kept"); }
    void save(const QString&) override { throw std::runtime_error("no secret service"); }
    void remove() override { throw std::runtime_error("no secret service"); }
};

// The fixture, a signed-out account of its own, and GitHub connectable.
struct Stage {
    Stage() {
        SessionStore::install(&sessions);
        account = std::make_unique<VelmoAccount>(false);
        VelmoAccount::useShared(account.get());
        ConnectionsModel::useStore(fixture.store);
        ConnectionsModel::useClientId(QStringLiteral("Iv1a2b3c4d5e6f7g8h9i"));
        fixture.engine().on("GET", "/config", Reply{200, test::engineConfig("ok")});
    }
    ~Stage() {
        ConnectionsModel::useStore(nullptr);
        ConnectionsModel::useClientId(std::nullopt);
        VelmoAccount::useShared(nullptr);
        account.reset();
        SessionStore::install(nullptr);
    }
    MemoryTokenStore sessions;
    std::unique_ptr<VelmoAccount> account;
    SettingsFixture fixture;
};

using Drive = std::function<void(Stage&, SceneContext&)>;

Scene scene(const char* name, const char* pane, Drive drive = {}, const char* detail = "", const char* action = "",
            QSize size = kSize) {
    return Scene{QStringLiteral("settings/") + QString::fromLatin1(name), kScene, size,
                 [pane, drive, detail, action](SceneContext& c) {
                     registerSettingsTypes();
                     auto* s = c.keep(std::make_shared<Stage>());
                     if (drive)
                         drive(*s, c);
                     test::drainEvents();
                     c.properties().insert(QStringLiteral("context"), QVariant::fromValue(s->fixture.context.get()));
                     c.properties().insert(QStringLiteral("pane"), QString::fromLatin1(pane));
                     c.properties().insert(QStringLiteral("detail"), QString::fromLatin1(detail));
                     c.properties().insert(QStringLiteral("action"), QString::fromLatin1(action));
                 }};
}

// The index report of a connected GitHub repository, synced earlier today.
std::string githubIndex(const char* extra = "") {
    return std::string(R"({"chunks":1240,"refresh":{"state":"idle"},"built_at":")") +
           QDate::currentDate().toString(Qt::ISODate).toStdString() +
           R"(T09:30:00","bytes":52428800,"files":1234,"github_items":56,"repo":"acme/api-server","branch":"main",)"
           R"("github_login":"minji-kim","connected":true)" + extra + "}";
}

void connectGitHub(Stage& s, const char* extra = "") {
    s.fixture.store->save(QStringLiteral("ghp_token"));
    s.fixture.applyIndex(githubIndex(extra));
    test::runTask(s.fixture.keeper()->pushCredentials());
}

// The shown page reads the running sync set above on its own: the picture waits for it.
void waitForSync(Stage& s, SceneContext& c) {
    c.readyWhen([keeper = s.fixture.keeper()] { return keeper->syncing(); });
}

// A context whose engine process never starts (starting) or cannot start (failed).
void ownEngine(Stage& s, SceneContext& c, bool fails) {
    if (fails)
        qputenv("VELMO_ENGINE_BIN", QDir(c.folder()).filePath(QStringLiteral("missing-engine")).toUtf8());
    auto* engine = new EngineProcess(&s.fixture.clock(), c.owner());
    engine->setKeepsLog(false);
    if (fails)
        engine->start();
    s.fixture.context = std::make_unique<SettingsContext>(nullptr, nullptr, nullptr, s.fixture.keeper(), engine,
                                                          SettingsActions{});
    s.fixture.context->setDefaults(s.fixture.defaults.get());
}

// The AI service named at plain http on the local network (the scene's own process): the
// key stored, the engine calling it "ok", the check refusing the address.
void lanService(SceneContext& c) {
    const QUrl lan(QStringLiteral("http://nas.local:8080/v1"));
    qputenv("VELMO_OPENROUTER_DIRECT_URL", lan.toString().toUtf8());
    Endpoints::reload();
    c.keep(std::make_shared<test::KeyCheckStage>(200, QStringLiteral("sk-lan"), lan));
}

// The largest text size, as the user's stored choice.
void largestText(Stage& s) {
    s.fixture.defaults->set(TextScale::key, 1.6);
    TextScale::create(nullptr, nullptr)->follow(s.fixture.defaults.get());
}

const SceneRegistrar scenes[] = {
    SceneRegistrar(scene("account", "account",
                         [](Stage& s, SceneContext&) {
                             s.fixture.engine().on("GET", "/config", Reply{200, test::engineConfig("missing")});
                         })),
    // Without an account server the AI section names the key the service refused.
    SceneRegistrar(scene("account-key-refused", "account",
                         [](Stage& s, SceneContext&) {
                             s.fixture.engine().on("GET", "/config", Reply{200, test::engineConfig("refused")});
                         })),
    // The command that stores the key, at the largest text size: it wraps between its words.
    SceneRegistrar(scene("account-key-command-160", "account",
                         [](Stage& s, SceneContext&) {
                             largestText(s);
                             s.fixture.engine().on("GET", "/config", Reply{200, test::engineConfig("missing")});
                         })),
    // A small window (560 × 480) at the largest text size: the account pane's header
    // wrapped beside the avatar, a row's button below its text where beside it the text
    // would be squeezed.
    SceneRegistrar(scene(
        "account-small-window-160", "account",
        [](Stage& s, SceneContext&) {
            largestText(s);
            s.fixture.engine().on("GET", "/config", Reply{200, test::engineConfig("missing")});
        },
        "", "", QSize(560, 480))),
    SceneRegistrar(scene("connections-no-source", "connections",
                         [](Stage& s, SceneContext&) {
                             s.fixture.applyIndex(R"({"chunks":0,"refresh":{"state":"idle"}})");
                         })),
    SceneRegistrar(scene("connections-syncing", "connections",
                         [](Stage& s, SceneContext& c) {
                             s.fixture.saveNotion();
                             s.fixture.setIndex(R"({"chunks":0,"refresh":{"state":"running","step":"notion",)"
                                                R"("progress":{"done":2,"total":5}}})");
                             waitForSync(s, c);
                         })),
    SceneRegistrar(scene("connections-github", "connections", [](Stage& s, SceneContext&) { connectGitHub(s); })),
    // A 38-character login at the largest text size: cut inside the card, the "…" menu in it.
    SceneRegistrar(scene("connections-github-long-login-160", "connections",
                         [](Stage& s, SceneContext&) {
                             largestText(s);
                             s.fixture.store->save(QStringLiteral("ghp_token"));
                             std::string index = githubIndex();
                             const std::string from = "minji-kim";
                             index.replace(index.find(from), from.size(), "platform-infrastructure-automation-bot");
                             s.fixture.applyIndex(index);
                             test::runTask(s.fixture.keeper()->pushCredentials());
                         })),
    // The same pane in a small window (560 × 480) with Notion connected: "지금 동기화" below
    // the status lines, each card's buttons below its lines, "Google Drive" inside its card.
    SceneRegistrar(scene(
        "connections-small-window-160", "connections",
        [](Stage& s, SceneContext&) {
            largestText(s);
            s.fixture.saveNotion();
            connectGitHub(s);
        },
        "", "", QSize(560, 480))),
    // GitHub connected, no repository chosen yet, the engine up: the card asks for one.
    SceneRegistrar(scene("connections-github-no-repo", "connections",
                         [](Stage& s, SceneContext&) {
                             s.fixture.store->save(QStringLiteral("ghp_token"));
                             s.fixture.applyIndex(R"({"chunks":0,"refresh":{"state":"idle"},)"
                                                  R"("github_login":"minji-kim","connected":true})");
                             test::runTask(s.fixture.keeper()->pushCredentials());
                         })),
    SceneRegistrar(scene("connections-github-lost", "connections",
                         [](Stage& s, SceneContext&) { connectGitHub(s, R"(,"github_lost":true)"); })),
    SceneRegistrar(scene("connections-cleared", "connections",
                         [](Stage& s, SceneContext&) { connectGitHub(s, R"(,"cleared":true,"bytes":null)"); })),
    // The last sync finished without GitHub (its token refused): the detail says so.
    SceneRegistrar(scene("connections-partial", "connections",
                         [](Stage& s, SceneContext&) {
                             s.fixture.store->save(QStringLiteral("ghp_token"));
                             std::string index = githubIndex();
                             const std::string idle = R"({"state":"idle"})";
                             index.replace(index.find(idle), idle.size(), R"({"state":"done","warnings":["repo","github"]})");
                             s.fixture.applyIndex(index);
                             test::runTask(s.fixture.keeper()->pushCredentials());
                         })),
    SceneRegistrar(scene("connections-problem-key", "connections",
                         [](Stage& s, SceneContext&) {
                             connectGitHub(s);
                             s.fixture.setIndex(R"({"chunks":1240,"refresh":{"state":"failed","error_kind":"key"},)"
                                                R"("bytes":52428800,"files":1234,"repo":"acme/api-server"})");
                         })),
    SceneRegistrar(scene(
        "connections-disconnect-failed", "connections",
        [](Stage& s, SceneContext&) {
            connectGitHub(s);
            ConnectionsModel::useStore(std::make_shared<FailingStore>());
            // The engine stops GitHub all the same.
            s.fixture.engine().on("POST", "/github/credentials", Reply{200, R"({"connected":false})"});
        },
        "", "disconnect")),
    SceneRegistrar(scene(
        "connections-disconnect-confirm", "connections", [](Stage& s, SceneContext&) { connectGitHub(s); }, "",
        "disconnect-confirm")),
    SceneRegistrar(scene(
        "connections-disconnect-confirm-gh", "connections",
        [](Stage& s, SceneContext&) {
            s.fixture.context->defaults().set(Preferences::devGithubLogin, QStringLiteral("gh"));
            connectGitHub(s);
        },
        "", "disconnect-confirm")),
    SceneRegistrar(scene(
        "connections-rebuild-confirm", "connections", [](Stage& s, SceneContext&) { connectGitHub(s); }, "",
        "rebuild-confirm")),
    SceneRegistrar(scene("connections-no-client-id", "connections",
                         [](Stage& s, SceneContext&) {
                             s.fixture.saveNotion();
                             s.fixture.applyIndex(R"({"chunks":10,"refresh":{"state":"idle"},"bytes":3145728})");
                             ConnectionsModel::useClientId(QString());
                         })),
    SceneRegistrar(scene(
        "clear-search-data-ready", "connections",
        [](Stage& s, SceneContext&) { connectGitHub(s); }, "clearSearchData")),
    SceneRegistrar(scene(
        "clear-search-data-refused", "connections",
        [](Stage& s, SceneContext&) {
            connectGitHub(s);
            s.fixture.engine().on("POST", "/index/clear", Reply{409, R"({"error":"busy"})"});
        },
        "clearSearchData", "clear")),
    SceneRegistrar(scene(
        "clear-search-data-blocked", "connections",
        [](Stage& s, SceneContext& c) {
            connectGitHub(s);
            s.fixture.setIndex(R"({"chunks":1240,"refresh":{"state":"running","step":"repo"},"bytes":52428800})");
            waitForSync(s, c);
        },
        "clearSearchData")),
    SceneRegistrar(scene("ai-ok", "ai")),
    SceneRegistrar(scene("ai-starting", "ai", [](Stage& s, SceneContext& c) { ownEngine(s, c, false); })),
    SceneRegistrar(scene("ai-failed", "ai", [](Stage& s, SceneContext& c) { ownEngine(s, c, true); })),
    SceneRegistrar(scene("ai-key-missing", "ai",
                         [](Stage& s, SceneContext&) {
                             s.fixture.engine().on("GET", "/config", Reply{200, test::engineConfig("missing")});
                         })),
    // The keyring took the read of the key and has not answered: no key is asked for.
    SceneRegistrar(scene("ai-keyring-silent", "ai",
                         [](Stage& s, SceneContext&) {
                             s.fixture.engine().on("GET", "/config", Reply{200, test::engineConfig("keyring")});
                         })),
    SceneRegistrar(scene("account-keyring-silent", "account",
                         [](Stage& s, SceneContext&) {
                             s.fixture.engine().on("GET", "/config", Reply{200, test::engineConfig("keyring")});
                         })),
    // The engine calls the stored key "ok" (it has not used it yet); the AI service refused it.
    SceneRegistrar(scene("ai-key-refused-by-service", "ai",
                         [](Stage&, SceneContext& c) { c.keep(std::make_shared<test::KeyCheckStage>(401)); })),
    SceneRegistrar(scene("account-key-refused-by-service", "account",
                         [](Stage&, SceneContext& c) { c.keep(std::make_shared<test::KeyCheckStage>(401)); })),
    // The AI service wants payment for requests with the stored key (402).
    SceneRegistrar(scene("ai-key-credit-spent", "ai",
                         [](Stage&, SceneContext& c) { c.keep(std::make_shared<test::KeyCheckStage>(402)); })),
    SceneRegistrar(scene("account-key-credit-spent", "account",
                         [](Stage&, SceneContext& c) { c.keep(std::make_shared<test::KeyCheckStage>(402)); })),
    // The AI service named at plain http on the local network: the address is named, and why.
    SceneRegistrar(scene("ai-address-refused", "ai", [](Stage&, SceneContext& c) { lanService(c); })),
    SceneRegistrar(scene("account-address-refused", "account", [](Stage&, SceneContext& c) { lanService(c); })),
    // Proxies Velmo cannot use (the scene's own process): one of a kind it does not take,
    // one that carries no request with a body; named without the password.
    SceneRegistrar(scene("ai-proxy-unusable", "ai",
                         [](Stage&, SceneContext&) {
                             qputenv("http_proxy", "ftp://proxy.example.org:21");
                             qputenv("https_proxy", "socks4://kim:secret@proxy.example.org:1080");
                         })),
    // The same proxies, said where the key's state shows (the account page the tray opens).
    SceneRegistrar(scene("account-proxy-unusable", "account",
                         [](Stage&, SceneContext&) {
                             qputenv("http_proxy", "ftp://proxy.example.org:21");
                             qputenv("https_proxy", "socks4://kim:secret@proxy.example.org:1080");
                         })),
    // The desktop's proxy settings that Velmo cannot follow (GNOME's, without libproxy's
    // plug-in that reads them; the scene's own process): named in words, with the package,
    // where the key's state shows and in the proxy row.
    SceneRegistrar(scene("account-proxy-desktop", "account",
                         [](Stage&, SceneContext& c) {
                             DesktopProxy::standIn([](const QUrl&) { return QStringLiteral("GNOME's proxy settings"); });
                             c.keep(std::make_shared<test::KeyCheckStage>(
                                 200, QStringLiteral("sk-or-v1-typo"), QUrl(QStringLiteral("https://ai.example.test/api/v1"))));
                         })),
    // What kept the AI service from answering about the stored key: a proxy that asks for a
    // password, a certificate nobody trusts (the scene's own process).
    SceneRegistrar(scene("account-key-proxy-password", "account",
                         [](Stage&, SceneContext& c) {
                             auto* proxy = c.keep(std::make_shared<test::FakeProxy>(true));
                             qputenv("https_proxy", "http://kim:secret@127.0.0.1:" + QByteArray::number(proxy->port()));
                             c.keep(std::make_shared<test::KeyCheckStage>(
                                 200, QStringLiteral("sk-or-v1-typo"), QUrl(QStringLiteral("https://ai.example.test/api/v1"))));
                         })),
    // A company proxy that forbids the service's host by a rule (403 to the tunnel).
    SceneRegistrar(scene("account-key-proxy-denied", "account",
                         [](Stage&, SceneContext& c) {
                             auto* proxy = c.keep(std::make_shared<test::FakeProxy>());
                             proxy->setTunnelAnswer(403);
                             qputenv("https_proxy", "http://127.0.0.1:" + QByteArray::number(proxy->port()));
                             c.keep(std::make_shared<test::KeyCheckStage>(
                                 200, QStringLiteral("sk-or-v1-typo"), QUrl(QStringLiteral("https://ai.example.test/api/v1"))));
                         })),
    SceneRegistrar(scene("account-key-certificate", "account",
                         [](Stage&, SceneContext& c) {
                             auto* tls = c.keep(std::make_shared<test::TlsStandIn>());
                             c.keep(std::make_shared<test::KeyCheckStage>(
                                 200, QStringLiteral("sk-or-v1-typo"), QUrl(QString::fromStdString(tls->url()) + "/api/v1")));
                         })),
    SceneRegistrar(scene("developer-waiting", "developer", [](Stage& s, SceneContext& c) { ownEngine(s, c, false); })),
    SceneRegistrar(scene("developer-config", "developer",
                         [](Stage& s, SceneContext&) {
                             s.fixture.engine().on("GET", "/config",
                                                   Reply{200, test::engineConfig("refused", false)});
                             s.fixture.applyIndex(R"({"chunks":10,"refresh":{"state":"idle"},"symbols_missing":12})");
                             s.fixture.defaults->set("dev.answerModel", "gpt-4.1");
                             s.fixture.defaults->set("morlundRoot", "/home/minji/src/velmo");
                         })),
    SceneRegistrar(scene("developer-bad-threshold", "developer",
                         [](Stage& s, SceneContext&) { s.fixture.defaults->set("dev.gateThreshold", "0.5x"); })),
    SceneRegistrar(scene("developer-blocked", "developer",
                         [](Stage& s, SceneContext&) {
                             s.fixture.defaults->set("dev.gateThreshold", "abc");
                             s.fixture.saveNotion();
                             s.fixture.applyIndex(R"({"chunks":0,"refresh":{"state":"running","step":"notion"}})");
                         },
                         "", "end")),
    SceneRegistrar(scene(
        "developer-slack-saved", "developer",
        [](Stage&, SceneContext& c) {
            // The token file goes into the scene's own home folder.
            qputenv("HOME", c.folder().toUtf8());
        },
        "", "slack")),
};

}  // namespace settings_scenes
}  // namespace
}  // namespace velmo::gallery
