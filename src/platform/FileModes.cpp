/*
 * Keeps files and folders private through the process umask and through mode checks and changes.
 * restrictProcess() saves the mask it replaces, which sessionMask() hands out and
 * shareWithSession() turns into a file mode.
 */
#include "platform/FileModes.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Log.h"

namespace velmo::FileModes {

namespace {
// Written once, before any other thread starts, and only read afterwards.
std::optional<mode_t> handedDown;
}  // namespace

void restrictProcess() {
    const mode_t before = ::umask(077);
    // A second call would read back 077, so only the first result counts as the session's mask.
    if (!handedDown)
        handedDown = before;
}

std::optional<mode_t> sessionMask() { return handedDown; }

void shareWithSession(const QString& path) {
    if (!handedDown)
        return;
    const QByteArray native = QFile::encodeName(path);
    // A session mask of 022 gives 0666 & ~022 = 0644.
    if (::chmod(native.constData(), 0666 & ~*handedDown) != 0)
        Log::info(QStringLiteral("could not give %1 the session's mode: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
}

bool isOwnFile(int folder, const QString& name) {
    struct stat st {};
    // 07777 takes in the setuid, setgid and sticky bits, so a 04600 file does not pass.
    return ::fstatat(folder, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0600 && st.st_nlink == 1;
}

void tighten(const QStringList& folders) {
    for (const QString& folder : folders) {
        const QByteArray native = QFile::encodeName(folder);
        struct stat st {};
        if (folder.isEmpty() || ::stat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        if ((st.st_mode & 077) == 0)
            continue;
        // Only takes bits away: 0755 becomes 0700, and 0550 becomes 0500.
        if (::chmod(native.constData(), st.st_mode & 0700) != 0)
            Log::info(QStringLiteral("could not close %1 to others: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
    }
}

}  // namespace velmo::FileModes
