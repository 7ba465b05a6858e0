#pragma once
// The settings a launch's environment gives Velmo, which are read once, when Velmo starts:
// the engine's (its AI service, models, thresholds, folder), the address of every outside
// service (VELMO_<NAME>_URL), the update feed, the analytics host, the models' addresses
// and folders, the bundle information, the engine and gh programs. A launch handed over to
// a Velmo that already runs cannot apply them: it names those whose value differs from the
// running Velmo's, says how to quit that one, and ends with status 1.
#include <QProcessEnvironment>
#include <QStringList>
#include <optional>

namespace velmo {

struct LaunchSettings {
    // Every variable of the table, in the order a note names them.
    static QStringList names();
    // The outside services whose address VELMO_<NAME>_URL overrides.
    static QStringList serviceNames();

    // The settings `launch` gives (set, not empty) that the running Velmo, whose
    // environment is `running`, does not have with the same value; all that `launch`
    // gives when the running Velmo's environment is unknown.
    static QStringList unapplied(const QProcessEnvironment& launch, const std::optional<QProcessEnvironment>& running);

    // The environment process `pid` was started with, when this user may read it.
    static std::optional<QProcessEnvironment> environmentOf(qint64 pid);

    // What the handed-over launch says on standard error: the settings not applied, and
    // how to quit the running Velmo on this desktop (through its tray menu when the desktop
    // has a tray; else through the island's menu) to start it again with them. `bundle` is
    // the user's bundle file, where the AI service and its models can be named too.
    static QString note(const QStringList& names, bool tray, const QString& bundle);
};

}  // namespace velmo
