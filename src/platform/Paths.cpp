/*
 * Works out where the program's files live, from the environment, the home folder and the
 * program's own location. The XDG variables are read anew at each call, with a fixed place below
 * home as the fallback. Overrides for the meetings, people and private memory folders are kept in
 * function-local statics and win over the computed places. Nothing here creates a folder or checks
 * that one exists; the functions only build paths.
 */
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <unistd.h>

namespace velmo::Paths {

static QString xdg(const char* variable, const char* fallbackBelowHome) {
    QString value = qEnvironmentVariable(variable);
    // The XDG rules ignore relative paths.
    if (value.isEmpty() || !QDir::isAbsolutePath(value))
        value = home() + QLatin1Char('/') + QLatin1String(fallbackBelowHome);
    return QDir::cleanPath(value);
}

QString home() { return QDir::homePath(); }

static bool inLibexec(const QString& programDir) {
    return QDir::cleanPath(programDir).endsWith(QStringLiteral("/libexec/velmo"));
}

// "/usr/libexec/velmo" goes up two folders and "/usr/bin" one, and both give "/usr".
QString installPrefix(const QString& programDir) {
    return QDir::cleanPath(programDir + (inLibexec(programDir) ? QStringLiteral("/../..") : QStringLiteral("/..")));
}

// Needs the application object to exist, since Qt takes the program's folder from it.
QString shareDir() { return installPrefix(QCoreApplication::applicationDirPath()) + QStringLiteral("/share"); }

QString launcherProgram(const QString& programDir) {
    if (inLibexec(programDir))
        return installPrefix(programDir) + QStringLiteral("/bin/velmo");
    return QDir::cleanPath(programDir) + QStringLiteral("/velmo");
}

QString dataRoot() { return xdg("XDG_DATA_HOME", ".local/share") + QStringLiteral("/Velmo"); }
QString stateDir() { return xdg("XDG_STATE_HOME", ".local/state") + QStringLiteral("/velmo"); }
QString configDir() { return xdg("XDG_CONFIG_HOME", ".config") + QStringLiteral("/velmo"); }
QString cacheDir() { return xdg("XDG_CACHE_HOME", ".cache") + QStringLiteral("/velmo"); }
static QString& privateMemoryOverride() {
    static QString value;
    return value;
}
// Empty when the session names no usable runtime folder; runtimeDir() then falls back to private
// memory, and runtimeInstead() has nothing to map.
static QString sessionRuntimeDir() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime))
        return {};
    return QDir::cleanPath(runtime) + QStringLiteral("/velmo");
}
QString runtimeDir() {
    const QString session = sessionRuntimeDir();
    return session.isEmpty() ? privateMemoryDir() : session;
}
QString privateMemoryDir() {
    if (!privateMemoryOverride().isEmpty())
        return privateMemoryOverride();
    // /dev/shm is shared by all accounts, so the user id keeps their folders apart:
    // "/dev/shm/velmo-1000" for id 1000.
    return QStringLiteral("/dev/shm/velmo-") + QString::number(::geteuid());
}
// The added slash keeps "/run/velmo2" from counting as below "/run/velmo"; the folder itself does
// not count either. An empty folder must match nothing, as the slash alone would match every
// absolute path.
static bool below(const QString& path, const QString& folder) {
    return !folder.isEmpty() && QDir::cleanPath(path).startsWith(folder + QLatin1Char('/'));
}
bool inPrivateMemory(const QString& path) { return below(path, privateMemoryDir()); }
// Maps a path in the session's runtime folder to the same place in private memory:
// "/run/user/1000/velmo/a" becomes "/dev/shm/velmo-1000/a". Empty for a path that is not below
// that folder.
QString runtimeInstead(const QString& path) {
    const QString session = sessionRuntimeDir();
    if (!below(path, session))
        return {};
    return privateMemoryDir() + QDir::cleanPath(path).mid(session.size());
}
void setPrivateMemoryDirOverride(const QString& path) {
    privateMemoryOverride() = path.isEmpty() ? QString() : QDir::cleanPath(QDir::current().absoluteFilePath(path));
}
QString defaultsFile() { return configDir() + QStringLiteral("/defaults.json"); }
QString applicationsDir() { return xdg("XDG_DATA_HOME", ".local/share") + QStringLiteral("/applications"); }
QString dbusServicesDir() { return xdg("XDG_DATA_HOME", ".local/share") + QStringLiteral("/dbus-1/services"); }
QString mimeAppsList() { return xdg("XDG_CONFIG_HOME", ".config") + QStringLiteral("/mimeapps.list"); }
QString autostartFile() { return xdg("XDG_CONFIG_HOME", ".config") + QStringLiteral("/autostart/velmo.desktop"); }

static QString& meetingsOverride() {
    static QString value;
    return value;
}
static QString& peopleOverride() {
    static QString value;
    return value;
}

// Resolved when it is set, so a later change of the working directory does not move the folder. An
// empty path stays empty, which clears the override.
static QString absoluteFromHere(const QString& path) {
    return path.isEmpty() ? QString() : QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

void setMeetingsDirOverride(const QString& path) { meetingsOverride() = absoluteFromHere(path); }
void setPeopleDirOverride(const QString& path) { peopleOverride() = absoluteFromHere(path); }

QString meetingsDir() {
    if (!meetingsOverride().isEmpty())
        return meetingsOverride();
    return dataRoot() + QStringLiteral("/meetings");
}

// An override of the meetings folder alone moves this one too: with meetings at "/tmp/t/meetings",
// people are at "/tmp/t/people" and not among the user's real data.
QString peopleDir() {
    if (!peopleOverride().isEmpty())
        return peopleOverride();
    if (!meetingsOverride().isEmpty()) {
        // Beside the meetings folder, whether or not either exists yet.
        return QDir::cleanPath(QFileInfo(meetingsOverride()).path() + QStringLiteral("/people"));
    }
    return dataRoot() + QStringLiteral("/people");
}

QString display(const QString& path) {
    const QString h = QDir::cleanPath(home());
    const QString p = QDir::cleanPath(path);
    // With "/" as home, shortening would only obscure system paths, so they stay whole.
    if (h.isEmpty() || h == QLatin1String("/"))
        return p;
    if (p == h)
        return QStringLiteral("~");
    // Compared with the slash, so for the home "/home/ann" the path "/home/ann/x" reads "~/x" and
    // "/home/anna" stays as it is.
    if (p.startsWith(h + QLatin1Char('/')))
        return QStringLiteral("~") + p.mid(h.size());
    return p;
}

}  // namespace velmo::Paths
