#pragma once
// Running the velmo program from a test: the environment of a launch whose folders all lie
// under one test folder (the real engine program beside it, offscreen, never a login item),
// and reading the log it writes there.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <csignal>
#include <memory>

#include "platform/BoundedFile.h"
#include "platform/PrivateBus.h"
#include "support/Patience.h"

namespace velmo::test::AppLaunch {

// Data under `dir`/data (shared by every launch of the folder, as the lock and marker
// files are); state, settings and the engine's root under `dir`, with `tag` appended
// when several launches share the folder.
inline QProcessEnvironment environment(const QString& dir, const QString& tag = {}) {
    const QString suffix = tag.isEmpty() ? QString() : QStringLiteral("-") + tag;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), dir + QStringLiteral("/state") + suffix);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/config") + suffix);
    env.insert(QStringLiteral("VELMO_ENGINE_BIN"), QStringLiteral(VELMO_BIN_DIR "/velmo-engine"));
    env.insert(QStringLiteral("VELMO_ROOT"), dir + QStringLiteral("/root") + suffix);
    env.remove(QStringLiteral("VELMO_LOGIN_ITEM"));
    return env;
}

// What the launch with that folder and tag has logged so far. Read as the program reads
// its files: whatever else a test put in the log's place reads as nothing.
inline QString log(const QString& dir, const QString& tag = {}) {
    const QString suffix = tag.isEmpty() ? QString() : QStringLiteral("-") + tag;
    return QString::fromUtf8(
        BoundedFile::readOrEmpty(dir + QStringLiteral("/state") + suffix + QStringLiteral("/velmo/app.log"), 64 << 20));
}

// A Secret Service on the bus at `busAddress`, its keyring under `home`: a launch reads
// stored connections from it, and without one every read waits for the bus's activation
// time-out. Without the daemon installed the launch is only slower. Its control socket
// lies under `home` too: in the session's runtime folder it would take the place of the
// session keyring's own and remove it on exit, and a keyring the session's bus starts
// later would then find no keyring running and make one of its own.
inline void startKeyring(const QString& busAddress, const QString& home) {
    QProcess keyring;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    const QString run = home + QStringLiteral("/keyring-run");
    if (QDir().mkpath(run) && QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
    env.remove(QStringLiteral("GNOME_KEYRING_CONTROL"));
    keyring.setProcessEnvironment(env);
    keyring.start(QStringLiteral("gnome-keyring-daemon"), {QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!keyring.waitForStarted(5000))
        return;
    keyring.write("test");  // an empty password would make it ask for a new keyring
    keyring.closeWriteChannel();
    keyring.waitForFinished(5000);
}

// Prints the stacks of a running launch's threads (where gdb is installed), so that what
// holds it can be read from the test's output.
inline void printStacks(const QProcess& process) {
    const QString gdb = QStandardPaths::findExecutable(QStringLiteral("gdb"));
    if (gdb.isEmpty() || process.state() == QProcess::NotRunning)
        return;
    QProcess stacks;
    stacks.setProcessChannelMode(QProcess::ForwardedChannels);
    stacks.start(gdb, {QStringLiteral("-p"), QString::number(process.processId()), QStringLiteral("-batch"),
                       QStringLiteral("-ex"), QStringLiteral("thread apply all bt")});
    stacks.waitForFinished(kPatienceMs);
}

// Sends `signal` to a running launch and waits for it to end: a liveness bound, not a
// measure of speed, so it is generous for a loaded machine. A launch that does not end
// has its threads' stacks printed (printStacks), and is then killed. True when it ended by itself.
inline bool ends(QProcess& process, int signal = SIGTERM) {
    if (process.state() == QProcess::NotRunning)
        return true;
    ::kill(process.processId(), signal);
    if (process.waitForFinished(2 * kPatienceMs))
        return true;
    printStacks(process);
    process.kill();
    process.waitForFinished();
    return false;
}

// A launch of the built program on a disk that does not answer: a bus of its own, its
// folders under a fresh test folder, no engine, and the held disk (velmo-held-sync) put in
// front of it, which the environment's VELMO_TEST_HELD_*, VELMO_TEST_SILENT_FOLDER and
// VELMO_TEST_SLOW_FOLDER aim.
class HeldDiskLaunch {
public:
    const QString binary = QStringLiteral(VELMO_BIN_DIR "/velmo");
    const QString heldSync = QCoreApplication::applicationDirPath() + QStringLiteral("/velmo-held-sync.so");

    // What is not built (for initTestCase); empty when both are.
    QString missing() const {
        if (!QFile::exists(binary))
            return QStringLiteral("build the velmo target first");
        if (!QFile::exists(heldSync))
            return QStringLiteral("build the velmo-held-sync target first");
        return {};
    }
    // A fresh bus and folder for one test (init); false when no bus can be run.
    bool begin() {
        bus_ = std::make_unique<PrivateBus>();
        if (!bus_->start())
            return false;
        home_ = std::make_unique<QTemporaryDir>();
        return true;
    }
    void end() {
        bus_.reset();
        home_.reset();
    }
    QString home() const { return home_->path(); }
    QProcessEnvironment environment() const {
        QProcessEnvironment env = AppLaunch::environment(home());
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_->address());
        env.insert(QStringLiteral("HOME"), home());
        env.insert(QStringLiteral("VELMO_ENGINE_BIN"), home_->filePath(QStringLiteral("no-engine")));
        env.insert(QStringLiteral("LD_PRELOAD"), heldSync);
        return env;
    }
    QString log() const { return AppLaunch::log(home()); }

private:
    std::unique_ptr<PrivateBus> bus_;
    std::unique_ptr<QTemporaryDir> home_;
};

inline // The running engine program started by the process `pid`, or 0.
qint64 engineOf(qint64 pid) {
    for (const QString& task : QDir(QString("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(QString("/proc/%1/task/%2/children").arg(pid).arg(task));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& c : f.readAll().split(' ')) {
            const qint64 child = c.trimmed().toLongLong();
            QFile comm(QString("/proc/%1/comm").arg(child));
            if (child > 0 && comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "velmo-engine")
                return child;
        }
    }
    return 0;
}

}  // namespace velmo::test::AppLaunch
