#include "platform/UnfinishedWrites.h"

#include <QFile>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>

#include "platform/FileModes.h"
#include "platform/Json.h"

namespace velmo::UnfinishedWrites {

bool isOwn(int folder, const QString& name) {
    if (!json::temporaryOf(name.mid(name.lastIndexOf(QLatin1Char('/')) + 1)))
        return false;
    return FileModes::isOwnFile(folder, name);
}

bool isBeingWrittenAt(int folder, const QString& name) {
    const int fd = ::openat(folder, QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    // A writer creates the file and takes its lock next: an empty file made a moment ago
    // may be one whose writer has not taken it yet. One left empty longer was cut off.
    struct stat st {};
    if (!held && ::fstat(fd, &st) == 0 && st.st_size == 0 &&
        ::time(nullptr) - st.st_mtim.tv_sec < kFreshEmptySeconds)
        held = true;
    ::close(fd);
    return held;
}

QStringList removeAt(const QString& folder, const std::function<bool(const QString& target)>& ours) {
    QStringList removed;
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return removed;
    QStringList candidates;
    {
        DIR* listing = ::fdopendir(::dup(dir));
        if (listing) {
            while (const dirent* entry = ::readdir(listing)) {
                const QString name = QFile::decodeName(entry->d_name);
                if (const std::optional<QString> of = json::temporaryOf(name); of && ours(*of))
                    candidates.append(name);
            }
            ::closedir(listing);
        }
    }
    for (const QString& name : std::as_const(candidates)) {
        const QByteArray native = QFile::encodeName(name);
        // Files the writer made only, never through a link, and none a writer still holds.
        if (!isOwn(dir, name) || isBeingWrittenAt(dir, name))
            continue;
        if (::unlinkat(dir, native.constData(), 0) == 0)
            removed.append(name);
    }
    ::close(dir);
    return removed;
}

}  // namespace velmo::UnfinishedWrites
