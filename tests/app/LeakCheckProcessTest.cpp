// ctest-labels: dbus
// The application ends with _Exit, which skips the exit hook in which LeakSanitizer
// checks: a sanitized build checks before its end. A block left unfreed on purpose is
// reported and the quit's status says so; a quit that leaked nothing reports nothing.
// Only a sanitized build checks for leaks: elsewhere the test is skipped.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "platform/LeakCheck.h"
#include "platform/PrivateBus.h"
#include "support/AppLaunch.h"
#include "support/MeetingFiles.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

class LeakCheckProcessTest : public QObject {
    Q_OBJECT

private slots:
    void aSanitizedQuitReportsWhatLeaked_data() {
        QTest::addColumn<bool>("leak");
        QTest::newRow("a block leaked on purpose") << true;
        QTest::newRow("nothing leaked") << false;
    }
    void aSanitizedQuitReportsWhatLeaked() {
#if !defined(__SANITIZE_ADDRESS__)
        QSKIP("only a sanitized build checks for leaks");
#endif
        QFETCH(bool, leak);
        test::PrivateBus bus;
        if (!bus.start())
            QSKIP("no dbus-daemon to run a private bus");
        QTemporaryDir home;
        const QString reports = home.filePath("reports");
        QVERIFY(QDir().mkpath(reports));
        QProcessEnvironment env = test::AppLaunch::environment(home.path());
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        env.insert("HOME", home.path());
        // The quit is the application's own: no engine is started.
        env.insert("VELMO_ENGINE_BIN", home.filePath("no-engine"));
        // The reports of this launch go to a folder of the test's, not to the run's, where
        // the leak made on purpose would fail the run.
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=1:log_path=" + reports + "/asan");
        if (leak)
            env.insert("VELMO_TEST_LEAK", "1");
        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QStringLiteral(VELMO_BIN_DIR "/velmo"), {"--no-source"});
        QVERIFY(app.waitForStarted(5000));
        const auto log = [&] { return test::AppLaunch::log(home.path()); };
        QVERIFY2(test::waitUntil([&] { return log().contains("launch finished"); }), qPrintable(log()));
        QVERIFY2(test::AppLaunch::ends(app), qPrintable(log().right(1500)));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);

        QString reported;
        for (const QString& name : QDir(reports).entryList(QDir::Files))
            reported += QString::fromUtf8(test::fileBytes(reports + "/" + name));
        if (leak) {
            QCOMPARE(app.exitCode(), LeakCheck::leakedStatus);
            QVERIFY2(reported.contains("LeakSanitizer"), qPrintable(reported));
            QVERIFY2(reported.contains(QStringLiteral("%1 byte(s)").arg(LeakCheck::leakedBytes)), qPrintable(reported));
        } else {
            QVERIFY2(reported.isEmpty(), qPrintable(reported));
            QCOMPARE(app.exitCode(), 0);
        }
    }
};

VELMO_TEST_CLASS(LeakCheckProcessTest)
#include "LeakCheckProcessTest.moc"
