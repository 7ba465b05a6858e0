#pragma once
// The freedesktop application interface (org.freedesktop.Application) of the instance that
// owns ai.velmo.Velmo, at /ai/velmo/Velmo, the path that interface takes for that name. A
// desktop that launches D-Bus activatable entries opens velmo: addresses with Open() over
// the session bus, so the browser's sign-in callback never appears on a command line; and
// starts or raises Velmo with Activate(). Calls are checked and handled as SingleInstance's
// own Reopen and OpenURL are.
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace velmo {

class SingleInstance;

class DesktopApplication : public QObject, public QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    static const QString objectPath;     // "/ai/velmo/Velmo"
    static const QString interfaceName;  // "org.freedesktop.Application"

    explicit DesktopApplication(SingleInstance* instance);

public slots:
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData);
    Q_SCRIPTABLE void Open(const QStringList& uris, const QVariantMap& platformData);
    Q_SCRIPTABLE void ActivateAction(const QString& actionName, const QVariantList& parameter,
                                     const QVariantMap& platformData);

private:
    SingleInstance* instance_;
};

}  // namespace velmo
