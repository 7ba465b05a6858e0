// ctest-labels: dbus, keyring, linear-keychain
// The application renews a kept Linear connection that runs out within the hour, once,
// with the pending marker on disk while the request runs; one with two hours left is not
// renewed. Linear's API is a local stand-in; the real engine program runs beside.
#include <QFile>
#include <memory>
#include <vector>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <csignal>

#include "account/KeychainTokenStore.h"
#include "connectors/linear/LinearStore.h"
#include "support/AppLaunch.h"
#include "support/FakeHttpServer.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

class LinearRenewalLaunchTest : public QObject {
    Q_OBJECT
private slots:
    // The rows lie on either side of the one-hour limit: 59 minutes is just inside it, 120 is well
    // outside.
    void renewsWhenDue_data() {
        QTest::addColumn<int>("minutesLeft");
        QTest::addColumn<bool>("renews");
        QTest::newRow("59 minutes left") << 59 << true;
        QTest::newRow("two hours left") << 120 << false;
    }
    void renewsWhenDue() {
        QFETCH(int, minutesLeft);
        QFETCH(bool, renews);
        if (!KeychainTokenStore::serviceAvailable())
            QSKIP("no Secret Service answers in this session");
        QTemporaryDir tmp;
        const QString d = tmp.path();
        const QString marker = d + "/data/Velmo/linear-refresh.pending";
        std::atomic<bool> markerSeen{false};
        FakeHttpServer linear;
        linear.on("POST", "/oauth/token", [&](const FakeHttpServer::Request&) {
            // Looked up while the request is still unanswered, so it is true only if the
            // application wrote the marker before it asked. Looking after the reply would prove
            // nothing, as the marker is expected to be gone by then.
            markerSeen = QFile::exists(marker);
            return FakeHttpServer::Reply{200, R"({"access_token":"new-access","refresh_token":"new-refresh","expires_in":86400})"};
        });
        // The expiry is counted in seconds, hence the factor: 59 minutes left gives now + 3540,
        // and 120 gives now + 7200.
        const double expires = LinearConnection::secondsSinceReference(QDateTime::currentDateTimeUtc()) + minutesLeft * 60;
        // Saved before the application starts, because it must find this connection, with its old
        // tokens, during its launch.
        LinearStore::save(LinearConnection{"old-access", "old-refresh", expires, "Acme", "org1", {}});

        auto env = AppLaunch::environment(d);
        env.insert("VELMO_LINEAR_API_URL", linear.url().toString());
        env.insert("VELMO_LINEAR_URL", linear.url().toString());
        QProcess velmo;
        velmo.setProcessEnvironment(env);
        velmo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        velmo.start(QStringLiteral(VELMO_BIN_DIR "/velmo"), {"--meetings-dir", d + "/meetings"});
        QVERIFY(velmo.waitForStarted(5000));
        const auto logText = [&] { return AppLaunch::log(d); };
        // The renewal follows the credentials push once the engine is ready.
        QVERIFY(waitUntil([&] { return logText().contains("engine ready on port"); }, 60000));
        // The result is kept, not verified, since in the second row the wait is meant to run out:
        // five seconds without the line count as no renewal. The due row gets up to 30 seconds,
        // but goes on as soon as the line appears.
        const bool renewed = waitUntil([&] { return logText().contains("linear token renewed"); }, renews ? 30000 : 5000);
        ::kill(velmo.processId(), SIGTERM);
        velmo.waitForFinished(20000);
        // Read and removed before the comparisons: a failing QCOMPARE returns from the test at
        // once and would leave this connection in the store for the next one.
        const auto stored = LinearStore::load();
        LinearStore::remove();
        QCOMPARE(renewed, renews);
        QCOMPARE(linear.requests("POST", "/oauth/token").size(), size_t(renews ? 1 : 0));
        if (renews) {
            QVERIFY(markerSeen);
            QVERIFY(!QFile::exists(marker));
            QVERIFY(stored);
            QCOMPARE(stored->token, QString("new-access"));
            QCOMPARE(stored->refreshToken, QString("new-refresh"));
            // Refresh tokens are secrets, so neither the one sent nor the one received may show up
            // in the log, even after a successful renewal.
            QVERIFY(!logText().contains("new-refresh") && !logText().contains("old-refresh"));
        }
    }

    // Two processes of one user, both finding the connection due: one renews, the other
    // takes its copy from the secret store instead of asking Linear again.
    void twoProcessesRenewOnce() {
        if (!KeychainTokenStore::serviceAvailable())
            QSKIP("no Secret Service answers in this session");
        QTemporaryDir tmp;
        const QString d = tmp.path();
        FakeHttpServer linear;
        linear.on("POST", "/oauth/token", FakeHttpServer::Reply{
            200, R"({"access_token":"new-access","refresh_token":"new-refresh","expires_in":86400})", "application/json", {}, 500});
        // Thirty minutes is within the hour for both processes, so each has its own reason to
        // renew.
        const double expires = LinearConnection::secondsSinceReference(QDateTime::currentDateTimeUtc()) + 30 * 60;
        LinearStore::save(LinearConnection{"old-access", "old-refresh", expires, "Acme", "org1", {}});

        // A QProcess can be neither copied nor moved, so the vector holds pointers to them.
        std::vector<std::unique_ptr<QProcess>> apps;
        for (const QString& name : {QStringLiteral("one"), QStringLiteral("two")}) {
            auto env = AppLaunch::environment(d, name);  // one data folder: one lock and one marker
            env.insert("VELMO_LINEAR_API_URL", linear.url().toString());
            auto app = std::make_unique<QProcess>();
            app->setProcessEnvironment(env);
            app->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            app->start(QStringLiteral(VELMO_BIN_DIR "/velmo"), {"--meetings-dir", d + "/meetings-" + name});
            QVERIFY(app->waitForStarted(5000));
            apps.push_back(std::move(app));
        }
        const auto logOf = [&](const QString& name) { return AppLaunch::log(d, name); };
        const bool ready = waitUntil(
            [&] { return logOf("one").contains("engine ready on port") && logOf("two").contains("engine ready on port"); }, 60000);
        QVERIFY(waitUntil([&] { return logOf("one").contains("linear token renewed") || logOf("two").contains("linear token renewed"); },
                          30000));
        // The condition never holds, so this simply lets three seconds pass. It gives the process
        // that did not renew first the time to send a second request, which the count below would
        // then show.
        waitUntil([] { return false; }, 3000);
        for (auto& app : apps) {
            ::kill(app->processId(), SIGTERM);
            app->waitForFinished(20000);
        }
        const auto stored = LinearStore::load();
        LinearStore::remove();
        QVERIFY(ready);
        QCOMPARE(linear.requests("POST", "/oauth/token").size(), size_t(1));
        QVERIFY(stored);
        QCOMPARE(stored->refreshToken, QString("new-refresh"));
    }
};

VELMO_TEST_CLASS(LinearRenewalLaunchTest)
#include "LinearRenewalLaunchTest.moc"
