// ctest-labels: dbus, keyring
// The built application once it is up, while one of its folders' disks stops answering (a
// library put in front of it holds every touch there until the test lets go): a recorded
// meeting started then, a setting changed, and the island's and the debug channel's
// commands all have their answer while the disk still holds, since no touch of a file is
// made on the main thread, the engine's restart when it dies then included; the meeting
// names the folder whose disk does not answer. Once
// the disk answers again, a SIGTERM ends the application.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <csignal>

#include "support/AppLaunch.h"
#include "support/SpeechFixture.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

class HeldDiskMeetingTest : public QObject {
    Q_OBJECT
    test::AppLaunch::HeldDiskLaunch launch;

    QString log() const { return launch.log(); }
    // Posts `command` on the debug channel as a script would.
    void send(const QString& command) {
        QProcess sender;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", launch.environment().value("DBUS_SESSION_BUS_ADDRESS"));
        sender.setProcessEnvironment(env);
        sender.start("dbus-send", {"--session", "--type=signal", "/ai/velmo/Notify", "ai.velmo.Notify.Post",
                                   "string:ai.velmo.debug.h1", "variant:string:" + command});
        sender.waitForFinished(30000);
    }
    // Sends `command` and waits for its two lines: the command heard, and the state after it.
    bool answered(QProcess& app, const QString& command, const QString& word) {
        const QString heard = "debug: " + word;
        const qsizetype before = log().count(heard);
        send(command);
        if (test::waitUntil([&] { return log().count(heard) > before; }, 60000))
            return true;
        qInfo("\"%s\" had no answer; the log ends:\n%s", qPrintable(command), qPrintable(log().right(3000)));
        test::AppLaunch::printStacks(app);
        return false;
    }

private slots:
    void initTestCase() {
        const QString missing = launch.missing();
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        if (!test::SpeechFixture::toolsAvailable())
            QSKIP("sox is needed to make the meeting's sound");
    }
    void init() {
        if (!launch.begin())
            QSKIP("no dbus-daemon to run a private bus");
        test::AppLaunch::startKeyring(launch.environment().value("DBUS_SESSION_BUS_ADDRESS"), launch.home());
    }
    void cleanup() { launch.end(); }

    void aHeldDiskHoldsNoAnswer_data() {
        QTest::addColumn<QString>("held");    // under the test's folder
        QTest::addColumn<QString>("named");   // the meeting's words, empty when its folders answer
        QTest::newRow("data") << "data" << "~/data/Velmo/meetings 폴더의 디스크가 응답하지 않아";
    }
    void aHeldDiskHoldsNoAnswer() {
        QFETCH(QString, held);
        QFETCH(QString, named);
        const QString home = launch.home();
        // A long quiet sound outside the held folders: the meeting runs while the test looks.
        QVERIFY(test::runTool("sox", {"-n", "-r", "16000", "-c", "1", "-b", "16", home + "/quiet.wav", "trim", "0", "300"}));
        QFile script(home + "/script.json");
        QVERIFY(script.open(QIODevice::WriteOnly) && script.write("[]") == 2);
        script.close();
        QVERIFY(QDir().mkpath(home + "/config/velmo"));
        QFile defaults(home + "/config/velmo/defaults.json");
        QVERIFY(defaults.open(QIODevice::WriteOnly));
        defaults.write(R"({"recordMeetings": true})");
        defaults.close();

        const QString holding = home + "/holding";
        auto env = launch.environment();
        env.insert("VELMO_ENGINE_BIN", QStringLiteral(VELMO_BIN_DIR "/velmo-engine"));
        env.insert("VELMO_ENGINE_SCRIPT", home + "/script.json");
        env.insert("VELMO_TEST_SILENT_FOLDER", home + "/" + held);
        env.insert("VELMO_TEST_HOLD_WHILE", holding);
        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(launch.binary, {"--no-source", "--debug-control", "--debug-channel", "h1"});
        QVERIFY(app.waitForStarted(5000));
        auto letGo = qScopeGuard([&] {
            QFile::remove(holding);
            test::AppLaunch::ends(app, SIGKILL);
        });
        QVERIFY2(test::waitUntil([&] { return log().contains("launch finished") && log().contains("debug control on"); }, 60000),
                 qPrintable(log().right(3000)));

        // From now on the disk does not answer.
        QFile switchFile(holding);
        QVERIFY(switchFile.open(QIODevice::WriteOnly));
        switchFile.close();

        send("replay inperson " + home + "/quiet.wav");
        QVERIFY(answered(app, "text-size up", "text-size"));
        QVERIFY(answered(app, "hover in", "hover"));
        QVERIFY(answered(app, "history", "history"));
        if (!named.isEmpty()) {
            // The meeting says which folder's disk does not answer, while it still does not.
            const bool said = test::waitUntil(
                [&] {
                    if (log().contains("trouble: " + named))
                        return true;
                    answered(app, "state", "state");
                    return log().contains("trouble: " + named) || app.state() == QProcess::NotRunning;
                },
                60000);
            QVERIFY2(said && log().contains("trouble: " + named), qPrintable(log().right(3000)));
        }
        QVERIFY(answered(app, "state", "state"));
        QCOMPARE(app.state(), QProcess::Running);

        // The engine dies while the disk still holds: its restart asks the disk off the main
        // thread, so the commands still have their answer.
        qint64 engine = 0;
        QVERIFY(test::waitUntil([&] { return (engine = test::AppLaunch::engineOf(app.processId())) > 0; }, 30000));
        QCOMPARE(::kill(static_cast<pid_t>(engine), SIGKILL), 0);
        QVERIFY(test::waitUntil([&] { return log().contains("engine exited with status 9"); }, 60000));
        QVERIFY(answered(app, "hover out", "hover"));
        QVERIFY(answered(app, "state", "state"));
        QCOMPARE(app.state(), QProcess::Running);

        // The disk answers again: the quit goes its way.
        QVERIFY(QFile::remove(holding));
        QVERIFY2(test::AppLaunch::ends(app), qPrintable(log().right(3000)));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    }
};

VELMO_TEST_CLASS(HeldDiskMeetingTest)
#include "HeldDiskMeetingTest.moc"
