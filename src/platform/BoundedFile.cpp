#include "platform/BoundedFile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/PlatformError.h"

namespace velmo::BoundedFile {

namespace {

PlatformError failure(const QString& path, int error, const QString& reason) {
    return PlatformError(error, QStringLiteral("could not read %1: %2").arg(path, reason));
}

PlatformError failure(const QString& path, int error) {
    return failure(path, error, QString::fromLocal8Bit(std::strerror(error)));
}

struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

}  // namespace

std::optional<QByteArray> read(const QString& path, qint64 maxBytes) {
    // Non-blocking, so that opening a FIFO with no writer returns at once.
    const Descriptor file{::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (file.fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw failure(path, errno);
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0)
        throw failure(path, errno);
    if (!S_ISREG(st.st_mode))
        throw failure(path, EINVAL, QStringLiteral("not a regular file"));
    if (st.st_size > maxBytes)
        throw failure(path, EFBIG, QStringLiteral("larger than %1 bytes").arg(maxBytes));
    // A file that grows while it is read is still cut at the limit.
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(st.st_size));
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw failure(path, errno);
        if (n == 0)
            break;
        if (bytes.size() + n > maxBytes)
            throw failure(path, EFBIG, QStringLiteral("larger than %1 bytes").arg(maxBytes));
        bytes.append(buffer, n);
    }
    return bytes;
}

QByteArray readOrEmpty(const QString& path, qint64 maxBytes) {
    try {
        return read(path, maxBytes).value_or(QByteArray());
    } catch (const PlatformError&) {
        return {};
    }
}

}  // namespace velmo::BoundedFile
