// ctest-labels: dbus
// A launch while the session's keyring takes every call and answers none (its daemon
// stopped, still starting, or held by a prompt no one sees: each read waits for the bus's
// 25 s time-out). The launch goes on without the secrets: its main loop turns while the
// reads wait (the few seconds' notice comes from main-thread timers), the key's state says
// the keyring does not answer instead of asking for a key, and a quit ends without waiting
// for any read.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "support/AppLaunch.h"
#include "support/SilentSecrets.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

class LaunchWithSilentKeyringTest : public QObject {
    Q_OBJECT

private slots:
    void theLaunchAndItsQuitWaitOnNoRead() {
        test::SilentSecrets secrets;
        if (!secrets.start())
            QSKIP("no dbus-daemon to run a private bus");
        QTemporaryDir home;
        QProcessEnvironment env = test::AppLaunch::environment(home.path());
        env.insert("DBUS_SESSION_BUS_ADDRESS", secrets.address());
        env.insert("HOME", home.path());
        env.insert("VELMO_ENGINE_BIN", home.filePath("no-engine"));
        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QStringLiteral(VELMO_BIN_DIR "/velmo"), {"--no-source"});
        QVERIFY(app.waitForStarted(5000));
        const auto log = [&] { return test::AppLaunch::log(home.path()); };

        // Both the session's read and the AI key's read are said to wait on the keyring, by
        // timers of the main loop while the keyring still holds them.
        QVERIFY2(test::waitUntil([&] {
                     const QString l = log();
                     return l.contains("launch finished") &&
                            l.contains("keyring: no answer in 3 s; the session is read when it answers") &&
                            l.contains("keyring: no answer in 3 s; the AI key is read when it answers");
                 }),
                 qPrintable(log()));
        QVERIFY(secrets.calls() > 0);
        QVERIFY(!log().contains("keyring: answered"));

        const int asked = secrets.calls();
        QVERIFY2(test::AppLaunch::ends(app), qPrintable(log().right(1500)));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        QVERIFY2(log().trimmed().endsWith("exit 0"), qPrintable(log().right(400)));
        // Ended while the reads it had begun were unanswered: none came after them.
        QCOMPARE(secrets.calls(), asked);
    }
};

VELMO_TEST_CLASS(LaunchWithSilentKeyringTest)
#include "LaunchWithSilentKeyringTest.moc"
