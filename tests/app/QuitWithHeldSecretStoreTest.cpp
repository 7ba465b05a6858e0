// ctest-labels: dbus
// A quit while the stored connections are still being read from a Secret Service that
// takes every call and answers none (a keyring daemon that hangs, or is still starting on
// a loaded machine: each read waits for the bus's 25 s time-out). The application ends
// without waiting on the read: the service has seen no further call by then.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>

#include "platform/PrivateBus.h"
#include "support/AppLaunch.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

// Owns every path of the Secret Service's name and answers nothing.
class SilentSecrets : public QDBusVirtualObject {
public:
    std::atomic<int> calls{0};
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override {
        ++calls;
        return true;
    }
};

}  // namespace

class QuitWithHeldSecretStoreTest : public QObject {
    Q_OBJECT

private slots:
    void aQuitWaitsOnNoReadOfTheSecretStore() {
        test::PrivateBus bus;
        if (!bus.start())
            QSKIP("no dbus-daemon to run a private bus");
        SilentSecrets secrets;
        {
            QDBusConnection c = QDBusConnection::connectToBus(bus.address(), QStringLiteral("silent-secrets"));
            QVERIFY(c.isConnected());
            QVERIFY(c.registerService(QStringLiteral("org.freedesktop.secrets")));
            QVERIFY(c.registerVirtualObject(QStringLiteral("/"), &secrets, QDBusConnection::SubPath));
        }
        QTemporaryDir home;
        QProcessEnvironment env = test::AppLaunch::environment(home.path());
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        env.insert("HOME", home.path());
        env.insert("VELMO_ENGINE_BIN", home.filePath("no-engine"));
        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QStringLiteral(VELMO_BIN_DIR "/velmo"), {"--no-source"});
        QVERIFY(app.waitForStarted(5000));
        const auto log = [&] { return test::AppLaunch::log(home.path()); };
        // The launch itself waits on reads of its own (up to the time-out each) first.
        QVERIFY2(test::waitUntil([&] { return log().contains("launch finished") && secrets.calls > 0; }, 180000),
                 qPrintable(log()));

        const int asked = secrets.calls;
        QVERIFY2(test::AppLaunch::ends(app), qPrintable(log().right(1500)));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        QVERIFY2(log().trimmed().endsWith("exit 0"), qPrintable(log().right(400)));
        // Ended while the read it had begun was still unanswered: no read came after it.
        QCOMPARE(int(secrets.calls), asked);
        QDBusConnection::disconnectFromBus(QStringLiteral("silent-secrets"));
    }
};

VELMO_TEST_CLASS(QuitWithHeldSecretStoreTest)
#include "QuitWithHeldSecretStoreTest.moc"
