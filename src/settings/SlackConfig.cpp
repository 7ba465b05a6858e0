/*
 * Puts a bot token into Slack's JSON configuration. save resolves links, reads the present file,
 * lets merged build the new bytes, writes them to a temporary file beside the target, syncs it and
 * renames it over the target. Both files share a folder because rename works only within one file
 * system. Merging comes before the temporary file is created, so bad content throws with nothing
 * to remove.
 */
#include "settings/SlackConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/BoundedFile.h"
#include "platform/DiskSync.h"
#include "platform/Json.h"
#include "platform/LinkTarget.h"
#include "platform/PlatformError.h"

namespace velmo::SlackConfig {

namespace {

PlatformError failure(int error, const QString& what) {
    return PlatformError(error, what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)));
}

// Slack's own file holds a handful of keys; anything larger is not that file.
constexpr qint64 maxConfigBytes = 4 * 1024 * 1024;

}  // namespace

QString path() {
    static const QString at = QDir::homePath() + QStringLiteral("/.config/slack/config.json");
    return at;
}

QByteArray merged(const std::optional<QByteArray>& existing, const QString& token) {
    QJsonObject object;
    // No file means starting from an empty object, but a file that exists and is empty does not
    // parse and throws.
    if (existing) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(*existing, &error);
        if (error.error != QJsonParseError::NoError)
            throw json::JsonError(error.errorString());
        if (!doc.isObject())
            throw BadConfig();
        object = doc.object();
    }
    // Replaces an earlier token: {"a":1,"bot_token":"x"} with the token " y " becomes
    // {"a":1,"bot_token":"y"}.
    object.insert(QStringLiteral("bot_token"), token.trimmed());
    return json::encode(object);
}

void save(const QString& token, const QString& path) {
    // A linked file (a dotfile manager's) is replaced where it lives; the link stays.
    const QFileInfo info(linkTarget(path));
    json::makePrivateFolder(info.absolutePath());
    const QByteArray native = QFile::encodeName(info.absoluteFilePath());
    const QByteArray bytes = merged(BoundedFile::read(info.absoluteFilePath(), maxConfigBytes), token);

    const QByteArray temporary = QFile::encodeName(
        info.absolutePath() + QStringLiteral("/.config.json.") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    // Never reuse a name that is already there, a leftover of an interrupted save included.
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // Thrown directly, as there is no descriptor to close or file to remove yet.
    if (fd < 0)
        throw BadConfig();
    // Takes the error number by value, because close and unlink may overwrite errno before the
    // message is built.
    auto abandon = [&](int error, const QString& what) {
        ::close(fd);
        ::unlink(temporary.constData());
        throw failure(error, what);
    };
    if (const int error = json::writeAll(fd, bytes))
        abandon(error, QStringLiteral("could not write the Slack configuration"));
    // Must come before the rename, so that the file's name does not pass to bytes that have not
    // reached the disk.
    if (const int error = DiskSync::data(fd))
        abandon(error, QStringLiteral("could not write the Slack configuration"));
    if (::rename(temporary.constData(), native.constData()) != 0)
        abandon(errno, QStringLiteral("could not replace the Slack configuration"));
    if (::chmod(native.constData(), 0600) != 0)
        abandon(errno, QStringLiteral("could not protect the Slack configuration"));
    ::close(fd);
}

}  // namespace velmo::SlackConfig
