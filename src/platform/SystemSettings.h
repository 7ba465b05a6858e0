#pragma once
// Opening the desktop's sound settings, where the microphone and the outputs are chosen.
// The first program found on the PATH is started on its own; with none, a log line says so.
// Tests replace how programs are found and started.
#include <QString>
#include <QStringList>
#include <functional>

namespace velmo {

class SystemSettings {
public:
    SystemSettings() = delete;

    struct Program {
        QString name;
        QStringList arguments;
    };
    // In the order tried: GNOME's sound panel, then the PulseAudio volume control.
    static QList<Program> soundPrograms();

    // Full path of a program on the PATH, empty when none.
    using Finder = std::function<QString(const QString& name)>;
    // Starts the program detached; false when it could not be started.
    using Starter = std::function<bool(const QString& path, const QStringList& arguments)>;

    // Whether a program was started.
    static bool openSound();
    static bool openSound(const Finder& find, const Starter& start);
};

}  // namespace velmo
