// ctest-labels: dbus
// A Velmo that has quit while its writes wait for a disk that does not answer cannot end
// (no process ends before its threads are back from the system), and keeps its folders'
// locks so that none of its late writes lands over a newer launch's. A launch meanwhile is
// refused, saying what is so: the last Velmo is still waiting for the disk, since when,
// and what the user can do, on standard error, in the log and (standard error being no
// terminal here, as for a launch from the menu) in a window, which a SIGTERM closes. Here
// the test process stands in for that Velmo: it holds the meetings folder's lock and has
// left the notes a Velmo leaves as its process ends, in the lock and aside, in the
// session's runtime folder. The disk it waits for may be one that no longer answers the
// new launch either (a frozen file system, held by a library put in front of the launch):
// what is found aside is found all the same.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

#include "platform/FolderLock.h"
#include "platform/Json.h"
#include "platform/PrivateBus.h"
#include "support/AppLaunch.h"
#include "support/MeetingFiles.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

class WaitingVelmoLaunchTest : public QObject {
    Q_OBJECT
    const QString binary = QStringLiteral(VELMO_BIN_DIR "/velmo");
    std::unique_ptr<test::PrivateBus> bus;
    std::unique_ptr<QTemporaryDir> home;

    QProcessEnvironment environment(bool frozen = false) const {
        auto env = test::AppLaunch::environment(home->path());
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus->address());
        env.insert("HOME", home->path());
        env.insert("VELMO_ENGINE_BIN", home->filePath("no-engine"));
        env.insert("XDG_RUNTIME_DIR", home->filePath("run"));
        if (frozen) {
            env.insert("LD_PRELOAD", QCoreApplication::applicationDirPath() + "/velmo-held-sync.so");
            env.insert("VELMO_TEST_HELD_FOLDER", home->filePath("data/Velmo"));
        }
        return env;
    }
    QString log() const { return test::AppLaunch::log(home->path()); }
    // Where the launches' notes aside go (none in `aside`'s absence).
    QString aside(bool noted = true) const { return noted ? home->filePath("run/velmo") : QString(); }

    // The refused launch's words on standard error, once its notice is shown; empty when it
    // ended first.
    QString refusal(QProcess& app) {
        QString said;
        test::waitUntil(
            [&] {
                said += QString::fromUtf8(app.readAllStandardError());
                return log().contains("folder notice shown") || app.state() == QProcess::NotRunning;
            },
            60000);
        said += QString::fromUtf8(app.readAllStandardError());
        return log().contains("folder notice shown") ? said : QString();
    }

