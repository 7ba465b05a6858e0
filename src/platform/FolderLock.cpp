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

bool FolderLock::acquire(const QString& folder) {
    if (fd_ >= 0)
        return true;
    try {
        json::makePrivateFolder(folder);
    } catch (const PlatformError& e) {
        error_ = e.description;
        return false;
    }
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(fileName));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        ::close(fd);
        error_ = code == EWOULDBLOCK ? QStringLiteral("in use by another process")
                                     : QString::fromLocal8Bit(std::strerror(code));
        return false;
    }
    fd_ = fd;
    error_.clear();
    return true;
}

}  // namespace velmo
