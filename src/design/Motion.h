#pragma once
// Whether views reduce their motion: when the desktop asks for fewer animations, or when
// the launch flag --reduce-motion forces it. The flag only adds to the desktop's setting,
// it never switches reduced motion off. A view that animates reads Motion.reducesMotion
// and then uses Theme.reduced and leaves out scale, blur and repeating effects.
#include <QDBusVariant>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace velmo {

class Motion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool reducesMotion READ reducesMotion NOTIFY changed)
    Q_PROPERTY(bool systemReducesMotion READ systemReducesMotion NOTIFY changed)
    Q_PROPERTY(bool forcedReduceMotion READ forcedReduceMotion NOTIFY changed)
public:
    static bool reduces(bool system, bool forced) { return system || forced; }

    // No default argument: a type QML can construct on its own would get a fresh instance
    // in every engine instead of the shared one (Qt 6.4 prefers the constructor to create()).
    explicit Motion(QObject* parent);

    // The process's one instance.
    static Motion& shared();
    // QML shares the one instance.
    static Motion* create(QQmlEngine*, QJSEngine*);

    bool reducesMotion() const { return reduces(system_, forced_); }
    bool systemReducesMotion() const { return system_; }
    bool forcedReduceMotion() const { return forced_; }

    // From the launch flag, once at start.
    void setForcedReduceMotion(bool on);
    // The desktop's setting (also followed on its own once watchDesktop() ran).
    void setSystemReducesMotion(bool on);
    // Reads the desktop's animation setting through the settings portal and follows it.
    // Without a portal the setting counts as off.
    void watchDesktop();

signals:
    void changed();

private slots:
    void portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    bool system_ = false;
    bool forced_ = false;
    bool watching_ = false;
};

}  // namespace velmo
