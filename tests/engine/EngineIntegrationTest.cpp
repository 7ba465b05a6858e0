#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "engine/link/EngineError.h"
#include "engine/link/EngineLaunch.h"
#include "engine/link/EngineProcess.h"
#include "engine/link/EngineTransportError.h"
#include "platform/Clock.h"
#include "platform/Endpoints.h"
#include "platform/Http.h"
#include "platform/Paths.h"
#include "support/FakeGitHub.h"
#include "support/FakeHttpServer.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::runTask;
using velmo::test::waitUntil;

// The real velmo-engine under EngineProcess, spoken to with EngineClient.
class EngineIntegrationTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<velmo::test::FakeHttpServer> relay;  // the AI proxy, never to be left for the internet

private slots:
    void initTestCase() {
        if (!QFileInfo(VELMO_BIN_DIR "/velmo-engine").isExecutable())
            QSKIP("velmo-engine is not built");
    }
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        relay = std::make_unique<velmo::test::FakeHttpServer>();
        qputenv("VELMO_ENGINE_BIN", VELMO_BIN_DIR "/velmo-engine");
        qputenv("VELMO_ROOT", dir->filePath("root").toUtf8());
        qputenv("VELMO_AI_PROXY_URL", relay->url().toString().toUtf8());
    }
    void cleanup() {
        Http::manager().clearConnectionCache();
        EngineClient::dropConnections();
        relay.reset();
        dir.reset();
    }

    // A quit right after a request: our kept-alive connection must not hold the engine's
    // stop, which has to end, logged, within the app's wait.
    void stopRightAfterARequestEndsWithinTheWait() {
        VirtualClock clock;
        auto engine = std::make_unique<EngineProcess>(&clock);
        engine->start();
        QVERIFY(waitUntil([&] { return engine->isReady() || engine->state().isFailed(); }, 30000));
        QVERIFY2(engine->isReady(), qPrintable(engine->state().message));
        runTask(engine->client()->indexState());

        engine->stop();
        engine.reset();  // the app's wait for its child
        const auto logText = [] {
            QFile f(EngineLaunch::logPath());
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };
        // Killed at the end of the wait, it would never log its own stop.
        QVERIFY2(waitUntil([&] { return logText().contains("engine stopped"); }, 30000), qPrintable(logText()));
    }

    void speaksToTheRealEngine() {
        VirtualClock clock;
        EngineProcess engine(&clock);
        QMap<QString, bool> pushed;
        engine.setPrepare([&pushed](EngineClient client) -> QCoro::Task<void> {
            auto push = client.setAIKeys({{AIKeys::Name::openrouter, std::nullopt}, {AIKeys::Name::brivana, std::nullopt}});
            pushed = co_await std::move(push);
        });
        engine.start();
        QVERIFY(waitUntil([&] { return engine.isReady() || engine.state().isFailed(); }, 30000));
        QVERIFY2(engine.isReady(), qPrintable(engine.state().message));
        QCOMPARE(pushed.keys(), (QStringList{"brivana", "openrouter"}));

        const EngineClient client = *engine.client();
        const IndexState index = runTask(client.indexState());
        QCOMPARE(index.chunks, 0);
        QVERIFY(!index.refresh.state.isEmpty());

        const EngineConfig config = runTask(client.config());
        QVERIFY(std::any_of(config.keys.begin(), config.keys.end(), [](const auto& k) { return k.name == "openrouter"; }));

        const QString session = runTask(client.newSession(false, true, {}, {}, 0));
        QVERIFY(!session.isEmpty());
        runTask(client.voices(session, {}));
        runTask(client.names(session, {}));

        const AskResponse asked = runTask(client.ask(QStringLiteral("배포는 어떻게 해요?"), {}, false));
        QVERIFY(asked.cards.isEmpty());
        QVERIFY(runTask(client.clearIndex()));

        // The engine's refusals arrive as EngineError with its kind.
        try {
            runTask(client.githubRepos());
            QFAIL("listed repositories without GitHub");
        } catch (const EngineError& e) {
            QVERIFY(e.status() != 200);
            QVERIFY(e.kind().has_value());
        }
        try {
            runTask(EngineClient(client.port(), QStringLiteral("wrong")).indexState());
            QFAIL("answered another launch's token");
        } catch (const EngineError& e) {
            QCOMPARE(e.status(), 401);
        }

        // Stopped, it goes away: calls fail in transport, and no restart follows.
        engine.stop();
        Http::manager().clearConnectionCache();
        EngineClient::dropConnections();
        QVERIFY(waitUntil(
            [&] {
                try {
                    runTask(client.indexState());
                    return false;
                } catch (const EngineTransportError&) {
                    return true;
                }
            },
            30000));
        QVERIFY(engine.isReady());  // stop leaves the state for a quitting app
    }

    // The engine reads every outside service where the app's merged bundle information
    // says it is: with only the user's bundle.json naming stand-ins (no address set for
    // the run), the repositories come from the named GitHub, the drives from the named
    // Google, the teams from the named Linear and the pages from the named Notion.
    void fetchesFromTheServicesTheBundleNames() {
        velmo::test::FakeGitHub github;
        github.setRepos({{QStringLiteral("acme/api")}});
        using velmo::test::FakeHttpServer;
        FakeHttpServer google, linear, notion;
        google.on("GET", "/drive/v3/drives", FakeHttpServer::Reply{200, R"({"drives":[{"id":"d1","name":"Finance"}]})"});
        google.on("GET", "/drive/v3/files", FakeHttpServer::Reply{200, R"({"files":[]})"});
        linear.on("POST", "/graphql",
                  FakeHttpServer::Reply{200, R"({"data":{"teams":{"nodes":[{"id":"t1","name":"Engineering"}]},)"
                                             R"("issues":{"nodes":[],"pageInfo":{"hasNextPage":false,"endCursor":null}}}})"});
        notion.on("POST", "/v1/search", FakeHttpServer::Reply{200, R"({"object":"list","results":[],"has_more":false})"});

        QDir().mkpath(Paths::configDir());
        QFile bundle(Paths::configDir() + "/bundle.json");
        QVERIFY(bundle.open(QIODevice::WriteOnly | QIODevice::Truncate));
        bundle.write(QJsonDocument(QJsonObject{{"endpoints", QJsonObject{{"github-api", github.url().toString()},
                                                                         {"google-api", google.url().toString()},
                                                                         {"linear-api", linear.url().toString()},
                                                                         {"notion-api", notion.url().toString()}}}})
                         .toJson());
        bundle.close();
        for (const QString& name : EngineLaunch::serviceAddressNames())
            qunsetenv(qPrintable(Endpoints::overrideVariable(name)));
        qunsetenv("VELMO_BUNDLE_INFO");
        Endpoints::reload();
        const auto cleanup = qScopeGuard([&] {
            bundle.remove();
            Endpoints::reload();
        });

        VirtualClock clock;
        EngineProcess engine(&clock);
        engine.start();
        QVERIFY(waitUntil([&] { return engine.isReady() || engine.state().isFailed(); }, 30000));
        QVERIFY2(engine.isReady(), qPrintable(engine.state().message));
        const EngineClient client = *engine.client();

        // A connection's first refresh reads its pages.
        QVERIFY(runTask(client.setNotion(QStringLiteral("ntn.token"), QStringLiteral("Acme"))));
        QVERIFY(waitUntil([&] { return !notion.requests("POST", "/v1/search").empty(); }, 30000));
        QCOMPARE(notion.requests("POST", "/v1/search").front().header("authorization"), std::string("Bearer ntn.token"));

        QVERIFY(runTask(client.setGitHub(QStringLiteral("token"), github.token)));
        const GitHubRepos repos = runTask(client.githubRepos());
        QCOMPARE(repos.repos.size(), 1);
        QCOMPARE(repos.repos.front().fullName, QStringLiteral("acme/api"));
        QVERIFY(!github.server().requests("GET", "/user/repos").empty());

        runTask(client.setGDrive(GDriveConnection{"ya29.drive", "", 0, QStringLiteral("mina@acme.com"), "p1", {}}));
        const QList<GDriveDrive> drives = runTask(client.gdriveDrives());
        QCOMPARE(drives.size(), 1);
        QCOMPARE(drives.front().name, QStringLiteral("Finance"));
        QCOMPARE(google.requests("GET", "/drive/v3/drives").front().header("authorization"), std::string("Bearer ya29.drive"));

        runTask(client.setLinear(LinearConnection{"lin.token", "", 0, QStringLiteral("Acme"), "w1", {}}));
        const QList<LinearTeam> teams = runTask(client.linearTeams());
        QCOMPARE(teams.size(), 1);
        QCOMPARE(teams.front().name, QStringLiteral("Engineering"));

        engine.stop();
    }
};

VELMO_TEST_CLASS(EngineIntegrationTest)
#include "EngineIntegrationTest.moc"
