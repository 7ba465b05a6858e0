// ctest-labels: dbus
// The built application, on the offscreen platform and a private bus, opens its main window
// on a meeting of 200,000 lines: while the page's rows are made, a SIGTERM still ends it in
// order, as at any other time, and once the quit's writes are done the process ends without
// freeing the page's lines and rows on its main thread: they are left to the process's end;
// nor does it wait for a read of the record still out.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "../../bench/meetingpage/LongMeeting.h"
#include "platform/PrivateBus.h"
#include "support/AppLaunch.h"
#include "support/PageFixture.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

class LongPageQuitTest : public QObject {
    Q_OBJECT
    const QString binary = QStringLiteral(VELMO_BIN_DIR "/velmo");
    std::unique_ptr<test::PrivateBus> bus;
    std::unique_ptr<QTemporaryDir> home;

    QProcessEnvironment environment() const {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus->address());
        env.insert("HOME", home->path());
        env.insert("XDG_DATA_HOME", home->filePath("data"));
        env.insert("XDG_STATE_HOME", home->filePath("state"));
        env.insert("XDG_CONFIG_HOME", home->filePath("config"));
        env.remove("VELMO_LOGIN_ITEM");
        // The engine plays no part here.
        env.insert("VELMO_ENGINE_BIN", home->filePath("no-engine"));
        return env;
    }
    QString log() const {
        QFile f(home->filePath("state/velmo/app.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    bool waitForLog(const QString& text, int timeoutMs = 60000) {
        return test::waitUntil([&] { return log().contains(text); }, timeoutMs);
    }
    // Posts one debug command as a script would, with dbus-send.
    void post(const QString& command) {
        QProcess sender;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus->address());
        sender.setProcessEnvironment(env);
        sender.start("dbus-send", {"--session", "--type=signal", "/ai/velmo/Notify", "ai.velmo.Notify.Post",
                                   "string:ai.velmo.debug.q1", "variant:string:" + command});
        QVERIFY(sender.waitForFinished(5000));
        QCOMPARE(sender.exitCode(), 0);
    }

private slots:
    void initTestCase() { QVERIFY2(QFile::exists(binary), "build the velmo target first"); }

    void init() {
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

    void aSignalWhileALongPageIsBuiltEndsTheApplication() {
        QString meetings;
        QString id;
        {
            test::PageFixture fixture(home->filePath("fixture"));
            id = bench::manyLines(*fixture.library, 200'000).id;
            meetings = fixture.meetingsDir();
        }
        QProcess app;
        app.setProcessEnvironment(environment());
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(binary, {"--meetings-dir", meetings, "--debug-control", "--debug-channel", "q1", "--no-source"});
        QVERIFY(app.waitForStarted(5000));
        QVERIFY2(waitForLog("launch finished"), qPrintable(log().right(1500)));
        QVERIFY(waitForLog("debug control on"));
        post("main");
        QVERIFY2(waitForLog("page " + id + ": making the rows of 200000 lines"), qPrintable(log().right(1500)));

        ::kill(app.processId(), SIGTERM);
        // However long its rows would take, the quit goes its usual way to its end.
        QVERIFY2(app.waitForFinished(120000), qPrintable(log().right(1500)));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        const QString text = log();
        const qsizetype signalled = text.indexOf("quit on SIGTERM");
        QVERIFY2(signalled > 0, qPrintable(text.right(1500)));
        const qsizetype done = text.indexOf("quit: done", signalled);
        QVERIFY(done > signalled);
        // The page's lines, read whole before the rows were asked for, and every row it
        // holds are left as they are, after the last write and before the last line.
        const QString left = "quit: page " + id + " left to the process's end (200000 lines, ";
        const qsizetype leftAt = text.indexOf(left, done);
        QVERIFY2(leftAt > done, qPrintable(text.right(1500)));
        QVERIFY(text.indexOf("exit 0", leftAt) > leftAt);
    }

    // The page's reading of a long meeting's record is still out when the quit comes (held
    // there by the test's seam until the process's end begins): the quit goes its way, and
    // the process ends without waiting for that read, which stops once the end has begun.
    void aSignalWhileALongRecordIsReadEndsTheApplication() {
        QString meetings;
        QString id;
        {
            test::PageFixture fixture(home->filePath("fixture"));
            id = bench::manyLines(*fixture.library, 20'000).id;
            meetings = fixture.meetingsDir();
        }
        QProcess app;
        QProcessEnvironment env = environment();
        env.insert("VELMO_TEST_HOLD_READS_OVER", "1000000");
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(binary, {"--meetings-dir", meetings, "--debug-control", "--debug-channel", "q1", "--no-source"});
        QVERIFY(app.waitForStarted(5000));
        QVERIFY2(waitForLog("launch finished"), qPrintable(log().right(1500)));
        QVERIFY(waitForLog("debug control on"));
        post("main");
        QVERIFY2(waitForLog("held until the process's end"), qPrintable(log().right(1500)));

        ::kill(app.processId(), SIGTERM);
        QVERIFY2(app.waitForFinished(120000), qPrintable(log().right(1500)));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        const QString text = log();
        const qsizetype done = text.indexOf("quit: done", text.indexOf("quit on SIGTERM"));
        QVERIFY2(done > 0, qPrintable(text.right(1500)));
        QVERIFY(text.indexOf("exit 0", done) > done);
        // The page never had its lines: it showed them coming until the end.
        QVERIFY(!text.contains("page " + id + ": the rows of"));
    }
};

VELMO_TEST_CLASS(LongPageQuitTest)
#include "LongPageQuitTest.moc"
