#include "platform/Paths.h"

#include <QDir>

namespace velmo::Paths {

static QString xdg(const char* variable, const char* fallbackBelowHome) {
    QString value = qEnvironmentVariable(variable);
    // The XDG rules ignore relative paths.
    if (value.isEmpty() || !QDir::isAbsolutePath(value))
        value = home() + QLatin1Char('/') + QLatin1String(fallbackBelowHome);
    return QDir::cleanPath(value);
}

QString home() { return QDir::homePath(); }

QString dataRoot() { return xdg("XDG_DATA_HOME", ".local/share") + QStringLiteral("/Velmo"); }
QString stateDir() { return xdg("XDG_STATE_HOME", ".local/state") + QStringLiteral("/velmo"); }
QString configDir() { return xdg("XDG_CONFIG_HOME", ".config") + QStringLiteral("/velmo"); }
QString defaultsFile() { return configDir() + QStringLiteral("/defaults.json"); }
QString autostartFile() { return xdg("XDG_CONFIG_HOME", ".config") + QStringLiteral("/autostart/velmo.desktop"); }

QString display(const QString& path) {
    const QString h = QDir::cleanPath(home());
    const QString p = QDir::cleanPath(path);
    if (h.isEmpty() || h == QLatin1String("/"))
        return p;
    if (p == h)
        return QStringLiteral("~");
    if (p.startsWith(h + QLatin1Char('/')))
        return QStringLiteral("~") + p.mid(h.size());
    return p;
}

}  // namespace velmo::Paths
