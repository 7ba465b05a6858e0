#include "platform/CutCopies.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonObject>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/BoundedFile.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"
#include "platform/SetAside.h"
#include "platform/UnfinishedWrites.h"

namespace velmo::CutCopies {

namespace {

// Far more than any file written so holds.
constexpr qint64 kMaxBytes = 64LL * 1024 * 1024;

// The bytes of a regular file (never through a link); nothing when it is missing or
// cannot be read.
std::optional<QByteArray> readWhole(const QString& path) {
    try {
        return BoundedFile::read(path, kMaxBytes, BoundedFile::Links::refuse);
    } catch (const PlatformError&) {
        return std::nullopt;
    }
}

struct Copy {
    QString name;
    std::optional<QByteArray> bytes;
    std::optional<qint64> revision;  // nothing: torn
};

QString errorText() { return QString::fromLocal8Bit(std::strerror(errno)); }

}  // namespace

std::optional<qint64> revisionOf(const QByteArray& bytes) {
    QJsonObject o;
    try {
        o = json::parseObject(bytes);
    } catch (const json::JsonError&) {
        return std::nullopt;
    }
    const QJsonValue v = o.value(QLatin1String(kRevisionKey));
    if (v.isUndefined())
        return 0;
    const double d = v.toDouble(-1);
    if (!v.isDouble() || d < 0 || std::floor(d) != d || d > 9e15)
        return std::nullopt;
    return static_cast<qint64>(d);
}

QList<Taken> settle(const QString& folder, const std::function<bool(const QString& target)>& ours) {
    QList<Taken> taken;
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return taken;
    // Velmo's own cut copies by the file they were written for; none a writer still holds.
    QHash<QString, QList<Copy>> byTarget;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        const std::optional<QString> of = json::temporaryOf(name);
        if (!of || !ours(*of) || !UnfinishedWrites::isOwn(AT_FDCWD, dir.filePath(name)) ||
            UnfinishedWrites::isBeingWrittenAt(AT_FDCWD, dir.filePath(name)))
            continue;
        Copy copy{name, readWhole(dir.filePath(name)), std::nullopt};
        if (copy.bytes)
            copy.revision = revisionOf(*copy.bytes);
        byTarget[*of].append(copy);
    }
    for (auto it = byTarget.cbegin(); it != byTarget.cend(); ++it) {
        const QString target = dir.filePath(it.key());
        // A link or anything but a regular file in the file's place is not Velmo's to
        // replace (a link is the user's arrangement): nothing takes its place here.
        struct stat st {};
        const bool missing = ::lstat(QFile::encodeName(target).constData(), &st) != 0 && errno == ENOENT;
        const bool link = !missing && !S_ISREG(st.st_mode);
        std::optional<qint64> current;
        std::optional<QByteArray> currentBytes;
        if (!missing && !link)
            if ((currentBytes = readWhole(target)))
                current = revisionOf(*currentBytes);
        // The newest whole copy, taken when newer than the file (or the file cannot be read).
        const Copy* newest = nullptr;
        for (const Copy& copy : it.value())
            if (copy.revision && (!newest || *copy.revision > *newest->revision))
                newest = &copy;
        std::optional<qint64> stays = current;
        if (!newest || link || (current && *newest->revision <= *current))
            newest = nullptr;
        // A file there that cannot be read is kept, under a free name, before the copy takes
        // its place.
        if (newest && !missing && !current) {
            if (const std::optional<QString> aside = SetAside::move(target, QStringLiteral(".unreadable"))) {
                Log::info(QStringLiteral("unreadable file set aside: %1 as %2").arg(Paths::display(target), QFileInfo(*aside).fileName()));
            } else {
                Log::info(QStringLiteral("unreadable file not set aside: %1 (%2)").arg(Paths::display(target), errorText()));
                newest = nullptr;
            }
        }
        if (newest) {
            const QString from = dir.filePath(newest->name);
            if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(target).constData()) == 0) {
                Log::info(QStringLiteral("unfinished save taken: %1 (revision %2, the file's %3)")
                              .arg(Paths::display(target))
                              .arg(*newest->revision)
                              .arg(current ? QString::number(*current) : missing ? QStringLiteral("none") : QStringLiteral("unreadable")));
                taken.append({target, *newest->bytes});
                stays = newest->revision;
            } else {
                Log::info(QStringLiteral("unfinished save not taken: %1 (%2)").arg(Paths::display(from), errorText()));
                newest = nullptr;
            }
        }
        for (const Copy& copy : it.value()) {
            if (&copy == newest)
                continue;
            const QString path = dir.filePath(copy.name);
            if (copy.revision && stays && *copy.revision <= *stays) {
                // Nothing in it the file does not hold newer.
                if (::unlink(QFile::encodeName(path).constData()) == 0)
                    Log::info(QStringLiteral("unfinished save removed: %1 (revision %2, the file's %3)")
                                  .arg(Paths::display(path))
                                  .arg(*copy.revision)
                                  .arg(*stays));
                else
                    Log::info(QStringLiteral("unfinished save not removed: %1 (%2)").arg(Paths::display(path), errorText()));
                continue;
            }
            // Torn, or newer than a file it could not replace: kept, out of the writer's way.
            const QString why = !copy.revision ? QStringLiteral("cannot be read") : QStringLiteral("newer than the file, not taken");
            if (const std::optional<QString> aside = SetAside::move(path, QStringLiteral(".unfinished")))
                Log::info(QStringLiteral("unfinished save kept aside: %1 as %2 (%3)").arg(Paths::display(path), QFileInfo(*aside).fileName(), why));
            else
                Log::info(QStringLiteral("unfinished save left: %1 (%2; not set aside: %3)").arg(Paths::display(path), why, errorText()));
        }
    }
    return taken;
}

}  // namespace velmo::CutCopies
