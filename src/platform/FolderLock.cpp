#include "platform/FolderLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

std::optional<QString> FolderLock::notAFolder(const QString& folder) {
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QString at;
    for (const QString& part : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        at += QLatin1Char('/') + part;
        struct stat info {};
        if (::stat(QFile::encodeName(at).constData(), &info) != 0)
            return std::nullopt;
        if (!S_ISDIR(info.st_mode))
            return at;
    }
    return std::nullopt;
}

FolderLock::Failure FolderLock::probe(const QString& folder, QString* why) {
    if (const std::optional<QString> file = notAFolder(folder)) {
        if (why)
            *why = *file;
        return Failure::notFolder;
    }
    QString at = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    while (!QFileInfo::exists(at) && QFileInfo(at).path() != at)
        at = QFileInfo(at).path();
    // A name of its own (mkstemp), so that two launches never meet on one probe and a
    // probe a killed process left behind is never taken for this one.
    QByteArray path = QFile::encodeName(QDir(at).filePath(QStringLiteral(".velmo-write-probe.XXXXXX")));
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        if (failureOf(code) != Failure::notWritable)
            return Failure::none;
        if (why)
            *why = QString::fromLocal8Bit(std::strerror(code));
        return Failure::notWritable;
    }
    ::close(fd);
    ::unlink(path.constData());
    return Failure::none;
}

bool FolderLock::acquire(const QString& folder) {
    if (fd_ >= 0)
        return true;
    // A file where the folder (or one above it) should be is no other Velmo's doing: it is
    // named, not taken for a folder in use.
    if (const std::optional<QString> file = notAFolder(folder)) {
        return fail(Failure::notFolder, QStringLiteral("%1 is not a folder").arg(*file));
    }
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
    // Held, so no other Velmo writes here; whether this one can is asked of the folder.
    QString why;
    if (probe(folder, &why) != Failure::none) {
        ::close(fd);
        return fail(Failure::notWritable, why);
    }
    fd_ = fd;
    failure_ = Failure::none;
    error_.clear();
    return true;
}

}  // namespace velmo
