#pragma once
// A Secret Service that takes every call and answers none, on a private bus of its own:
// a keyring daemon that is stopped (SIGSTOP), still starting, or held by a prompt no one
// sees. Every call waits for the bus's 25 s time-out on the caller's side. It owns the name
// org.freedesktop.secrets on every path, and counts the calls it was sent.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QStringList>
#include <atomic>

#include "platform/PrivateBus.h"

namespace velmo::test {

class SilentSecrets {
public:
    SilentSecrets() = default;
    SilentSecrets(const SilentSecrets&) = delete;
    SilentSecrets& operator=(const SilentSecrets&) = delete;
    ~SilentSecrets() {
        if (connected_)
            QDBusConnection::disconnectFromBus(name());
    }

    // Starts the bus and takes the name; false when no dbus-daemon runs here.
    bool start() {
        if (!bus_.start())
            return false;
        QDBusConnection c = QDBusConnection::connectToBus(bus_.address(), name());
        connected_ = true;
        return c.isConnected() && c.registerService(QStringLiteral("org.freedesktop.secrets")) &&
               c.registerVirtualObject(QStringLiteral("/"), &object_, QDBusConnection::SubPath);
    }
    QString address() const { return bus_.address(); }
    int calls() const { return object_.calls; }
    // The members called, in order ("GetAll", "OpenSession", ...).
    QStringList members() const {
        QMutexLocker lock(&object_.mutex);
        return object_.members;
    }

private:
    class Silent : public QDBusVirtualObject {
    public:
        std::atomic<int> calls{0};
        mutable QMutex mutex;
        QStringList members;
        QString introspect(const QString&) const override { return {}; }
        bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
            {
                QMutexLocker lock(&mutex);
                members << message.member();
            }
            ++calls;
            return true;  // taken, and never answered
        }
    };
    QString name() const { return QStringLiteral("velmo-silent-secrets-%1").arg(quintptr(this)); }

    PrivateBus bus_;
    Silent object_;
    bool connected_ = false;
};

}  // namespace velmo::test
