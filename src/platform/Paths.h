#pragma once
// Every folder the application uses is decided here. File and folder names inside them
// are the system's own and stay as they are.
#include <QString>

namespace velmo::Paths {

// Application data: meetings, people, models, the engine's data root, lock and marker files.
// $XDG_DATA_HOME/Velmo (default ~/.local/share/Velmo).
QString dataRoot();
// Logs: app.log, engine.log, engine.log.1, reports. $XDG_STATE_HOME/velmo.
QString stateDir();
// Stored settings: $XDG_CONFIG_HOME/velmo.
QString configDir();
// The toolkit's caches (its compiled views): $XDG_CACHE_HOME/velmo, where Qt puts the
// application's cache location.
QString cacheDir();
// What lasts only for the session (the keeps for now): $XDG_RUNTIME_DIR/velmo; when the
// session names no runtime folder (or a relative one, which the XDG rules ignore), the
// private folder on the memory file system (privateMemoryDir).
QString runtimeDir();
// A folder of the user's own on the memory file system, /dev/shm/velmo-<uid>: what lasts
// until a restart when the session's runtime folder is missing or no folder. It lies in a
// place every account shares, so it is used only when it is the user's, no link and closed
// to others (OwnFolder, closed to others), and made so (0700).
QString privateMemoryDir();
// Whether `path` lies in privateMemoryDir().
bool inPrivateMemory(const QString& path);
// For a path in the session's runtime folder, the same path in privateMemoryDir(): where
// what the runtime folder cannot take (it is no folder) goes instead. Empty for any other.
QString runtimeInstead(const QString& path);
// Where privateMemoryDir() is, for a test; an empty value removes the override.
void setPrivateMemoryDirOverride(const QString& path);
// The user-defaults file: configDir()/defaults.json.
QString defaultsFile();
// XDG autostart entry: $XDG_CONFIG_HOME/autostart/velmo.desktop.
QString autostartFile();
// Desktop entries of the user: $XDG_DATA_HOME/applications.
QString applicationsDir();
// Session bus service files of the user: $XDG_DATA_HOME/dbus-1/services.
QString dbusServicesDir();
// The user's default applications: $XDG_CONFIG_HOME/mimeapps.list.
QString mimeAppsList();
// The user's home folder.
QString home();

// Where this installation's programs and files sit. The application is an internal program
// in <prefix>/libexec/velmo (beside the engine); in a build tree it sits in one folder with
// the launcher. `programDir` is the application's own folder.
QString installPrefix(const QString& programDir);
// <prefix>/share, where the installed data (licences, sample, practice clips) is.
QString shareDir();
// The `velmo` launcher that the desktop should start: <prefix>/bin/velmo when installed,
// else the one beside the application.
QString launcherProgram(const QString& programDir);

// Saved meetings: the shell's --meetings-dir when given, else dataRoot()/meetings.
QString meetingsDir();
// Remembered voices: the shell's --people-dir when given, else "people" beside a given
// --meetings-dir, else dataRoot()/people.
QString peopleDir();
// Set by the shell from its launch flags; a relative path is taken from the current folder.
// An empty value removes the override.
void setMeetingsDirOverride(const QString& path);
void setPeopleDirOverride(const QString& path);

// A path as shown to the user: the home folder written "~".
QString display(const QString& path);

}  // namespace velmo::Paths
