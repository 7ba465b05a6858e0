#include "platform/SetAside.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace velmo::SetAside {

bool renameNoReplace(int fromFolder, const QString& from, int toFolder, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(fromFolder, source.constData(), toFolder, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system that cannot refuse in the rename itself: a second link never replaces.
    if (::linkat(fromFolder, source.constData(), toFolder, target.constData(), 0) != 0)
        return false;
    if (::unlinkat(fromFolder, source.constData(), 0) != 0) {
        const int error = errno;
        ::unlinkat(toFolder, target.constData(), 0);
        errno = error;
        return false;
    }
    return true;
}

std::optional<QString> move(const QString& path, const QString& suffix) {
    // Far more names than anyone keeps beside one file; past them, nothing moves.
    constexpr int kTries = 1000;
    for (int n = 1; n <= kTries; ++n) {
        const QString target = path + suffix + (n == 1 ? QString() : QStringLiteral("-%1").arg(n));
        if (renameNoReplace(AT_FDCWD, path, AT_FDCWD, target))
            return target;
        if (errno != EEXIST)
            return std::nullopt;
    }
    errno = EEXIST;
    return std::nullopt;
}

}  // namespace velmo::SetAside
