#pragma once
// A D-Bus daemon of the test's own, so tests that own names (ai.velmo.Velmo) or launch
// the application never meet another test running at the same time on the shared
// session bus. Connections are made by name; everything stops with the object.
#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace velmo::test {

class PrivateBus {
public:
    PrivateBus() = default;
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    ~PrivateBus() { stop(); }

    // Starts the daemon; false when dbus-daemon is missing or does not come up. The
    // daemon finds service files under `environment`'s XDG_DATA_HOME and hands that
    // environment to the programs it starts.
    bool start(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        daemon_.setProcessEnvironment(environment);
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        daemon_.setProcessChannelMode(QProcess::SeparateChannels);
        daemon_.start();
        if (!daemon_.waitForStarted(5000))
            return false;
        while (!daemon_.canReadLine()) {
            if (!daemon_.waitForReadyRead(5000))
                return false;
        }
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        return !address_.isEmpty();
    }
    void stop() {
        for (const QString& name : names_)
            QDBusConnection::disconnectFromBus(name);
        names_.clear();
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.terminate();
            if (!daemon_.waitForFinished(3000)) {
                daemon_.kill();
                daemon_.waitForFinished(1000);
            }
        }
    }

    QString address() const { return address_; }
    // A connection of its own to the private bus (one per name).
    QDBusConnection connect(const QString& name) {
        const QString full = QStringLiteral("velmo-test-") + name;
        names_.append(full);
        return QDBusConnection::connectToBus(address_, full);
    }

private:
    QProcess daemon_;
    QString address_;
    QStringList names_;
};

}  // namespace velmo::test
