/*
 * Walks down to a folder one descriptor at a time and then works on its entries relative to the
 * last one. open() reaches the user's part of the path by name, then opens each of the own folders
 * from its parent's descriptor, making it if asked and checking it before going further. The
 * object that comes back owns the final descriptor until it is moved from or destroyed, and
 * listing, looking up and removing all start from it. The stored path plays no part in them.
 */
#include "platform/OwnFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/Json.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"

namespace velmo {

namespace {

QString reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Why the entry `name` of the folder `parent` could not be opened as a folder of ours.
QString refusal(int parent, const QByteArray& name, const QString& shown, int error) {
    struct stat info {};
    // The open's error alone may not tell a link from a plain file, so the entry is looked at once
    // more, unfollowed. This only words the message: the refusal already stands.
    if (::fstatat(parent, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(info.st_mode))
            return QStringLiteral("%1 is a link").arg(shown);
        if (!S_ISDIR(info.st_mode))
            return QStringLiteral("%1 is not a folder").arg(shown);
    }
    return QStringLiteral("%1: %2").arg(shown, reason(error));
}

}  // namespace

std::optional<OwnFolder> OwnFolder::open(const QString& path, int own, Missing missing, QString* problem,
                                         Closed closed) {
    // Must start empty: the loop below takes any text in it as a failed check.
    problem->clear();
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    own = std::clamp(own, 1, int(parts.size()));
    // With own = 2, "/home/ann/a/b" splits into "a" and "b" here, and "/home/ann" is left as the
    // starting point.
    const QStringList mine = parts.mid(parts.size() - own);
    parts.resize(parts.size() - own);
    QString at = QLatin1Char('/') + parts.join(QLatin1Char('/'));
    // The folders above Velmo's own are the user's: a link among them is the user's choice.
    if (missing == Missing::make) {
        try {
            json::makePrivateFolder(at);
        } catch (const PlatformError& e) {
            *problem = e.description;
            return std::nullopt;
        }
    }
    int fd = ::open(QFile::encodeName(at).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // A missing folder under Missing::leave is an ordinary absence, so the caller gets no
        // folder and no reason.
        if (errno != ENOENT || missing == Missing::make)
            *problem = QStringLiteral("%1: %2").arg(Paths::display(at), reason(errno));
        return std::nullopt;
    }
    for (const QString& part : mine) {
        at = QDir(at).filePath(part);
        const QString shown = Paths::display(at);
        const QByteArray name = QFile::encodeName(part);
        constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int next = ::openat(fd, name.constData(), flags);
        if (next < 0 && errno == ENOENT && missing == Missing::make) {
            // EEXIST is no failure: another process made the entry since the open above. Whatever
            // it made goes through the same open and checks as a folder found there.
            if (::mkdirat(fd, name.constData(), 0700) != 0 && errno != EEXIST) {
                *problem = QStringLiteral("could not create the folder %1: %2").arg(shown, reason(errno));
                ::close(fd);
                return std::nullopt;
            }
            next = ::openat(fd, name.constData(), flags);
        }
        if (next < 0) {
            // Kept before further system calls can overwrite errno.
            const int error = errno;
            if (error != ENOENT || missing == Missing::make)
                *problem = refusal(fd, name, shown, error);
            ::close(fd);
            return std::nullopt;
        }
        ::close(fd);
        // The child becomes the parent of the next round, so one descriptor is held between rounds
        // and each way out has just that one to close.
        fd = next;
        // Checked on what was opened, not on the name, which another program may change.
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            *problem = QStringLiteral("%1: %2").arg(shown, reason(errno));
        } else if (!S_ISDIR(info.st_mode)) {
            *problem = QStringLiteral("%1 is not a folder").arg(shown);
        } else if (info.st_uid != ::geteuid()) {
            *problem = QStringLiteral("%1 belongs to another account").arg(shown);
        } else if (closed == Closed::toOthers && (info.st_mode & 077) != 0) {
            *problem = QStringLiteral("%1 is open to other accounts (mode %2)").arg(shown).arg(info.st_mode & 0777, 4, 8, QLatin1Char('0'));
        }
        // Still empty means that no check objected. For Closed::toOthers a mode of 0750 leaves 050
        // under the mask 077 and is refused, while 0700 leaves 0 and passes.
        if (!problem->isEmpty()) {
            ::close(fd);
            return std::nullopt;
        }
    }
    return OwnFolder(fd, absolute);
}

OwnFolder::OwnFolder(int fd, QString path) : fd_(fd), path_(std::move(path)) {}

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
OwnFolder::OwnFolder(OwnFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

OwnFolder& OwnFolder::operator=(OwnFolder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

OwnFolder::~OwnFolder() {
    if (fd_ >= 0)
        ::close(fd_);
}

// The fresh open also has a read position of its own, so each call lists from the beginning. A
// failure gives an empty list, the same as an empty folder, and the names come in the order the
// system returns them, unsorted.
QStringList OwnFolder::names() const {
    // A descriptor of its own: closedir closes the one it is given.
    const int copy = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0)
        return {};
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return {};
    }
    QStringList out;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            out.append(name);
    }
    ::closedir(dir);
    return out;
}

bool OwnFolder::has(const QString& name) const {
    struct stat info {};
    return ::fstatat(fd_, QFile::encodeName(name).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

QDateTime OwnFolder::modified(const QString& name) const {
    struct stat info {};
    if (::fstatat(fd_, QFile::encodeName(name).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    // Whole milliseconds, the rest cut off: 5 s and 250900000 ns give 5250.
    return QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000, Qt::UTC);
}

bool OwnFolder::remove(const QString& name) const {
    // Without AT_REMOVEDIR a folder is not removed, and the answer for one is false.
    return ::unlinkat(fd_, QFile::encodeName(name).constData(), 0) == 0 || errno == ENOENT;
}

}  // namespace velmo
