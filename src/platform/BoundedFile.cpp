/*
 * Reads files through a descriptor that is opened first and checked afterwards, so type, size and
 * content all come from the same file. openChecked() does the opening and the type check;
 * readIntoAt() adds the size limit and the read loop, and the other whole-file readers are layers
 * over it. openRegular() shares the opening but hands the descriptor to a QFile and applies no
 * size limit. Absence is a return value and other failures are thrown as PlatformError, which
 * readOrEmpty() turns into empty bytes.
 */
#include "platform/BoundedFile.h"

#include <algorithm>
#include <utility>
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

PlatformError tooLarge(const QString& path, qint64 maxBytes) {
    return failure(path, EFBIG, QStringLiteral("larger than %1 bytes").arg(maxBytes));
}

// Closes the descriptor on every way out, throws included. After release() it holds -1, so the
// destructor closes nothing.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

// Opens `path` without blocking (a FIFO with no writer returns at once) and checks on the
// opened file that it is a regular one; -1 when nothing is there.
int openChecked(int folder, const QString& path, struct stat& st, Links links) {
    const int noFollow = links == Links::refuse ? O_NOFOLLOW : 0;
    Descriptor file{::openat(folder, QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | noFollow)};
    if (file.fd < 0) {
        if (errno == ENOENT)
            return -1;
        // What O_NOFOLLOW answers for a link, the open failing before anything is read.
        if (errno == ELOOP && noFollow)
            throw failure(path, EINVAL, QStringLiteral("a link, which is not followed"));
        throw failure(path, errno);
    }
    if (::fstat(file.fd, &st) != 0)
        throw failure(path, errno);
    if (!S_ISREG(st.st_mode))
        throw failure(path, EINVAL, QStringLiteral("not a regular file"));
    return file.release();
}

// Repeats a read that a signal interrupted before it delivered anything; 0 means the end of the
// file.
qsizetype readSome(int fd, char* to, qsizetype count, const QString& path) {
    for (;;) {
        const ssize_t n = ::read(fd, to, size_t(count));
        if (n >= 0)
            return qsizetype(n);
        if (errno != EINTR)
            throw failure(path, errno);
    }
}

}  // namespace

bool readIntoAt(int folder, const QString& path, qint64 maxBytes, QByteArray& into, QDateTime* modified, Links links) {
    struct stat st {};
    const Descriptor file{openChecked(folder, path, st, links)};
    if (file.fd < 0)
        return false;
    // The size is checked before anything is allocated: a sparse file may claim terabytes.
    if (st.st_size > maxBytes)
        throw tooLarge(path, maxBytes);
    // Written before the content is read, so it may already be set when a later read throws.
    if (modified)
        *modified = QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000,
                                                   Qt::UTC);
    // Emptied first, so that growing the buffer has no old bytes to carry over.
    into.resize(0);
    into.resize(qsizetype(st.st_size));
    qsizetype got = 0;
    // The size from fstat is only a first guess; the loop ends at a read of 0 or at the limit.
    // With 10 bytes and a limit of 100, the first read can fill the buffer, which then grows to
    // 100, and the next read returns 0. With a limit of 10, a one-byte probe tells a file that
    // ends there from one that has grown.
    for (;;) {
        if (got == into.size()) {
            // A file that grows while it is read is still cut at the limit.
            if (into.size() >= maxBytes) {
                char probe;
                if (readSome(file.fd, &probe, 1, path) > 0)
                    throw tooLarge(path, maxBytes);
                break;
            }
            into.resize(qsizetype(std::min<qint64>(maxBytes, qint64(into.size()) + 65536)));
        }
        const qsizetype n = readSome(file.fd, into.data() + got, into.size() - got, path);
        if (n == 0)
            break;
        got += n;
    }
    // Cuts off room that was never filled, whether from the last growth or because the file shrank
    // after fstat.
    into.resize(got);
    return true;
}

bool readInto(const QString& path, qint64 maxBytes, QByteArray& into, QDateTime* modified, Links links) {
    return readIntoAt(AT_FDCWD, path, maxBytes, into, modified, links);
}

std::optional<QByteArray> read(const QString& path, qint64 maxBytes, Links links) {
    QByteArray bytes;
    if (!readInto(path, maxBytes, bytes, nullptr, links))
        return std::nullopt;
    return bytes;
}

QByteArray readOrEmpty(const QString& path, qint64 maxBytes) {
    try {
        return read(path, maxBytes).value_or(QByteArray());
    } catch (const PlatformError&) {
        return {};
    }
}

// Goes by the code alone, so a refused link, which also carries EINVAL, gets the same words as a
// folder or a FIFO.
QString reason(const PlatformError& error) {
    switch (error.code) {
    case EINVAL:
        return QStringLiteral("not a regular file");
    case EFBIG:
        return QStringLiteral("too large");
    default:
        return QString::fromLocal8Bit(std::strerror(error.code));
    }
}

std::unique_ptr<QFile> openRegular(const QString& path, Links links) {
    struct stat st {};
    Descriptor fd{openChecked(AT_FDCWD, path, st, links)};
    if (fd.fd < 0)
        return nullptr;
    // Reads of a regular file never wait, whatever the flag says; it stays on.
    auto file = std::make_unique<QFile>(path);
    // Until this open succeeds, fd still owns the descriptor and closes it if the throw is taken.
    // With AutoCloseHandle the QFile closes it from then on, so fd has to let go or it would be
    // closed twice.
    if (!file->open(fd.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        throw failure(path, EIO, file->errorString());
    fd.release();
    return file;
}

}  // namespace velmo::BoundedFile
