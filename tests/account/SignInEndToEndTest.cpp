// ctest-labels: keyring, serial
// A whole sign-in as the desktop runs it: the page opens in the "browser" (the opener
// seam), the browser's callback comes back through a second `velmo <address>` launch
// that hands it to this instance over D-Bus, and the token lands in the Secret Service.
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include "account/KeychainTokenStore.h"
#include "account/SessionStore.h"
#include "account/VelmoAccount.h"
#include "platform/Log.h"
#include "platform/PrivateBus.h"
#include "platform/SingleInstance.h"
#include "platform/UrlOpener.h"
#include "platform/UserDefaults.h"
#include "support/AppLaunch.h"
#include "support/FakeAccountServer.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::FakeAccountServer;
using Reply = velmo::test::FakeHttpServer::Reply;

namespace {

// What secret-tool finds for the session item; empty when nothing.
QString lookUp() {
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("lookup"), QStringLiteral("service"), SessionStore::service, QStringLiteral("account"),
                SessionStore::account});
    tool.waitForFinished(10000);
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

}  // namespace

class SignInEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!KeychainTokenStore::serviceAvailable())
            QSKIP("no Secret Service answers in this session");
        if (QStandardPaths::findExecutable(QStringLiteral("secret-tool")).isEmpty())
            QSKIP("secret-tool is not installed");
    }

    void signInThroughTheBrowserAndLoseTheSessionOnTheServer() {
        test::PrivateBus bus;
        if (!bus.start())
            QSKIP("no dbus-daemon to run a private bus");
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath("defaults.json"));
        FakeAccountServer fake;
        fake.onExchange(Reply{200, FakeAccountServer::exchangeReply("session-e2e", FakeAccountServer::record("active"))});
        ScopedRecordingUrlOpener opener;
        QStringList logged;
        const int observer = Log::addObserver([&](const QString& line) { logged << line; });

        // The session store is the Secret Service item itself.
        SessionStore::install(nullptr);
        SessionStore::store().remove();
        VelmoAccount account(true, &defaults);
        account.server = AccountServer(fake.base());
        QVERIFY(!account.signedIn());

        SingleInstance instance(bus.connect(QStringLiteral("first")));
        QCOMPARE(instance.claim({}), SingleInstance::Outcome::owner);
        connect(&instance, &SingleInstance::urlReceived, &account, [&](const QString& url) { account.handleCallback(QUrl(url)); });

        account.signIn(ASignInWith::google);
        QCOMPARE(opener->opened.size(), 1);
        const QUrl page = opener->opened.first();
        QCOMPARE(page.adjusted(QUrl::RemoveQuery), fake.base().resolved(QUrl("/auth/google/start")));
        const QString state = QUrlQuery(page).queryItemValue(QStringLiteral("state"));

        // The browser runs `velmo <callback>`, which hands the address over and ends.
        QProcess browser;
        QProcessEnvironment env = test::AppLaunch::environment(dir.path(), QStringLiteral("browser"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        // A browser's environment names no engine of Velmo's (a launch carrying settings the
        // running Velmo lacks says so and ends with 1).
        env.remove(QStringLiteral("VELMO_ENGINE_BIN"));
        env.remove(QStringLiteral("VELMO_ROOT"));
        browser.setProcessEnvironment(env);
        browser.start(QStringLiteral(VELMO_BIN_DIR "/velmo"), {"velmo://auth?state=" + state + "&code=one-time"});
        QVERIFY(test::waitUntil([&] { return browser.state() == QProcess::NotRunning; }, 30000));
        QCOMPARE(browser.exitCode(), 0);

        QVERIFY(test::waitUntil([&] { return account.signedIn() && !account.phase().isSigningIn(); }, 30000));
        QVERIFY(logged.contains("signed in with google (active)"));
        // Kept by the keyring's worker thread, off the main thread.
        QVERIFY(test::waitUntil([&] { return lookUp() == QString("session-e2e"); }));
        QCOMPARE(defaults.stringValue(VelmoAccount::providerKey), std::optional<QString>("google"));
        QCOMPARE(fake.http.requests("POST", "/auth/exchange").at(0).body, std::string("{\"code\":\"one-time\"}"));

        // A later launch finds the session, read off the main thread.
        VelmoAccount relaunched(true, &defaults);
        QVERIFY(test::waitUntil([&] { return relaunched.loaded(); }));
        QCOMPARE(relaunched.token(), std::optional<QString>("session-e2e"));
        QCOMPARE(relaunched.provider(), ASignInWith::google);

        // A 401 that is not the server's own (a filter's plain text, or nothing at all) ends
        // nothing: the session stays in the keyring, and what came is named with the host.
        for (const Reply& foreign : {Reply{401, "Forbidden by policy", "text/plain"}, Reply{401, "", "text/plain"}}) {
            fake.onMe(foreign);
            logged.clear();
            test::runTask(account.refresh());
            QVERIFY(account.signedIn());
            QVERIFY(!logged.contains("session ended on the server"));
            const QString what = foreign.body.empty() ? "nothing" : "plain text";
            QVERIFY2(logged.contains(QStringLiteral("account not refreshed: the service 127.0.0.1 answered what cannot be "
                                                    "read (401: %1)")
                                         .arg(what)),
                     qPrintable(logged.join('\n')));
            QCOMPARE(lookUp(), QString("session-e2e"));
            QCOMPARE(defaults.stringValue(VelmoAccount::providerKey), std::optional<QString>("google"));
        }

        // The server ends the session in its own words: token and provider go.
        fake.onMe(Reply{401, R"({"error":"session expired"})"});
        test::runTask(account.refresh());
        QVERIFY(logged.contains("session ended on the server"));
        QVERIFY(test::waitUntil([&] { return lookUp().isEmpty(); }));
        QVERIFY(!defaults.contains(VelmoAccount::providerKey));
        Log::removeObserver(observer);
        instance.release();
    }
};

VELMO_TEST_CLASS(SignInEndToEndTest)
#include "SignInEndToEndTest.moc"
