#include "platform/DistributedNotifications.h"

#include <QDBusMessage>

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
                              SLOT(onPost(QString, QDBusVariant)));
    return listening_;
}

void DistributedNotifications::onPost(const QString& name, const QDBusVariant& object) {
    QVariant value = object.variant();
    if (value.metaType() == QMetaType::fromType<QByteArray>() && value.toByteArray().isEmpty())
        value = QVariant();
    emit posted(name, value);
}

}  // namespace velmo
