#pragma once
// Driving the test session's sound server: pactl, and feeding a pipe source's FIFO.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "audio/cutting/Wav.h"

namespace velmo::test {

// pactl's trimmed output; `ok` tells whether it ran and exited 0.
inline QString pactl(const QStringList& args, bool* ok = nullptr) {
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    const bool done = p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok)
        *ok = done;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The modules a test loaded, unloaded by unloadAll().
class PulseModules {
public:
    // The module's index, empty when it could not be loaded.
    QString load(const QStringList& args) {
        bool ok = false;
        const QString index = pactl(QStringList{QStringLiteral("load-module")} + args, &ok);
        if (ok)
            loaded_.append(index);
        return ok ? index : QString();
    }
    void unloadAll() {
        for (const QString& m : loaded_)
            pactl({QStringLiteral("unload-module"), m});
        loaded_.clear();
    }

private:
    QStringList loaded_;
};

// Writes 16-bit samples into a pipe source's FIFO from a thread (the pipe is small).
inline void writeToFifo(const QString& fifo, const std::vector<float>& samples) {
    const QByteArray pcm = Wav::encode(samples).mid(Wav::headerSize);
    std::thread([path = fifo.toStdString(), pcm] {
        const int fd = ::open(path.c_str(), O_WRONLY);
        if (fd < 0)
            return;
        qsizetype at = 0;
        while (at < pcm.size()) {
            const ssize_t n = ::write(fd, pcm.constData() + at, static_cast<size_t>(pcm.size() - at));
            if (n <= 0)
                break;
            at += n;
        }
        ::close(fd);
    }).detach();
}

}  // namespace velmo::test
