#pragma once
// Notifications between processes of the session: the D-Bus signal
// Post(s name, v object) of interface ai.velmo.Notify on path /ai/velmo/Notify, sent by
// any process and heard by every listener. The debug control channel rides on it.
//
// From a shell:
//   dbus-send --session --type=signal /ai/velmo/Notify ai.velmo.Notify.Post
//     string:ai.velmo.debug variant:string:state   (one command line)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QVariant>

namespace velmo {

class DistributedNotifications : public QObject {
    Q_OBJECT
public:
    static const QString objectPath;     // "/ai/velmo/Notify"
    static const QString interfaceName;  // "ai.velmo.Notify"
    static const QString signalName;     // "Post"

    explicit DistributedNotifications(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    // Sends a notification to every listener of the session. An invalid `object` is a
    // notification without object (sent as an empty byte array, the one value a sender
    // never means as an object). False when no bus is reachable.
    static bool post(const QString& name, const QVariant& object = {},
                     QDBusConnection bus = QDBusConnection::sessionBus());

    // Starts hearing every notification, from any sender. False without a bus. The bus
    // takes the request to hear them on its own time: a notification sent before it has
    // (from any connection, this one included) may go unheard. hearing() follows once the
    // bus has answered a question asked after the request, so every notification sent
    // from then on is heard.
    bool listen();
    bool listening() const { return listening_; }
    bool isHearing() const { return hearing_; }

signals:
    // `object` is the value carried (a QString for a text, QVariant() when there was none).
    void posted(const QString& name, const QVariant& object);
    // The bus has taken the request to hear every notification.
    void hearing();
    // The bus did not answer after the request (`why`): what is heard is not known.
    void unconfirmed(const QString& why);

public slots:
    // Delivered by the bus (it calls public slots only); not for callers.
    void onPost(const QDBusMessage& message);

private:
    QDBusConnection bus_;
    bool listening_ = false;
    bool hearing_ = false;
};

}  // namespace velmo
