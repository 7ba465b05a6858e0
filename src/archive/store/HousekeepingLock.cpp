#include "archive/store/HousekeepingLock.h"

#include <QDir>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/Paths.h"

namespace velmo {

QString HousekeepingLock::standardPath() { return Paths::dataRoot() + QStringLiteral("/housekeeping.lock"); }

HousekeepingLock::HousekeepingLock(QString path) : path_(std::move(path)) {}

HousekeepingLock::~HousekeepingLock() {
    if (fd_ >= 0)
        ::close(fd_);  // releases the lock
}

bool HousekeepingLock::tryAcquire() {
    if (fd_ >= 0)
        return true;
    QDir().mkpath(QFileInfo(path_).absolutePath());
    // Close-on-exec: a child (the engine) must not keep the lock after we end.
    const int fd = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

}  // namespace velmo
