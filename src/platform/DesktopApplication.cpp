#include "platform/DesktopApplication.h"

#include <QDBusError>

#include "platform/Log.h"
#include "platform/SingleInstance.h"

namespace velmo {

const QString DesktopApplication::objectPath = QStringLiteral("/ai/velmo/Velmo");
const QString DesktopApplication::interfaceName = QStringLiteral("org.freedesktop.Application");

DesktopApplication::DesktopApplication(SingleInstance* instance) : QObject(instance), instance_(instance) {}

void DesktopApplication::Activate(const QVariantMap&) {
    if (!SingleInstance::callerIsUs(*this, "Activate", true))
        return;
    Log::info(QStringLiteral("activated by the desktop"));
    emit instance_->reopenRequested();
}

void DesktopApplication::Open(const QStringList& uris, const QVariantMap&) {
    // Only velmo: addresses are taken, and only from a caller whose user is known; one
    // address that is not ours refuses the whole call, before any is taken.
    if (!SingleInstance::callerIsUs(*this, "Open", false))
        return;
    for (const QString& uri : uris) {
        if (!SingleInstance::isVelmoAddress(uri)) {
            sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("only velmo: addresses are accepted"));
            Log::info(QStringLiteral("url refused: not a velmo: address"));
            return;
        }
    }
    for (const QString& uri : uris)
        instance_->take(uri);
}

void DesktopApplication::ActivateAction(const QString& actionName, const QVariantList&, const QVariantMap&) {
    // The desktop entry names no actions.
    Log::info(QStringLiteral("desktop action refused: ") + actionName.left(64));
    sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such action"));
}

}  // namespace velmo
