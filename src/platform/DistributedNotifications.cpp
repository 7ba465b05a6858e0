#include "platform/DistributedNotifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

namespace velmo {

const QString DistributedNotifications::objectPath = QStringLiteral("/ai/velmo/Notify");
const QString DistributedNotifications::interfaceName = QStringLiteral("ai.velmo.Notify");
const QString DistributedNotifications::signalName = QStringLiteral("Post");

DistributedNotifications::DistributedNotifications(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {}

bool DistributedNotifications::post(const QString& name, const QVariant& object, QDBusConnection bus) {
    if (!bus.isConnected())
        return false;
    QDBusMessage signal = QDBusMessage::createSignal(objectPath, interfaceName, signalName);
    const QVariant carried = object.isValid() ? object : QVariant(QByteArray());
    signal << name << QVariant::fromValue(QDBusVariant(carried));
    return bus.send(signal);
}

bool DistributedNotifications::listen() {
    if (listening_)
        return true;
    if (!bus_.isConnected())
        return false;
    listening_ = bus_.connect(QString(), objectPath, interfaceName, signalName, this,
                              SLOT(onPost(QDBusMessage)));
    if (!listening_)
        return false;
    // The request to hear goes to the bus without waiting for its answer. The bus handles
    // a connection's messages in order: its answer to a question sent after the request
    // (any answer, an error included) comes once the request has been taken.
    const QDBusMessage question =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
    auto* answer = new QDBusPendingCallWatcher(bus_.asyncCall(question), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusError::ErrorType error = call->isError() ? call->error().type() : QDBusError::NoError;
        // No answer from the bus itself (the call timed out or the connection went): the
        // request may not have been taken.
        if (error == QDBusError::NoReply || error == QDBusError::Timeout || error == QDBusError::TimedOut ||
            error == QDBusError::Disconnected) {
            emit unconfirmed(call->error().message());
            return;
        }
        hearing_ = true;
        emit hearing();
    });
    return true;
}

void DistributedNotifications::onPost(const QDBusMessage& message) {
    // Anything but (s name, v object) is not one of ours.
    const QVariantList args = message.arguments();
    if (message.signature() != QLatin1String("sv") || args.size() != 2)
        return;
    const QString name = args.at(0).toString();
    QVariant value = qvariant_cast<QDBusVariant>(args.at(1)).variant();
    if (value.metaType() == QMetaType::fromType<QByteArray>() && value.toByteArray().isEmpty())
        value = QVariant();
    emit posted(name, value);
}

}  // namespace velmo
