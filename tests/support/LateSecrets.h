#pragma once
// A real Secret Service (gnome-keyring) on a bus of its own that the test stops and lets
// go: a keyring still starting after login, or stuck. While held (SIGSTOP) the bus keeps
// every call for it; once let go (SIGCONT) it answers them, late.
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>

#include "platform/PrivateBus.h"
#include "support/Patience.h"
#include "support/TaskTestUtil.h"

namespace velmo::test {

class LateSecrets {
public:
    LateSecrets() = default;
    LateSecrets(const LateSecrets&) = delete;
    LateSecrets& operator=(const LateSecrets&) = delete;
    ~LateSecrets() {
        if (daemon_.state() != QProcess::NotRunning) {
            ::kill(pid_t(daemon_.processId()), SIGCONT);
            daemon_.terminate();
            if (!daemon_.waitForFinished(3000)) {
                daemon_.kill();
                daemon_.waitForFinished(1000);
            }
        }
    }

    // Starts the bus and an unlocked keyring on it; false when either is missing here.
    bool start() {
        if (!dir_.isValid() || !bus_.start())
            return false;
        QDir(dir_.path()).mkpath(QStringLiteral("home"));
        QDir(dir_.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(dir_.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        daemon_.setProcessEnvironment(environment());
        daemon_.setProgram(QStringLiteral("gnome-keyring-daemon"));
        daemon_.setArguments({QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                              QStringLiteral("--components=secrets")});
        daemon_.setProcessChannelMode(QProcess::MergedChannels);
        daemon_.start();
        if (!daemon_.waitForStarted(5000))
            return false;
        // The login keyring's password (it must not be empty, or the daemon asks for one).
        daemon_.write("test");
        daemon_.closeWriteChannel();
        // Written now: the waits that follow turn no event loop that would write it.
        return daemon_.waitForBytesWritten(5000) || daemon_.bytesToWrite() == 0;
    }
    // Stores `secret` under the attributes `attributes` ("service ... account ...") through
    // secret-tool, once this daemon owns the Secret Service's name on the bus. Asked before
    // then, the bus starts the Secret Service its service files name, in the test's own
    // environment; with no keyring of that environment's found, that one takes the name,
    // asks for a new keyring on no display, and every store fails. False when the daemon
    // never took the name or the store failed; said() says which and what was seen.
    bool store(const QStringList& attributes, const QByteArray& secret) {
        if (!ownsTheName())
            return false;
        QProcess tool;
        tool.setProcessEnvironment(environment());
        tool.start(QStringLiteral("secret-tool"), QStringList{QStringLiteral("store"), QStringLiteral("--label=late")} + attributes);
        tool.write(secret);
        tool.closeWriteChannel();
        if (tool.waitForFinished(kPatienceMs) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0)
            return true;
        why_ = QStringLiteral("secret-tool store %1 (exit %2): %3")
                   .arg(tool.state() == QProcess::NotRunning ? QStringLiteral("ended") : QStringLiteral("did not end"))
                   .arg(tool.exitCode())
                   .arg(QString::fromUtf8(tool.readAllStandardError()).trimmed());
        return false;
    }
    // Why the last store failed, what the daemon said and whether it still runs.
    QByteArray said() {
        return why_.toUtf8() + "; " +
               (daemon_.state() == QProcess::Running ? QByteArray("daemon running: ") : QByteArray("daemon ended: ")) +
               daemon_.readAll();
    }
    void hold() { ::kill(pid_t(daemon_.processId()), SIGSTOP); }
    void letGo() { ::kill(pid_t(daemon_.processId()), SIGCONT); }
    QString address() const { return bus_.address(); }

private:
    // Waits until the Secret Service's name on the bus is this daemon's. Asks the bus
    // only who owns the name, which starts nothing.
    bool ownsTheName() {
        const QString name = QStringLiteral("org.freedesktop.secrets");
        QDBusConnection bus = bus_.connect(QStringLiteral("late-secrets"));
        const qint64 own = daemon_.processId();
        uint owner = 0;
        waitUntil([&] {
            if (daemon_.state() != QProcess::Running)
                return true;
            const QDBusReply<uint> pid = bus.interface()->servicePid(name);
            owner = pid.isValid() ? pid.value() : 0;
            return owner != 0;
        });
        if (owner != 0 && owner == own)
            return true;
        if (owner != 0)
            why_ = QStringLiteral("%1 is owned by pid %2 (%3), not by the test's keyring daemon (pid %4)")
                       .arg(name)
                       .arg(owner)
                       .arg(commandOf(owner))
                       .arg(own);
        else if (daemon_.state() != QProcess::Running)
            why_ = QStringLiteral("the keyring daemon ended before it took %1").arg(name);
        else
            why_ = QStringLiteral("the keyring daemon (pid %1) did not take %2 within %3 ms").arg(own).arg(name).arg(kPatienceMs);
        return false;
    }
    static QString commandOf(uint pid) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        return cmdline.open(QIODevice::ReadOnly) ? QString::fromUtf8(cmdline.readAll().replace('\0', ' ')).trimmed() : QString();
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir_.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.filePath(QStringLiteral("run")));
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        env.remove(QStringLiteral("GNOME_KEYRING_CONTROL"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.address());
        return env;
    }

    QTemporaryDir dir_;
    PrivateBus bus_;
    QProcess daemon_;
    QString why_;
};

}  // namespace velmo::test