private slots:
    void initTestCase() { QVERIFY2(QFile::exists(binary), "build the velmo target first"); }
    void init() {
        bus = std::make_unique<test::PrivateBus>();
        if (!bus->start())
            QSKIP("no dbus-daemon to run a private bus");
        home = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(home->path()).mkpath("run"));
        QVERIFY(QFile::setPermissions(home->filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    void cleanup() {
        bus.reset();
        home.reset();
    }

    void aLaunchRefusedByAVelmoWaitingForTheDiskSaysSo_data() {
        QTest::addColumn<bool>("noted");   // its note aside too, not only in its lock
        QTest::addColumn<bool>("frozen");  // the disk it waits for holds the new launch too
        QTest::newRow("noted in its lock") << false << false;
        QTest::newRow("noted aside") << true << false;
        QTest::newRow("noted aside, its disk frozen") << true << true;
    }
    void aLaunchRefusedByAVelmoWaitingForTheDiskSaysSo() {
        QFETCH(bool, noted);
        QFETCH(bool, frozen);
        const QString meetings = home->filePath("data/Velmo/meetings");
        FolderLock waiting;
        QVERIFY(waiting.acquire(meetings));
        const QDateTime since = QDateTime::currentDateTimeUtc().addSecs(-75);
        FolderLock::noteEnding(since, aside(noted));

        QProcess app;
        app.setProcessEnvironment(environment(frozen));
        app.start(binary, {"--no-source"});
        QVERIFY(app.waitForStarted(5000));
        const QString said = refusal(app);
        QVERIFY2(!said.isEmpty(), qPrintable(QString::fromUtf8(app.readAllStandardError()) + log().right(1500)));
        QVERIFY(test::AppLaunch::ends(app));
        QCOMPARE(app.exitCode(), 1);
        const QString when = since.toLocalTime().toString("yyyy-MM-dd HH:mm:ss");
        QVERIFY2(said.contains(QStringLiteral("is held by the last Velmo (process %1), which quit at %2 and is still "
                                              "waiting for the disk to take its writes")
                                   .arg(::getpid())
                                   .arg(when)),
                 qPrintable(said));
        QVERIFY2(said.contains("reconnect it, or restart the computer"), qPrintable(said));
        QVERIFY2(!said.contains("quit it"), qPrintable(said));
        QVERIFY2(log().contains("waiting for the disk since " + json::formatDate(since)), qPrintable(log().right(1500)));
    }

    // The last Velmo holds both its folders (the meetings folder's lock and the engine's):
    // the refusal names what frees both, and a launch that does as it says starts.
    void theRefusalsRemedyWorksAsWritten_data() {
        QTest::addColumn<bool>("frozen");
        QTest::newRow("its disk answers") << false;
        QTest::newRow("its disk frozen") << true;
    }
    void theRefusalsRemedyWorksAsWritten() {
        QFETCH(bool, frozen);
        FolderLock meetingsHeld;
        FolderLock engineHeld;
        QVERIFY(meetingsHeld.acquire(home->filePath("data/Velmo/meetings")));
        QVERIFY(engineHeld.acquire(home->filePath("root")));
        FolderLock::noteEnding(QDateTime::currentDateTimeUtc().addSecs(-75), aside());

        QProcess refused;
        refused.setProcessEnvironment(environment(frozen));
        refused.start(binary, {"--no-source"});
        QVERIFY(refused.waitForStarted(5000));
        const QString said = refusal(refused).trimmed();
        QVERIFY2(!said.isEmpty(), qPrintable(QString::fromUtf8(refused.readAllStandardError()) + log().right(1500)));
        QVERIFY(test::AppLaunch::ends(refused));
        QCOMPARE(refused.exitCode(), 1);
        // The remedy is what the line's last parentheses hold: flags and variables, each
        // folder (DIR, DIR1, DIR2) one of the launch's own.
        QVERIFY2(said.endsWith(')') && said.lastIndexOf('(') > 0, qPrintable(said));
        QString remedy = said.mid(said.lastIndexOf('(') + 1).chopped(1);
        remedy.remove(", two different folders");
        QProcessEnvironment env = environment(frozen);
        QStringList args{"--no-source"};
        for (const QString& part : remedy.split(" and ")) {
            const QStringList words = part.split(' ', Qt::SkipEmptyParts);
            for (int i = 0; i < words.size(); ++i) {
                const auto folder = [&](const QString& name) { return home->filePath("own/" + name); };
                if (words[i].contains('=')) {
                    const QString name = words[i].section('=', 0, 0);
                    env.insert(name, folder(words[i].section('=', 1)));
                } else if (words[i].startsWith("--") && i + 1 < words.size()) {
                    args << words[i] << folder(words[i + 1]);
                    ++i;
                } else {
                    QFAIL(qPrintable("not a remedy to follow: " + remedy));
                }
            }
        }
        QProcess following;
        following.setProcessEnvironment(env);
        following.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        following.start(binary, args);
        QVERIFY(following.waitForStarted(5000));
        QVERIFY2(test::waitUntil([&] { return log().contains("launch finished") || following.state() == QProcess::NotRunning; },
                                 60000),
                 qPrintable(log().right(1500)));
        QVERIFY2(log().contains("launch finished"), qPrintable(said + "\n" + log().right(1500)));
        QVERIFY(test::AppLaunch::ends(following));
    }

    // A plain launch, as from the menu, handed to a running Velmo that does not answer: its
    // words (that Velmo's process, what to do) reach the user in a window as well.
    void aLaunchTheRunningVelmoDoesNotAnswerSaysSoInAWindow() {
        QDBusConnection owner = QDBusConnection::connectToBus(bus->address(), "silent-owner");
        QVERIFY(owner.isConnected());
        // It owns the name and has nothing at the address a launch calls: the call fails.
        QVERIFY(owner.registerService("ai.velmo.Velmo"));

        QProcess app;
        app.setProcessEnvironment(environment());
        app.start(binary, {});
        QVERIFY(app.waitForStarted(5000));
        const QString said = refusal(app);
        QVERIFY2(!said.isEmpty(), qPrintable(QString::fromUtf8(app.readAllStandardError()) + log().right(1500)));
        QVERIFY2(said.contains(QStringLiteral("velmo: another instance owns ai.velmo.Velmo (process %1) but did not answer")
                                   .arg(::getpid())),
                 qPrintable(said));
        QVERIFY(test::AppLaunch::ends(app));
        QCOMPARE(app.exitCode(), 1);
        owner.unregisterService("ai.velmo.Velmo");
        QDBusConnection::disconnectFromBus("silent-owner");
    }

    // What a Velmo leaves as its process ends: its note, in its meetings folder's lock.
    void aVelmoLeavesItsNoteAsItsProcessEnds() {
        QProcess app;
        app.setProcessEnvironment(environment());
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(binary, {"--no-source"});
        QVERIFY(app.waitForStarted(5000));
        QVERIFY2(test::waitUntil([&] { return log().contains("launch finished"); }, 60000), qPrintable(log().right(1500)));
        const qint64 pid = app.processId();
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        QVERIFY(test::AppLaunch::ends(app));
        const std::optional<FolderLock::Ending> note = FolderLock::noteOf(
            test::fileBytes(home->filePath("data/Velmo/meetings/") + FolderLock::fileName));
        QVERIFY(note);
        QCOMPARE(note->pid, pid);
        QVERIFY(note->at >= before);
        // Ended: its lock is free, so its note says nothing to the next launch.
        QVERIFY(!FolderLock::ending(home->filePath("data/Velmo/meetings")));
    }
};

VELMO_TEST_CLASS(WaitingVelmoLaunchTest)
#include "WaitingVelmoLaunchTest.moc"
