// ctest-labels: x11, dbus
// The built application on a desktop with no tray at all (a window manager without a
// system tray, a session bus without a StatusNotifierWatcher): it says so in its log,
// its main window carries the application's icon and its plain title, and Ctrl+Q in that
// window runs the orderly quit to the end.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "platform/PrivateBus.h"
#include "support/AppLaunch.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

class WithoutTrayProcessTest : public QObject {
    Q_OBJECT
    const QString binary = QStringLiteral(VELMO_BIN_DIR "/velmo");
    QByteArray display;
    std::unique_ptr<test::PrivateBus> bus;
    std::unique_ptr<QTemporaryDir> home;

    QProcessEnvironment environment() const {
        QProcessEnvironment env = test::AppLaunch::environment(home->path());
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", QString::fromLatin1(display));
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus->address());
        env.insert("HOME", home->path());
        env.insert("VELMO_ENGINE_BIN", home->filePath("no-engine"));
        return env;
    }
    QString log() const { return test::AppLaunch::log(home->path()); }
    bool waitForLog(const QString& text) {
        return test::waitUntil([&] { return log().contains(text); }, 30000);
    }
    QString run(const QString& program, const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromLatin1(display));
        p.setProcessEnvironment(env);
        p.start(program, args);
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // The visible top-level windows titled exactly "Velmo".
    QStringList windows() { return run("xdotool", {"search", "--onlyvisible", "--name", "^Velmo$"}).split('\n', Qt::SkipEmptyParts); }

private slots:
    void init() {
        display = qgetenv("VELMO_TEST_DISPLAY");
        if (display.isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty() ||
            QStandardPaths::findExecutable("xprop").isEmpty())
            QSKIP("needs the test session's X server, xdotool and xprop");
        bus = std::make_unique<test::PrivateBus>();
        if (!bus->start())
            QSKIP("no dbus-daemon to run a private bus");
        home = std::make_unique<QTemporaryDir>();
        test::AppLaunch::startKeyring(bus->address(), home->path());
    }
    void cleanup() {
        bus.reset();
        home.reset();
    }

    void ctrlQInTheMainWindowQuits() {
        if (run("xprop", {"-root", "_NET_SYSTEM_TRAY_S0"}).contains("window id"))
            QSKIP("this display has a system tray");
        // No island: the main window is the one window named Velmo.
        QVERIFY(QDir().mkpath(home->filePath("config/velmo")));
        QFile defaults(home->filePath("config/velmo/defaults.json"));
        QVERIFY(defaults.open(QIODevice::WriteOnly));
        defaults.write("{\"islandAlways\": false}");
        defaults.close();

        QProcess app;
        app.setProcessEnvironment(environment());
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(binary, {"--meetings-dir", home->filePath("meetings"), "--no-source"});
        QVERIFY(app.waitForStarted(5000));
        QVERIFY2(waitForLog("launch finished"), qPrintable(log()));
        QVERIFY2(log().contains("status item: no tray on this desktop"), qPrintable(log()));

        QVERIFY(waitForLog("hotkey 17/6400 registered"));
        run("xdotool", {"key", "ctrl+alt+super+t"});
        QVERIFY2(test::waitUntil([&] { return windows().size() == 1; }, 30000), qPrintable(log().right(1500)));
        const QString id = windows().first();
        // The window manager reads the application's icon from the window.
        QVERIFY(run("xprop", {"-id", id, "_NET_WM_ICON"}).startsWith("_NET_WM_ICON(CARDINAL) = "));

        run("xdotool", {"windowactivate", "--sync", id});
        run("xdotool", {"key", "ctrl+q"});
        QVERIFY2(app.waitForFinished(60000), qPrintable(log().right(1500)));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        QVERIFY2(log().contains("quit: done"), qPrintable(log().right(1500)));
    }
};

VELMO_TEST_CLASS(WithoutTrayProcessTest)
#include "WithoutTrayProcessTest.moc"
