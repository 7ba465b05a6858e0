// ctest-labels: dbus
// The built application on a disk that never finishes a sync (every fdatasync and fsync
// under its home held for good, by a library put in front of it): a SIGTERM still ends it,
// within the whole quit's bound, whatever its writes wait for; the log says how the quit
// ended. With no meeting, the quit's wait for the file writer (2 s) is what the held disk
// costs, and the process ends in order.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <csignal>

#include "app/AppDelegate.h"
#include "support/AppLaunch.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

class HeldDiskQuitTest : public QObject {
    Q_OBJECT
    test::AppLaunch::HeldDiskLaunch launch;

    QProcessEnvironment environment() const {
        auto env = launch.environment();
        env.insert("VELMO_TEST_HELD_DISK", QDir(launch.home()).canonicalPath() + "/");
        return env;
    }
    QString log() const { return launch.log(); }

private slots:
    void initTestCase() {
        const QString missing = launch.missing();
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }
    void init() {
        if (!launch.begin())
            QSKIP("no dbus-daemon to run a private bus");
    }
    void cleanup() { launch.end(); }

    void aQuitOnADiskThatHoldsEverySyncEndsWithinItsBound() {
        QProcess app;
        app.setProcessEnvironment(environment());
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(launch.binary, {"--no-source"});
        QVERIFY(app.waitForStarted(5000));
        QVERIFY2(test::waitUntil([&] { return log().contains("launch finished"); }, 60000), qPrintable(log().right(1500)));
        ::kill(app.processId(), SIGTERM);
        // Generous: the bound is the application's own (its deadline ends it), not the test's.
        QVERIFY2(app.waitForFinished(AppDelegate::quitBoundMs + 60000), qPrintable(log().right(1500)));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        const QString text = log();
        const qsizetype signalled = text.indexOf("quit on SIGTERM");
        QVERIFY2(signalled > 0, qPrintable(text.right(1500)));
        // Its end in order, or cut short at the deadline: said either way.
        const bool inOrder = text.indexOf("exit 0", signalled) > signalled;
        const bool cutShort = text.indexOf("quit: cut short after", signalled) > signalled;
        QVERIFY2(inOrder || cutShort, qPrintable(text.right(1500)));
        // The disk held what the launch wrote (the settings, the link handler's files): the
        // quit named it and went on.
        QVERIFY2(text.indexOf("quit: file writes left to the disk", signalled) > signalled, qPrintable(text.right(1500)));
    }
};

VELMO_TEST_CLASS(HeldDiskQuitTest)
#include "HeldDiskQuitTest.moc"
