// ctest-labels: dbus, keyring
// A quit while a request waits on a name server that never answers, with an engine that
// does not stop when asked: velmo-app built for name lookups the test scripts
// (tests/support/ScriptedLookups.cpp; a name under "held.invalid" is never answered) sends
// its usage events to such a name, and the stand-in engine ignores SIGTERM and the end of
// its standard input. The application still ends, and its engine with it.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>

#include "platform/PrivateBus.h"
#include "support/AppLaunch.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

class QuitWithHeldLookupsTest : public QObject {
    Q_OBJECT
    const QString binary = QStringLiteral(VELMO_BIN_DIR "/../tests/velmo-app-scripted-lookups");

private slots:
    void aQuitEndsTheProcessAndItsEngineWhateverARequestWaitsOn() {
        QVERIFY2(QFile::exists(binary), "build the velmo-app-scripted-lookups target first");
        test::PrivateBus bus;
        if (!bus.start())
            QSKIP("no dbus-daemon to run a private bus");
        QTemporaryDir home;
        // Without a Secret Service on the bus every read of a stored item waits for the
        // bus's activation time-out.
        test::AppLaunch::startKeyring(bus.address(), home.path());
        QVERIFY(QDir().mkpath(home.filePath("config/velmo")));
        QFile bundle(home.filePath("config/velmo/bundle.json"));
        QVERIFY(bundle.open(QIODevice::WriteOnly));
        bundle.write(QJsonDocument(QJsonObject{{"analytics", QJsonObject{{"host", "https://events.held.invalid"},
                                                                          {"token", "test-token"}}}})
                         .toJson());
        bundle.close();

        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_STATE_HOME", home.filePath("state"));
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("VELMO_ROOT", home.filePath("root"));
        env.remove("VELMO_LOGIN_ITEM");
        env.remove("VELMO_TEST_RUN");  // a test run sends no usage events
        env.insert("VELMO_ENGINE_BIN", VELMO_BIN_DIR "/velmo-test-engine");
        env.insert("VELMO_STUB_HOLD", "1");
        env.insert("VELMO_STUB_ECHO", home.filePath("engine.jsonl"));

        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::SeparateChannels);
        app.start(binary, {});
        QVERIFY(app.waitForStarted(5000));
        auto log = [&] {
            QFile f(home.filePath("state/velmo/app.log"));
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };
        QVERIFY2(test::waitUntil([&] { return log().contains("launch finished"); }, 60000), qPrintable(log()));
        qint64 engine = 0;
        QVERIFY(test::waitUntil(
            [&] {
                QFile f(home.filePath("engine.jsonl"));
                if (!f.open(QIODevice::ReadOnly))
                    return false;
                engine = QJsonDocument::fromJson(f.readLine()).object().value("pid").toInteger();
                return engine > 0;
            },
            30000));

        ::kill(app.processId(), SIGTERM);
        const bool ended = app.waitForFinished(120000);
        const QString errors = QString::fromLocal8Bit(app.readAllStandardError());
        if (!ended) {
            app.kill();
            app.waitForFinished();
            ::kill(pid_t(engine), SIGKILL);
        }
        QVERIFY2(ended, qPrintable(log()));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        // The usage events' request did wait on the name server when the quit came.
        QVERIFY2(errors.contains("lookup held: events.held.invalid"), qPrintable(errors));
        const QString text = log();
        QVERIFY2(text.contains("quit: usage events left unsent"), qPrintable(text));
        QVERIFY2(text.contains("engine did not stop within 2 s: killed"), qPrintable(text));
        QVERIFY2(text.trimmed().endsWith("exit 0"), qPrintable(text.right(400)));
        // The engine was killed and waited for, not left to the toolkit's destructor.
        QVERIFY2(!errors.contains("Destroyed while process"), qPrintable(errors));
        QVERIFY(test::waitUntil([&] { return ::kill(pid_t(engine), 0) != 0 && errno == ESRCH; }, 30000));
    }
};

VELMO_TEST_CLASS(QuitWithHeldLookupsTest)
#include "QuitWithHeldLookupsTest.moc"
