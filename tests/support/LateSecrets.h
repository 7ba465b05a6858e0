#pragma once
// A real Secret Service (gnome-keyring) on a bus of its own that the test stops and lets
// go: a keyring still starting after login, or stuck. While held (SIGSTOP) the bus keeps
// every call for it; once let go (SIGCONT) it answers them, late.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>

#include "platform/PrivateBus.h"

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
    // secret-tool; waits for the daemon to take its name first.
    bool store(const QStringList& attributes, const QByteArray& secret) {
        for (int i = 0; i < 100 && daemon_.state() == QProcess::Running; ++i) {
            QProcess tool;
            tool.setProcessEnvironment(environment());
            tool.start(QStringLiteral("secret-tool"), QStringList{QStringLiteral("store"), QStringLiteral("--label=late")} + attributes);
            tool.write(secret);
            tool.closeWriteChannel();
            if (tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0)
                return true;
            QThread::msleep(50);
        }
        return false;
    }
    // What the daemon said, and whether it still runs: a failed store says why.
    QByteArray said() {
        return (daemon_.state() == QProcess::Running ? QByteArray("daemon running: ") : QByteArray("daemon ended: ")) +
               daemon_.readAll();
    }
    void hold() { ::kill(pid_t(daemon_.processId()), SIGSTOP); }
    void letGo() { ::kill(pid_t(daemon_.processId()), SIGCONT); }
    QString address() const { return bus_.address(); }

private:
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
};

}  // namespace velmo::test
