// ctest-labels: dbus
// A launch one of whose folders' disks does not answer (a library put in front of the
// application holds every touch there for good): a frozen file system, where making a
// folder waits even when it exists while reads answer, or a share gone away, where
// everything waits. Within its bound the launch says which folder's disk does not answer
// and what to do, on standard error and in the log (unless the log's own folder is the
// silent one), and goes no further. Standard error is no terminal here, as for a launch
// from the menu: the notice is a window too, which a SIGTERM closes, and the launch ends
// with status 1.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include "support/AppLaunch.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

class SilentDiskLaunchTest : public QObject {
    Q_OBJECT
    test::AppLaunch::HeldDiskLaunch launch;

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

    void aLaunchOnADiskThatDoesNotAnswerSaysSo_data() {
        QTest::addColumn<QString>("seam");    // how the disk does not answer
        QTest::addColumn<QString>("held");    // under the test's folder
        QTest::addColumn<QString>("shown");   // the folder named
        QTest::addColumn<bool>("logged");     // false when the log's own disk is the silent one
        const QString frozen = "VELMO_TEST_HELD_FOLDER";
        const QString gone = "VELMO_TEST_SILENT_FOLDER";
        QTest::newRow("data, frozen") << frozen << "data" << "~/data/Velmo/meetings" << true;
        QTest::newRow("settings, frozen") << frozen << "config/velmo" << "~/config/velmo" << true;
        QTest::newRow("settings, gone") << gone << "config/velmo" << "~/config/velmo" << true;
        QTest::newRow("log, frozen") << frozen << "state/velmo" << "~/state/velmo" << false;
        QTest::newRow("log, gone") << gone << "state/velmo" << "~/state/velmo" << false;
        QTest::newRow("keeps for now, gone") << gone << "run/velmo" << "~/run/velmo" << true;
        QTest::newRow("compiled views, frozen") << frozen << "cache/velmo" << "~/cache/velmo" << true;
        QTest::newRow("compiled views, gone") << gone << "cache/velmo" << "~/cache/velmo" << true;
    }
    void aLaunchOnADiskThatDoesNotAnswerSaysSo() {
        QFETCH(QString, seam);
        QFETCH(QString, held);
        QFETCH(QString, shown);
        QFETCH(bool, logged);
        QVERIFY(QDir(launch.home()).mkpath("run"));
        QVERIFY(QFile::setPermissions(launch.home() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        auto env = launch.environment();
        env.insert("XDG_RUNTIME_DIR", launch.home() + "/run");
        env.insert("XDG_CACHE_HOME", launch.home() + "/cache");
        env.insert(seam, launch.home() + "/" + held);
        QProcess app;
        app.setProcessEnvironment(env);
        app.start(launch.binary, {"--no-source"});
        QVERIFY(app.waitForStarted(5000));
        QString said;
        const QString line = "velmo: the disk of " + shown + " does not answer";
        const bool told = test::waitUntil(
            [&] {
                said += QString::fromUtf8(app.readAllStandardError());
                return said.contains(line) || app.state() == QProcess::NotRunning;
            },
            60000);
        QVERIFY2(told && said.contains(line), qPrintable(said + launch.log().right(1500)));
        QVERIFY2(said.contains("reconnect it; otherwise restart the computer"), qPrintable(said));
        if (logged) {
            const QString refused = "launch refused: the disk of " + shown + " does not answer";
            // Whether the launch still runs, and what it said, tell a log never written
            // from one written elsewhere.
            QVERIFY2(test::waitUntil([&] { return launch.log().contains(refused); }, 30000),
                     qPrintable(QStringLiteral("log: \"%1\"; the launch %2; standard error: %3")
                                    .arg(launch.log().right(1500),
                                         app.state() == QProcess::NotRunning
                                             ? QStringLiteral("ended (%1, status %2)")
                                                   .arg(app.exitStatus() == QProcess::CrashExit ? "crashed" : "exited")
                                                   .arg(app.exitCode())
                                             : QStringLiteral("runs"),
                                         said + QString::fromUtf8(app.readAllStandardError()))));
        }
        // It went no further.
        QVERIFY(!launch.log().contains("launch finished"));
        // Its end waits neither on the silent disk nor on the log written there.
        QVERIFY(test::AppLaunch::ends(app));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 1);
    }

    // A disk whose calls come back, each slowly (every folder made there takes 2.5 s), is
    // no silent one: the launch says it is slow, waits for it and goes on, and asks for no
    // restart, which would not mend it.
    void aLaunchOnASlowDiskGoesOn() {
        auto env = launch.environment();
        env.insert("VELMO_TEST_SLOW_FOLDER", launch.home() + "/data");
        QProcess app;
        app.setProcessEnvironment(env);
        app.start(launch.binary, {"--no-source"});
        QVERIFY(app.waitForStarted(5000));
        QString said;
        test::waitUntil(
            [&] {
                said += QString::fromUtf8(app.readAllStandardError());
                return launch.log().contains("launch finished") || app.state() == QProcess::NotRunning;
            },
            120000);
        said += QString::fromUtf8(app.readAllStandardError());
        QVERIFY2(!said.contains("restart the computer") && !said.contains("does not answer"), qPrintable(said));
        QVERIFY2(launch.log().contains("launch finished"), qPrintable(said + launch.log().right(1500)));
        QVERIFY2(said.contains("velmo: the disk of ~/data/Velmo/meetings answers slowly"), qPrintable(said));
        QVERIFY(launch.log().contains("launch: the disk of ~/data/Velmo/meetings answers slowly"));
        QVERIFY(test::AppLaunch::ends(app));
    }
};

VELMO_TEST_CLASS(SilentDiskLaunchTest)
#include "SilentDiskLaunchTest.moc"
