/*
 * Goes through a fixed list of sound settings programs, looking each up and starting it, until one
 * starts.
 */
#include "platform/SystemSettings.h"

#include <QStandardPaths>

#include "platform/DetachedProgram.h"
#include "platform/Log.h"

namespace velmo {

QList<SystemSettings::Program> SystemSettings::soundPrograms() {
    return {{QStringLiteral("gnome-control-center"), {QStringLiteral("sound")}},
            {QStringLiteral("pavucontrol"), {}}};
}

// Runs the overload below with the real PATH lookup and detached start.
bool SystemSettings::openSound() {
    return openSound([](const QString& name) { return QStandardPaths::findExecutable(name); },
                     [](const QString& path, const QStringList& arguments) {
                         return DetachedProgram::start(path, arguments);
                     });
}

bool SystemSettings::openSound(const Finder& find, const Starter& start) {
    for (const Program& program : soundPrograms()) {
        const QString path = find(program.name);
        // Not installed: passed over without a log line.
        if (path.isEmpty())
            continue;
        // The first start that succeeds ends the search; when gnome-control-center is found but
        // fails, pavucontrol is still tried.
        if (start(path, program.arguments))
            return true;
        Log::info(QStringLiteral("sound settings: ") + program.name + QStringLiteral(" did not start"));
    }
    Log::info(QStringLiteral("sound settings: no settings program found"));
    return false;
}

}  // namespace velmo
