#include "platform/OwnFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Paths.h"

namespace velmo::OwnFolder {

std::optional<QString> problem(const QString& path, int above) {
    QString at = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (int level = 0; level <= above && at != QLatin1String("/"); ++level) {
        struct stat info {};
        if (::lstat(QFile::encodeName(at).constData(), &info) != 0) {
            if (errno != ENOENT)
                return QStringLiteral("%1: %2").arg(Paths::display(at), QString::fromLocal8Bit(std::strerror(errno)));
        } else if (S_ISLNK(info.st_mode)) {
            return QStringLiteral("%1 is a link").arg(Paths::display(at));
        } else if (!S_ISDIR(info.st_mode)) {
            return QStringLiteral("%1 is not a folder").arg(Paths::display(at));
        } else if (info.st_uid != ::geteuid()) {
            return QStringLiteral("%1 belongs to another account").arg(Paths::display(at));
        }
        at = QFileInfo(at).path();
    }
    return std::nullopt;
}

}  // namespace velmo::OwnFolder
