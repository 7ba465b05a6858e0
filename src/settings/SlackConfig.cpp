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

#include "platform/Json.h"
#include "platform/PlatformError.h"

namespace velmo::SlackConfig {

namespace {

PlatformError failure(int error, const QString& what) {
    return PlatformError(error, what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)));
}

// The file's bytes, none when there is no file; any other failure to read throws.
std::optional<QByteArray> readExisting(const QByteArray& native) {
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw failure(errno, QStringLiteral("could not read the Slack configuration"));
    }
    QByteArray bytes;
    char buffer[8192];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;  // a folder in the file's place reads as EISDIR
            ::close(fd);
            throw failure(error, QStringLiteral("could not read the Slack configuration"));
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    ::close(fd);
    return bytes;
}

}  // namespace

QString path() {
    static const QString at = QDir::homePath() + QStringLiteral("/.config/slack/config.json");
    return at;
}

QByteArray merged(const std::optional<QByteArray>& existing, const QString& token) {
    QJsonObject object;
    if (existing) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(*existing, &error);
        if (error.error != QJsonParseError::NoError)
            throw json::JsonError(error.errorString());
        if (!doc.isObject())
            throw BadConfig();
        object = doc.object();
    }
    object.insert(QStringLiteral("bot_token"), token.trimmed());
    return json::encode(object);
}

void save(const QString& token, const QString& path) {
    const QFileInfo info(path);
    json::makePrivateFolder(info.absolutePath());
    const QByteArray native = QFile::encodeName(info.absoluteFilePath());
    const QByteArray bytes = merged(readExisting(native), token);

    const QByteArray temporary = QFile::encodeName(
        info.absolutePath() + QStringLiteral("/.config.json.") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    // Never reuse a name that is already there, a leftover of an interrupted save included.
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw BadConfig();
    auto abandon = [&](int error, const QString& what) {
        ::close(fd);
        ::unlink(temporary.constData());
        throw failure(error, what);
    };
    if (const int error = json::writeAll(fd, bytes))
        abandon(error, QStringLiteral("could not write the Slack configuration"));
    if (::fsync(fd) != 0)
        abandon(errno, QStringLiteral("could not write the Slack configuration"));
    if (::rename(temporary.constData(), native.constData()) != 0)
        abandon(errno, QStringLiteral("could not replace the Slack configuration"));
    if (::chmod(native.constData(), 0600) != 0)
        abandon(errno, QStringLiteral("could not protect the Slack configuration"));
    ::close(fd);
}

}  // namespace velmo::SlackConfig
