/*
 * Holds one shared pair of flags, the desktop's wish and the forced one, and signals when either
 * changes. watchDesktop() subscribes to the settings portal and asks for the current value once;
 * the answer and later signals both end in setSystemReducesMotion(), which drops repeats.
 */
#include "design/Motion.h"

#include <QJSEngine>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace velmo {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString interfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");

// The portal wraps its answer in one or two variants.
QVariant unwrap(QVariant v) {
    // Unwraps until a plain value is left, so that callers can test for a bool directly.
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    return v;
}

}  // namespace

Motion::Motion(QObject* parent) : QObject(parent) {}

Motion& Motion::shared() {
    static Motion* instance = new Motion(nullptr);
    return *instance;
}

Motion* Motion::create(QQmlEngine*, QJSEngine*) {
    // An engine would otherwise own the object it gets from here and delete it, while C++ code and
    // other engines still use it.
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

void Motion::setForcedReduceMotion(bool on) {
    if (forced_ == on)
        return;
    forced_ = on;
    emit changed();
}

void Motion::setSystemReducesMotion(bool on) {
    if (system_ == on)
        return;
    system_ = on;
    emit changed();
}

void Motion::watchDesktop() {
    if (watching_)
        return;
    watching_ = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribing before the read leaves no gap between the two in which a change would go
    // unheard.
    bus.connect(portalService, portalPath, portalSettings, QStringLiteral("SettingChanged"), this,
                SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, portalSettings, QStringLiteral("Read"));
    read << interfaceGroup << animationsKey;
    // The call is asynchronous, so start-up does not wait for the portal; after an error or the
    // 2000 ms timeout the flag stays as it was.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<QDBusVariant> reply = *w;
        if (!reply.isError()) {
            const QVariant v = unwrap(QVariant::fromValue(reply.value()));
            // The key says whether animations are on, so its value is inverted: false turns
            // reduced motion on. Other types are ignored.
            if (v.typeId() == QMetaType::Bool)
                setSystemReducesMotion(!v.toBool());
        }
        w->deleteLater();
    });
}

void Motion::portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    // The signal reports other desktop settings too, so both group and key must match.
    if (group != interfaceGroup || key != animationsKey)
        return;
    const QVariant v = unwrap(value.variant());
    if (v.typeId() == QMetaType::Bool)
        setSystemReducesMotion(!v.toBool());
}

}  // namespace velmo
