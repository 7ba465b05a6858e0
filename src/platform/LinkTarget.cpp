/*
 * Follows symbolic links one hop at a time until it meets a path that is no link, whether or not
 * anything exists there.
 */
#include "platform/LinkTarget.h"

#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "platform/PlatformError.h"

namespace velmo {

QString linkTarget(const QString& path) {
    QString at = QFileInfo(path).absoluteFilePath();
    // The kernel's own limit on a chain of links.
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(at);
        if (!info.isSymLink())
            return at;
        // symLinkTarget() answers an absolute path, so a relative link resolves against its own
        // folder.
        at = info.symLinkTarget();
    }
    throw PlatformError(ELOOP, QStringLiteral("could not write %1: %2")
                                   .arg(QFileInfo(path).fileName(), QString::fromLocal8Bit(std::strerror(ELOOP))));
}

}  // namespace velmo
