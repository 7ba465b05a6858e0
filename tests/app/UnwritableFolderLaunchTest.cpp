// A data folder whose permissions forbid a new file (mode 0500: the user's own chmod, a
// restore from a backup, a folder left by another account) is read-only to Velmo as a
// read-only disk is, even while the lock file an earlier launch left inside can still be
// opened for writing. The built application runs as a user without root (root passes
// every permission check), on every road to the folder: the standard one, one given with
// --meetings-dir, the data root that holds the people folder, the engine's root. It says
// which folder cannot be written and opens the meetings read-only, starting a meeting off.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "platform/FolderLock.h"
#include "support/AppLaunch.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"
#include "support/Unprivileged.h"

using namespace velmo;

class UnwritableFolderLaunchTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        if (test::Unprivileged::isRoot() && QStandardPaths::findExecutable("setpriv").isEmpty())
            QSKIP("needs setpriv to run the application as a user without root");
    }

    void theFolderOpensReadOnly_data() {
        QTest::addColumn<QString>("locked");       // the folder an earlier launch locked, under the home
        QTest::addColumn<QString>("unwritable");   // the folder made 0500
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QString>("named");        // the folder the notice names
        QTest::newRow("meetings folder") << "data/Velmo/meetings" << "data/Velmo/meetings" << QStringList()
                                         << "~/data/Velmo/meetings";
        QTest::newRow("--meetings-dir") << "elsewhere/meetings" << "elsewhere/meetings"
                                        << QStringList{"--meetings-dir", "HOME/elsewhere/meetings"}
                                        << "~/elsewhere/meetings";
        QTest::newRow("data root") << "data/Velmo/meetings" << "data/Velmo" << QStringList() << "~/data/Velmo/people";
        QTest::newRow("engine root") << "root" << "root" << QStringList() << "~/root";
    }
    void theFolderOpensReadOnly() {
        QFETCH(QString, locked);
        QFETCH(QString, unwritable);
        QFETCH(QStringList, flags);
        QFETCH(QString, named);
        QTemporaryDir home;
        // Every folder of the launch, as an earlier launch of this user left them.
        for (const QString& folder : {QStringLiteral("data/Velmo/meetings"), QStringLiteral("root"),
                                      QStringLiteral("run"), locked}) {
            QVERIFY(QDir().mkpath(home.filePath(folder)));
            FolderLock earlier;
            QVERIFY(earlier.acquire(home.filePath(folder)));
        }
        // The build folder may lie where the unprivileged user cannot reach it (a clone in
        // a private temporary folder): the launch runs copies of the two programs kept in
        // its home.
        const QString programs = home.filePath("programs");
        QVERIFY(QDir().mkpath(programs));
        for (const char* name : {"velmo", "velmo-app"})
            QVERIFY(QFile::copy(QStringLiteral(VELMO_BIN_DIR "/") + name, programs + "/" + name));
        const QString binary = programs + "/velmo";
        QVERIFY(test::Unprivileged::giveTree(home.path()));
        QVERIFY(::chmod(QFile::encodeName(home.filePath(unwritable)).constData(), 0500) == 0);
        const auto restore = qScopeGuard([&] { ::chmod(QFile::encodeName(home.filePath(unwritable)).constData(), 0700); });

        QProcessEnvironment env = test::AppLaunch::environment(home.path());
        env.insert("HOME", home.path());
        env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
        // No session bus: the launch runs alone, as it does without one.
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.filePath("no-bus"));
        env.insert("VELMO_ENGINE_BIN", home.filePath("no-engine"));
        QStringList args{"--no-source"};
        for (const QString& flag : flags)
            args.append(QString(flag).replace("HOME", home.path()));
        const QStringList command = test::Unprivileged::program(binary, args);
        QProcess app;
        app.setProcessEnvironment(env);
        app.start(command.first(), command.mid(1));
        QVERIFY(app.waitForStarted(5000));
        const auto log = [&] { return test::AppLaunch::log(home.path()); };
        const QString told = "data folder not writable: " + named + ": " + QString::fromLocal8Bit(std::strerror(EACCES)) +
                             "; meetings read-only";
        const bool launched = test::waitUntil([&] { return log().contains("launch finished"); }, 30000);
        app.terminate();
        if (!app.waitForFinished(30000)) {
            app.kill();
            app.waitForFinished();
        }
        const QString errors = QString::fromUtf8(app.readAllStandardError());
        QVERIFY2(launched, qPrintable(log() + errors));
        QVERIFY2(log().contains(told), qPrintable(log()));
        QVERIFY2(errors.contains("velmo: " + named + " cannot be written"), qPrintable(errors));
        // Nobody keeps house in a folder that cannot be written.
        QVERIFY2(log().contains("housekeeping left to the running instance"), qPrintable(log()));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
    }
};

VELMO_TEST_CLASS(UnwritableFolderLaunchTest)
#include "UnwritableFolderLaunchTest.moc"
