// ctest-labels: dbus
// The built application, launched as a user would: it owns its D-Bus name, writes its
// log, hands a second launch over to itself and quits in order on a signal. Each test
// runs it on a private bus with its own folders, on the offscreen platform.
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "platform/BuildInfo.h"
#include "platform/PrivateBus.h"
#include "support/AppLaunch.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

class AppDelegateProcessTest : public QObject {
    Q_OBJECT
    const QString binary = QStringLiteral(VELMO_BIN_DIR "/velmo");
    std::unique_ptr<test::PrivateBus> bus;
    std::unique_ptr<QTemporaryDir> home;
    QDBusConnection watcher{QString()};
    int connections = 0;

    QProcessEnvironment environment() const {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus->address());
        env.insert("HOME", home->path());
        env.insert("XDG_DATA_HOME", home->filePath("data"));
        env.insert("XDG_STATE_HOME", home->filePath("state"));
        env.insert("XDG_CONFIG_HOME", home->filePath("config"));
        env.remove("VELMO_LOGIN_ITEM");
        // These tests are about the process and its bus name, not the engine: without a
        // Secret Service on the private bus, the engine's key push would hold the first
        // instance past the hand-over's time-out.
        env.insert("VELMO_ENGINE_BIN", home->filePath("no-engine"));
        return env;
    }
    void start(QProcess& p, const QStringList& args = {}, const QStringList& extraEnv = {},
               QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel) {
        QProcessEnvironment env = environment();
        for (const QString& pair : extraEnv) {
            const qsizetype eq = pair.indexOf('=');
            if (eq < 0)
                env.remove(pair);  // "NAME" alone: unset
            else
                env.insert(pair.left(eq), pair.mid(eq + 1));
        }
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(channels);
        p.start(binary, args);
        QVERIFY(p.waitForStarted(5000));
    }
    QString log() const {
        QFile f(home->filePath("state/velmo/app.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    bool waitForLog(const QString& text, int times = 1) {
        return test::waitUntil([&] { return log().count(text) >= times; }, 10000);
    }
    bool nameOwned() { return watcher.interface()->isServiceRegistered("ai.velmo.Velmo"); }
    // Posts one debug command as a script would, with dbus-send.
    void post(const QString& name, const QString& object) {
        QProcess sender;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus->address());
        sender.setProcessEnvironment(env);
        sender.start("dbus-send", {"--session", "--type=signal", "/ai/velmo/Notify", "ai.velmo.Notify.Post",
                                   "string:" + name, "variant:string:" + object});
        QVERIFY(sender.waitForFinished(5000));
        QCOMPARE(sender.exitCode(), 0);
    }
    int runToEnd(const QStringList& args) {
        QProcess p;
        start(p, args);
        if (!p.waitForFinished(15000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    }
    void stop(QProcess& p, int signal = SIGTERM) {
        QVERIFY(test::AppLaunch::ends(p, signal));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
    }

private slots:
    void initTestCase() { QVERIFY2(QFile::exists(binary), "build the velmo target first"); }

    void init() {
        bus = std::make_unique<test::PrivateBus>();
        if (!bus->start())
            QSKIP("no dbus-daemon to run a private bus");
        home = std::make_unique<QTemporaryDir>();
        watcher = bus->connect(QStringLiteral("watcher-%1").arg(++connections));
        test::AppLaunch::startKeyring(bus->address(), home->path());
    }
    void cleanup() {
        watcher = QDBusConnection(QString());
        bus.reset();
        home.reset();
    }

    void laterLaunchesHandOverOrRunAlone() {
        QProcess first;
        start(first);
        QVERIFY(waitForLog("launch finished"));
        QVERIFY(nameOwned());
        QVERIFY(log().contains("single instance: owning ai.velmo.Velmo"));

        // A plain second launch reopens the first and ends with 0: the settings it carries
        // (the engine program) are the running one's own.
        QCOMPARE(runToEnd({}), 0);
        QVERIFY(waitForLog("reopen requested"));
        QCOMPARE(log().count("launch finished"), 1);

        // The browser's sign-in callback is handed over without being logged.
        QCOMPARE(runToEnd({"velmo://auth?code=ONE-TIME-CODE&state=s1"}), 0);
        QVERIFY(waitForLog("url received"));
        QVERIFY(!log().contains("ONE-TIME-CODE"));

        // A launch with other flags runs as an instance of its own, on folders of its own.
        QProcess other;
        start(other, {"--mode", "remote", "--meetings-dir", home->filePath("other/meetings")},
              {"VELMO_ROOT=" + home->filePath("other/root")});
        QVERIFY(waitForLog("launch finished", 2));
        QVERIFY(log().contains("running on without the name"));
        QCOMPARE(other.state(), QProcess::Running);
        stop(other);
        QVERIFY(nameOwned());  // still the first one's

        stop(first);
        QVERIFY(test::waitUntil([&] { return !nameOwned(); }));
    }

    // What a second launch does while the first runs: answered at once, handed over,
    // refused with a message, or run beside the first on folders of its own.
    void secondLaunchWhileOneRuns_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("env");
        QTest::addColumn<int>("status");  // -1: keeps running
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("--help") << QStringList{"--help"} << QStringList{} << 0 << "--reduce-motion" << "";
        QTest::newRow("--version") << QStringList{"--version"} << QStringList{} << 0 << "Velmo " << "";
        QTest::newRow("--help after flags") << QStringList{"--listen", "--help"} << QStringList{} << 0 << "--meetings-dir"
                                            << "";
        QTest::newRow("no display") << QStringList{} << QStringList{"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"} << 1
                                    << ""
                                    << "Velmo needs an X11 or Wayland desktop session (DISPLAY is not set)\n";
        QTest::newRow("-h") << QStringList{"-h"} << QStringList{} << 0 << "Ctrl+Alt+Super+M" << "";
        QTest::newRow("a plain address") << QStringList{"https://example.com/x"} << QStringList{} << 2 << ""
                                         << "velmo: extra operand 'https://example.com/x'\nTry 'velmo --help'";
        QTest::newRow("unknown option") << QStringList{"--bogus"} << QStringList{} << 2 << ""
                                        << "velmo: unrecognized option '--bogus'\nTry 'velmo --help' for more information.\n";
        QTest::newRow("bad value") << QStringList{"--mode", "foo"} << QStringList{} << 2 << ""
                                   << "velmo: invalid argument 'foo' for '--mode'";
        QTest::newRow("unreadable replay") << QStringList{"--replay", "/nonexistent.wav"} << QStringList{} << 1 << ""
                                           << "velmo: cannot read '/nonexistent.wav': No such file or directory\n";
        // The running Velmo started its engine already: the settings cannot reach it.
        QTest::newRow("engine settings") << QStringList{}
                                         << QStringList{"VELMO_OPENROUTER_DIRECT_URL=http://127.0.0.1:9/v1",
                                                        "VELMO_STT_MODEL=whisper-1"}
                                         << 1 << ""
                                         << "velmo: Velmo is already running, so this launch's settings were not "
                                            "applied: VELMO_STT_MODEL, VELMO_OPENROUTER_DIRECT_URL\n"
                                            "velmo: to apply them, quit the running Velmo first";
        // Every setting read at launch, with an address or without; the note names the way to
        // quit that a desktop without a tray has.
        const QString noTray = "velmo: to apply them, quit the running Velmo first (click Velmo at the top of the "
                               "screen and choose \"Velmo 종료\", or press Ctrl+Q in its main window)";
        QTest::newRow("relay address") << QStringList{} << QStringList{"VELMO_RELAY_URL=https://relay.example"} << 1
                                       << "" << "settings were not applied: VELMO_RELAY_URL\n" + noTray;
        QTest::newRow("update feed") << QStringList{} << QStringList{"VELMO_UPDATE_FEED_URL=https://feed.example/f.json"}
                                     << 1 << "" << "settings were not applied: VELMO_UPDATE_FEED_URL\n" + noTray;
        QTest::newRow("model with an address") << QStringList{"velmo://open"} << QStringList{"VELMO_STT_MODEL=whisper-1"}
                                               << 1 << "" << "settings were not applied: VELMO_STT_MODEL\n" + noTray;
        QTest::newRow("flags on the same folders") << QStringList{"--mode", "remote"} << QStringList{} << 1 << ""
                                                   << "is in use by another Velmo";
        // Its own meetings folder but the same engine folder: the hint names VELMO_ROOT.
        QTest::newRow("own meetings, same engine") << QStringList{"--mode", "remote", "--meetings-dir", "MEETINGS"}
                                                   << QStringList{} << 1 << "" << "a folder of its own (VELMO_ROOT=DIR)";
        QTest::newRow("flags on folders of its own")
            << QStringList{"--no-source", "--meetings-dir", "MEETINGS"} << QStringList{"VELMO_ROOT=@ROOT@"} << -1 << ""
            << "";
    }
    void secondLaunchWhileOneRuns() {
        QFETCH(QStringList, args);
        QFETCH(QStringList, env);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        args.replaceInStrings("MEETINGS", home->filePath("second/meetings"));
        env.replaceInStrings("@ROOT@", home->filePath("second/root"));
        QProcess first;
        start(first);
        QVERIFY(waitForLog("launch finished"));
        const QString before = log();

        QProcess second;
        start(second, args, env, QProcess::SeparateChannels);
        if (status < 0) {
            QVERIFY(waitForLog("launch finished", 2));
            QCOMPARE(second.state(), QProcess::Running);
            stop(second);
        } else {
            QVERIFY(second.waitForFinished(5000));
            QCOMPARE(second.exitStatus(), QProcess::NormalExit);
            QCOMPARE(second.exitCode(), status);
            const QString stdoutText = QString::fromLocal8Bit(second.readAllStandardOutput());
            const QString stderrText = QString::fromLocal8Bit(second.readAllStandardError());
            QVERIFY2(stdoutText.contains(out), qPrintable(stdoutText));
            QVERIFY2(stderrText.contains(err), qPrintable(stderrText));
            if (args.contains("--meetings-dir"))  // given already: the hint does not ask for it
                QVERIFY2(!stderrText.contains("--meetings-dir"), qPrintable(stderrText));
            QCOMPARE(log().count("launch finished"), 1);
        }
        if (!args.contains("--meetings-dir") && status != 2 && status != 1)
            QCOMPARE(log().count("launch: Velmo"), before.count("launch: Velmo"));  // nothing started
        QVERIFY(nameOwned());
        stop(first);
    }

    void signalQuitsInShutdownOrder_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("name");
        QTest::newRow("SIGTERM") << int(SIGTERM) << "SIGTERM";
        QTest::newRow("SIGINT") << int(SIGINT) << "SIGINT";
        QTest::newRow("SIGHUP") << int(SIGHUP) << "SIGHUP";
    }
    void signalQuitsInShutdownOrder() {
        QFETCH(int, signal);
        QFETCH(QString, name);
        QProcess app;
        start(app);
        QVERIFY(waitForLog("launch finished"));
        stop(app, signal);
        const QString text = log();
        const QStringList order{"quit on " + name, "quit: closing recording", "quit: stopping meeting",
                                "quit: stopping engine", "quit: done", "exit 0"};
        qsizetype at = text.indexOf("launch finished");
        for (const QString& step : order) {
            const qsizetype next = text.indexOf(step, at);
            QVERIFY2(next > at, qPrintable("missing or out of order: " + step));
            at = next;
        }
        QVERIFY(!nameOwned());
    }

    void exportFlagsDrawThenQuit() {
        const QString brand = home->filePath("out/brand");
        QCOMPARE(runToEnd({"--export-brand", brand}), 0);
        // The marks, the application icon's sizes and the symbolic icon.
        QCOMPARE(QDir(brand).entryList(QDir::Files).size(), 16);
        QVERIFY(QFileInfo::exists(brand + "/AppIcon-symbolic.svg"));
        // With both flags only the eyes are drawn.
        const QString eyes = home->filePath("out/eyes");
        QCOMPARE(runToEnd({"--export-brand", eyes + "-brand", "--export-eyes", eyes}), 0);
        QCOMPARE(QDir(eyes).entryList(QDir::Files).size(), 10);
        QVERIFY(!QDir(eyes + "-brand").exists());
        QVERIFY(!log().contains("export-eyes failed") && !log().contains("export-brand failed"));

        // A folder that cannot be made: the failure is logged and told on standard error,
        // and the process ends through the normal shutdown with status 1.
        QFile plain(home->filePath("plain"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        for (const char* flag : {"--export-eyes", "--export-brand"}) {
            QProcess p;
            start(p, {flag, home->filePath("plain/out")}, {}, QProcess::SeparateChannels);
            QVERIFY(p.waitForFinished(15000));
            QCOMPARE(p.exitStatus(), QProcess::NormalExit);
            QCOMPARE(p.exitCode(), 1);
            const QString err = QString::fromLocal8Bit(p.readAllStandardError());
            QVERIFY2(err.contains(QString("velmo: ") + (flag + 2) + " failed: cannot create folder " + home->filePath("plain/out")),
                     qPrintable(err));
        }
        const QString text = log();
        const qsizetype failed = text.indexOf("export-eyes failed: cannot create folder " + home->filePath("plain/out"));
        QVERIFY2(failed > 0, qPrintable(text.right(2000)));
        QVERIFY(text.indexOf("quit: done", failed) > failed);
    }

    // A script drives a running instance with dbus-send and follows app.log.
    void debugControlFromAScript() {
        QProcess app;
        start(app, {"--debug-control", "--debug-channel", "p1", "--no-source"});
        QVERIFY(waitForLog("launch finished"));
        QVERIFY(waitForLog("debug control on"));
        auto defaults = [&] {
            QFile f(home->filePath("config/velmo/defaults.json"));
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };
        post("ai.velmo.debug", "chooser");  // the plain name is not this instance's channel
        post("ai.velmo.debug.p1", "move 300 200");
        QVERIFY(waitForLog("debug: move"));
        QVERIFY(waitForLog("state: idle"));
        QVERIFY(test::waitUntil([&] { return defaults().contains("{300, 200}"); }, 30000));
        post("ai.velmo.debug.p1", "move nan 5");
        post("ai.velmo.debug.p1", "ask 배포 비밀 질문");
        QVERIFY(waitForLog("debug: ask"));
        QVERIFY(!log().contains("debug: chooser"));
        QVERIFY(!log().contains("비밀"));  // the argument is never logged
        QCOMPARE(log().count("debug: move"), 2);
        QVERIFY(defaults().contains("{300, 200}"));  // a non-finite point is not stored
        stop(app);
    }

    // The connector commands: a connect command writes the authorisation address to the
    // file instead of opening a browser; the previews reach the links.
    void debugConnectorCommands() {
        QFile shipped(VELMO_SOURCE_DIR "/src/platform/bundle-info.json");
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        QJsonObject bundle = QJsonDocument::fromJson(shipped.readAll()).object();
        bundle.insert("linearClientID", "0123456789abcdef0123456789abcdef");
        QFile info(home->filePath("bundle-info.json")), client(home->filePath("gdrive-client.json"));
        QVERIFY(info.open(QIODevice::WriteOnly) && client.open(QIODevice::WriteOnly));
        info.write(QJsonDocument(bundle).toJson());
        client.write(R"({"client_id": "preview-client", "client_secret": "preview-secret"})");
        info.close();
        client.close();
        QProcess app;
        // The relay is a closed local port: nothing leaves the machine while the links wait.
        start(app, {"--debug-control", "--no-source"},
              {"VELMO_BUNDLE_INFO=" + info.fileName(), "VELMO_GDRIVE_CLIENT_FILE=" + client.fileName(),
               "VELMO_RELAY_URL=http://127.0.0.1:9"});
        QVERIFY(waitForLog("debug control on"));
        auto read = [](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };
        const QString linearFile = home->filePath("linear url"), gdriveFile = home->filePath("gdrive url");
        post("ai.velmo.debug", "linear-connect " + linearFile);
        QVERIFY(test::waitUntil([&] { return !read(linearFile).isEmpty(); }, 10000));
        QVERIFY2(read(linearFile).startsWith("https://linear.app/oauth/authorize?"), qPrintable(read(linearFile)));
        QVERIFY(read(linearFile).contains("client_id=0123456789abcdef0123456789abcdef"));
        post("ai.velmo.debug", "gdrive-connect " + gdriveFile);
        QVERIFY(test::waitUntil([&] { return !read(gdriveFile).isEmpty(); }, 10000));
        QVERIFY2(read(gdriveFile).startsWith("https://accounts.google.com/"), qPrintable(read(gdriveFile)));
        QVERIFY(read(gdriveFile).contains("client_id=preview-client"));
        for (const char* command : {"linear-preview connected", "gdrive-preview partial", "linear-preview off",
                                    "gdrive-preview off"})
            post("ai.velmo.debug", command);
        QVERIFY(waitForLog("debug: gdrive-preview", 2));
        QCOMPARE(log().count("debug: linear-preview"), 2);
        // Every command was heard, and the app still runs and quits in order.
        QCOMPARE(log().count("debug: linear-connect"), 1);
        QCOMPARE(log().count("debug: gdrive-connect"), 1);
        QCOMPARE(app.state(), QProcess::Running);
        stop(app);
    }
};

VELMO_TEST_CLASS(AppDelegateProcessTest)
#include "AppDelegateProcessTest.moc"
