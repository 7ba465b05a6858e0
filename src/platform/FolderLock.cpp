#include "platform/FolderLock.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/Json.h"
#include "platform/PlatformError.h"

namespace velmo {

const QString FolderLock::fileName = QStringLiteral(".velmo-writer.lock");

FolderLock::~FolderLock() {
    if (fd_ >= 0)
        ::close(fd_);  // closing the descriptor releases the lock
}

FolderLock::Failure FolderLock::failureOf(int error) {
    switch (error) {
    case EROFS:
    case EACCES:
    case EPERM:
        return Failure::notWritable;
    case EWOULDBLOCK:
        return Failure::inUse;
    default:
        return Failure::other;
    }
}

bool FolderLock::fail(Failure failure, QString error) {
    failure_ = failure;
    error_ = std::move(error);
    return false;
}

bool FolderLock::acquire(const QString& folder) {
    if (fd_ >= 0)
        return true;
    try {
        json::makePrivateFolder(folder);
    } catch (const PlatformError& e) {
        const Failure failure = failureOf(e.code);
        return fail(failure == Failure::inUse ? Failure::other : failure, e.description);
    }
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(fileName));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int code = errno;
        const Failure failure = failureOf(code);
        return fail(failure == Failure::inUse ? Failure::other : failure, QString::fromLocal8Bit(std::strerror(code)));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        ::close(fd);
        return code == EWOULDBLOCK ? fail(Failure::inUse, QStringLiteral("in use by another process"))
                                   : fail(Failure::other, QString::fromLocal8Bit(std::strerror(code)));
    }
    fd_ = fd;
    failure_ = Failure::none;
    error_.clear();
    return true;
}

}  // namespace velmo
