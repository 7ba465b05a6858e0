// ctest-labels: dbus
// A launch whose data disk does not answer (every mkdir under the data folder held for
// good by a library put in front of the application, as on a frozen file system, where
// making a folder waits even when it exists): within its bound the launch says which
// folder's disk does not answer and what to do, on standard error and in the log, and goes
// no further. Standard error is no terminal here, as for a launch from the menu: the
// notice is a window too, which a SIGTERM closes, and the launch ends with status 1.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "platform/PrivateBus.h"
#include "support/AppLaunch.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

class SilentDiskLaunchTest : public QObject {
    Q_OBJECT
    const QString binary = QStringLiteral(VELMO_BIN_DIR "/velmo");
    const QString heldSync = QCoreApplication::applicationDirPath() + QStringLiteral("/velmo-held-sync.so");
    std::unique_ptr<test::PrivateBus> bus;
    std::unique_ptr<QTemporaryDir> home;

    QString log() const { return test::AppLaunch::log(home->path()); }

private slots:
    void initTestCase() {
        QVERIFY2(QFile::exists(binary), "build the velmo target first");
        QVERIFY2(QFile::exists(heldSync), "build the velmo-held-sync target first");
    }
    void init() {
        bus = std::make_unique<test::PrivateBus>();
        if (!bus->start())
            QSKIP("no dbus-daemon to run a private bus");
        home = std::make_unique<QTemporaryDir>();
    }
    void cleanup() {
        bus.reset();
        home.reset();
    }

    void aLaunchOnADiskThatDoesNotAnswerSaysSo() {
        auto env = test::AppLaunch::environment(home->path());
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus->address());
        env.insert("HOME", home->path());
        env.insert("VELMO_ENGINE_BIN", home->filePath("no-engine"));
        env.insert("LD_PRELOAD", heldSync);
        env.insert("VELMO_TEST_HELD_FOLDER", home->filePath("data"));
        QProcess app;
        app.setProcessEnvironment(env);
        app.start(binary, {"--no-source"});
        QVERIFY(app.waitForStarted(5000));
        QString said;
        const QString line = "velmo: the disk of ~/data/Velmo/meetings does not answer";
        const bool told = test::waitUntil(
            [&] {
                said += QString::fromUtf8(app.readAllStandardError());
                return said.contains(line) || app.state() == QProcess::NotRunning;
            },
            60000);
        QVERIFY2(told && said.contains(line), qPrintable(said + log().right(1500)));
        QVERIFY2(said.contains("reconnect it; otherwise restart the computer"), qPrintable(said));
        QVERIFY2(test::waitUntil([&] { return log().contains("launch refused: the disk of ~/data/Velmo/meetings does not answer"); },
                                 30000),
                 qPrintable(log().right(1500)));
        // It went no further.
        QVERIFY(!log().contains("launch finished"));
        QVERIFY(test::AppLaunch::ends(app));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 1);
    }
};

VELMO_TEST_CLASS(SilentDiskLaunchTest)
#include "SilentDiskLaunchTest.moc"
