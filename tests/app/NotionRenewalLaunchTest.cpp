// ctest-labels: dbus, keyring, notion-keychain
// The application renews a kept Notion connection when the engine reports Notion refused
// its token: the real engine program reads a local stand-in of Notion's API that refuses
// the old token, and the authorisation relay is a local stand-in too.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "account/KeychainTokenStore.h"
#include "connectors/notion/NotionStore.h"
#include "support/AppLaunch.h"
#include "support/FakeHttpServer.h"
#include "support/FakeRelay.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

class NotionRenewalLaunchTest : public QObject {
    Q_OBJECT
private slots:
    void aRefusedTokenIsRenewedOnce() {
        if (!KeychainTokenStore::serviceAvailable())
            QSKIP("no Secret Service answers in this session");
        const QString app = QStringLiteral(VELMO_BIN_DIR "/velmo");
        const QString engine = QStringLiteral(VELMO_BIN_DIR "/velmo-engine");
        QTemporaryDir tmp;
        const QString d = tmp.path();

        // Notion refuses the old token and has nothing for the new one.
        FakeHttpServer notion;
        notion.on("POST", "/v1/search", [](const FakeHttpServer::Request& r) {
            if (r.header("authorization") == "Bearer old")
                return FakeHttpServer::Reply{401, R"({"object":"error","status":401,"code":"unauthorized"})"};
            return FakeHttpServer::Reply{200, R"({"object":"list","results":[],"has_more":false})"};
        });
        FakeRelay relay;
        relay.server().on("POST", "/notion/refresh", FakeRelay::notionToken("new"));
        NotionStore::save(NotionConnection{"old", "refresh-secret-1", "Acme"});

        auto env = AppLaunch::environment(d);
        env.insert("VELMO_NOTION_API_URL", notion.url().toString());
        env.insert("VELMO_RELAY_URL", relay.url().toString());
        QProcess velmo;
        velmo.setProcessEnvironment(env);
        velmo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A flag makes it an instance of its own, beside any other Velmo of this session.
        velmo.start(app, {"--meetings-dir", d + "/meetings"});
        QVERIFY(velmo.waitForStarted(5000));

        const QString logPath = d + "/state/velmo/app.log";
        const auto logText = [&] {
            QFile log(logPath);
            return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
        };
        const bool renewed = waitUntil([&] { return logText().contains("notion token renewed"); }, 60000);
        // Give a second refusal report the time to arrive: it must not renew again.
        waitUntil([] { return false; }, 4000);
        ::kill(velmo.processId(), SIGTERM);
        velmo.waitForFinished(20000);
        QVERIFY2(renewed, qPrintable(logText()));
        QCOMPARE(relay.server().requests("POST", "/notion/refresh").size(), size_t(1));
        QCOMPARE(relay.server().requests("POST", "/notion/refresh")[0].body, std::string(R"({"refresh_token":"refresh-secret-1"})"));
        QCOMPARE(NotionStore::load(), std::optional(NotionConnection{"new", "refresh-secret-1", "Acme"}));
        QVERIFY(!logText().contains("refresh-secret-1") && !logText().contains("Bearer"));
        NotionStore::remove();
    }
};

VELMO_TEST_CLASS(NotionRenewalLaunchTest)
#include "NotionRenewalLaunchTest.moc"
