#include "archive/store/MeetingKeeps.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/DiskSync.h"
#include "platform/Log.h"
#include "platform/Paths.h"

namespace velmo {

int MeetingKeeps::placeMark(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return errno;
    int error = DiskSync::data(fd);
    ::close(fd);
    if (error != 0)
        return error;
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        if (DiskSync::folder(folder) == EIO)
            error = EIO;
        ::close(folder);
    }
    return error;
}

QString MeetingKeeps::markFailure(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

StoredMeeting::KeptState MeetingKeeps::stateOf(const QString& id) const {
    StoredMeeting::KeptState state;
    state.forNow = keptForNow.contains(id);
    state.linesForNow = linesForNow.contains(id);
    state.heldForNow = forNow.holds(id);
    return state;
}

bool MeetingKeeps::keep(const SavedMeeting& meeting, bool linesNotOnDisk) {
    const QString& id = meeting.id;
    if (lasting.keep(meeting)) {
        // The lasting keep holds all of it again: a restart loses nothing of it now.
        if (forNow.holds(id))
            forNow.drop(id);
        if (keptForNow.remove(id)) {
            dropMarks(id);
            Log::info(QStringLiteral("meeting kept past a restart again: ") + id);
        }
        return true;
    }
    if (!forNow.keep(meeting))
        return false;
    if (!keptForNow.contains(id)) {
        keptForNow.insert(id);
        // An empty file, which a full disk still takes: the next launch learns from it
        // that part of the meeting was kept where a restart loses it.
        if (const int error = placeMark(store.keptForNowMarkPath(id)); error != 0)
            Log::info(QStringLiteral("meeting kept-for-now mark failed: ") + markFailure(error));
        Log::info(QStringLiteral("meeting kept only until a restart: ") + id + QStringLiteral(" in ") +
                  Paths::display(forNow.folder()));
    }
    // Talk only this copy holds: the next launch, the copy gone, says it was lost (and
    // says nothing of the kind when every line was on disk).
    if (!linesForNow.contains(id) && linesNotOnDisk) {
        if (const int error = placeMark(store.linesForNowMarkPath(id)); error == 0)
            linesForNow.insert(id);
        else
            Log::info(QStringLiteral("meeting lines-for-now mark failed: ") + markFailure(error));
    }
    return true;
}

void MeetingKeeps::dropMarks(const QString& id) {
    QFile::remove(store.keptForNowMarkPath(id));
    QFile::remove(store.linesForNowMarkPath(id));
    linesForNow.remove(id);
}

}  // namespace velmo
