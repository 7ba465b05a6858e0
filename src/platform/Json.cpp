#include "platform/Json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTimeZone>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/DiskSync.h"
#include "platform/LinkTarget.h"
#include "platform/PlatformError.h"

namespace velmo::json {

static QJsonDocument parseDocument(const QByteArray& bytes) {
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw JsonError(QStringLiteral("invalid JSON at %1: %2").arg(error.offset).arg(error.errorString()));
    return doc;
}

QJsonObject parseObject(const QByteArray& bytes) {
    QJsonDocument doc = parseDocument(bytes);
    if (!doc.isObject())
        throw JsonError(QStringLiteral("expected a JSON object"));
    return doc.object();
}

QJsonArray parseArray(const QByteArray& bytes) {
    QJsonDocument doc = parseDocument(bytes);
    if (!doc.isArray())
        throw JsonError(QStringLiteral("expected a JSON array"));
    return doc.array();
}

QJsonValue parseValue(const QByteArray& bytes) {
    // Wrap so that bare scalars parse too.
    QByteArray wrapped = "[" + bytes + "]";
    QJsonArray a = parseArray(wrapped);
    if (a.size() != 1)
        throw JsonError(QStringLiteral("expected one JSON value"));
    return a.at(0);
}

static QJsonValue member(const QJsonObject& o, const QString& key) {
    auto it = o.constFind(key);
    if (it == o.constEnd() || it->isNull())
        throw JsonError(QStringLiteral("missing member \"%1\"").arg(key));
    return *it;
}

static JsonError wrongType(const QString& what, const char* type) {
    return JsonError(QStringLiteral("\"%1\" is not %2").arg(what, QLatin1String(type)));
}

QString toStringStrict(const QJsonValue& v, const QString& what) {
    if (!v.isString())
        throw wrongType(what, "a string");
    return v.toString();
}

double toDoubleStrict(const QJsonValue& v, const QString& what) {
    if (!v.isDouble())
        throw wrongType(what, "a number");
    return v.toDouble();
}

qint64 toIntStrict(const QJsonValue& v, const QString& what) {
    if (!v.isDouble())
        throw wrongType(what, "a number");
    double d = v.toDouble();
    if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > 9007199254740992.0)
        throw wrongType(what, "a whole number");
    return static_cast<qint64>(d);
}

QJsonObject toObjectStrict(const QJsonValue& v, const QString& what) {
    if (!v.isObject())
        throw wrongType(what, "an object");
    return v.toObject();
}

QString requireString(const QJsonObject& o, const QString& key) { return toStringStrict(member(o, key), key); }
bool requireBool(const QJsonObject& o, const QString& key) {
    QJsonValue v = member(o, key);
    if (!v.isBool())
        throw wrongType(key, "a Boolean");
    return v.toBool();
}
double requireDouble(const QJsonObject& o, const QString& key) { return toDoubleStrict(member(o, key), key); }
qint64 requireInt(const QJsonObject& o, const QString& key) { return toIntStrict(member(o, key), key); }
QJsonObject requireObject(const QJsonObject& o, const QString& key) { return toObjectStrict(member(o, key), key); }
QJsonArray requireArray(const QJsonObject& o, const QString& key) {
    QJsonValue v = member(o, key);
    if (!v.isArray())
        throw wrongType(key, "an array");
    return v.toArray();
}
QDateTime requireDate(const QJsonObject& o, const QString& key) {
    QDateTime d = parseDate(requireString(o, key));
    if (!d.isValid())
        throw wrongType(key, "a date");
    return d;
}

static bool absent(const QJsonObject& o, const QString& key) {
    auto it = o.constFind(key);
    return it == o.constEnd() || it->isNull();
}

std::optional<QString> optString(const QJsonObject& o, const QString& key) {
    if (absent(o, key))
        return std::nullopt;
    return requireString(o, key);
}
std::optional<bool> optBool(const QJsonObject& o, const QString& key) {
    if (absent(o, key))
        return std::nullopt;
    return requireBool(o, key);
}
std::optional<double> optDouble(const QJsonObject& o, const QString& key) {
    if (absent(o, key))
        return std::nullopt;
    return requireDouble(o, key);
}
std::optional<qint64> optInt(const QJsonObject& o, const QString& key) {
    if (absent(o, key))
        return std::nullopt;
    return requireInt(o, key);
}
std::optional<QJsonObject> optObject(const QJsonObject& o, const QString& key) {
    if (absent(o, key))
        return std::nullopt;
    return requireObject(o, key);
}
std::optional<QJsonArray> optArray(const QJsonObject& o, const QString& key) {
    if (absent(o, key))
        return std::nullopt;
    return requireArray(o, key);
}
std::optional<QDateTime> optDate(const QJsonObject& o, const QString& key) {
    if (absent(o, key))
        return std::nullopt;
    return requireDate(o, key);
}

QString formatDate(const QDateTime& date) {
    QDateTime utc = date.toUTC();
    utc.setTime(QTime(utc.time().hour(), utc.time().minute(), utc.time().second()));
    return utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QDateTime parseDate(const QString& text) {
    QDateTime d = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!d.isValid())
        d = QDateTime::fromString(text, Qt::ISODate);
    // A date-time without an offset is not ISO-8601 internet time.
    if (!d.isValid() || d.timeSpec() == Qt::LocalTime)
        return {};
    return d.toUTC();
}

static void encodeString(QByteArray& out, const QString& s, const Style& style) {
    out += '"';
    const QByteArray utf8 = s.toUtf8();
    for (char ch : utf8) {
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '/':
            out += style.escapeSlashes ? "\\/" : "/";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

static void encodeNumber(QByteArray& out, double d) {
    if (!std::isfinite(d))
        throw JsonError(QStringLiteral("cannot write a non-finite number"));
    if (std::floor(d) == d && std::fabs(d) < 1e15) {
        out += QByteArray::number(static_cast<qint64>(d));
        return;
    }
    char buf[64];
    auto result = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, static_cast<int>(result.ptr - buf));
}

static void encodeValue(QByteArray& out, const QJsonValue& v, const Style& style, int depth) {
    auto newline = [&](int level) {
        if (!style.pretty)
            return;
        out += '\n';
        out += QByteArray(level * style.indent, ' ');
    };
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: out += "null"; break;
    case QJsonValue::Bool: out += v.toBool() ? "true" : "false"; break;
    case QJsonValue::Double: encodeNumber(out, v.toDouble()); break;
    case QJsonValue::String: encodeString(out, v.toString(), style); break;
    case QJsonValue::Array: {
        const QJsonArray a = v.toArray();
        if (a.isEmpty()) {
            out += "[]";
            break;
        }
        out += '[';
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (i)
                out += ',';
            newline(depth + 1);
            encodeValue(out, a.at(i), style, depth + 1);
        }
        newline(depth);
        out += ']';
        break;
    }
    case QJsonValue::Object: {
        const QJsonObject o = v.toObject();  // QJsonObject keeps its keys sorted
        if (o.isEmpty()) {
            out += "{}";
            break;
        }
        out += '{';
        bool first = true;
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (!first)
                out += ',';
            first = false;
            newline(depth + 1);
            encodeString(out, it.key(), style);
            out += style.pretty ? style.keySeparator.toUtf8() : QByteArray(":");
            encodeValue(out, it.value(), style, depth + 1);
        }
        newline(depth);
        out += '}';
        break;
    }
    }
}

QByteArray encode(const QJsonValue& value, const Style& style) {
    QByteArray out;
    encodeValue(out, value, style, 0);
    return out;
}

QByteArray encodeCompact(const QJsonValue& value) {
    Style s;
    s.pretty = false;
    return encode(value, s);
}

static QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

void makePrivateFolder(const QString& path) {
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Walk down from the root, making each missing folder 0700 whatever the umask.
    QString at;
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        at += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(at);
        if (::mkdir(native.constData(), 0700) == 0) {
            ::chmod(native.constData(), 0700);
            continue;
        }
        const int error = errno;
        struct stat st {};
        if (::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            continue;
        throw PlatformError(error, QStringLiteral("could not create the folder %1: %2").arg(at, systemReason(error)));
    }
}

static const char kTemporaryLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

QString temporaryName(const QString& target) {
    QString name = QLatin1Char('.') + target + QLatin1String(kTemporaryMarker);
    for (int i = 0; i < kTemporaryRandom; ++i)
        name += QLatin1Char(kTemporaryLetters[QRandomGenerator::global()->bounded(int(sizeof kTemporaryLetters) - 1)]);
    return name;
}

std::optional<QString> temporaryOf(const QString& name) {
    const QLatin1String marker(kTemporaryMarker);
    // "." + target + marker + the random part, the target one name of at least a letter.
    const qsizetype tail = marker.size() + kTemporaryRandom;
    if (name.size() < 2 + tail || name.at(0) != QLatin1Char('.'))
        return std::nullopt;
    if (QStringView(name).mid(name.size() - tail, marker.size()) != marker)
        return std::nullopt;
    for (qsizetype i = name.size() - kTemporaryRandom; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (!(c.isDigit() || (c.unicode() < 128 && c.isLetter())))
            return std::nullopt;
    }
    const QString target = name.mid(1, name.size() - 1 - tail);
    if (target.contains(QLatin1Char('/')) || target == QLatin1String(".") || target == QLatin1String(".."))
        return std::nullopt;
    return target;
}

int writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        data += n;
        left -= n;
    }
    return 0;
}

// A followed symbolic link at `path` stays: the file it points to is replaced, in its own
// folder (dotfile managers keep config files as links).
void writeFileAtomic(const QString& path, const QByteArray& bytes, BoundedFile::Links links) {
    QString target = QFileInfo(path).absoluteFilePath();
    if (links == BoundedFile::Links::follow) {
        target = linkTarget(path);
        // A link to a device or FIFO is no dotfile manager's: the link itself is replaced.
        // Writing beside its target would replace the device itself (/dev/zero, for root).
        struct stat st {};
        if (::stat(QFile::encodeName(target).constData(), &st) == 0 &&
            (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)))
            target = QFileInfo(path).absoluteFilePath();
    }
    const QFileInfo info(target);
    makePrivateFolder(info.absolutePath());
    // The file is written and renamed through its opened folder, as one written into a
    // folder given by its descriptor is.
    const int folder = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        const int error = errno;
        throw PlatformError(error, QStringLiteral("could not write %1: %2").arg(info.fileName(), systemReason(error)));
    }
    const auto closeFolder = qScopeGuard([folder] { ::close(folder); });
    writeFileAtomicAt(folder, info.fileName(), bytes);
}

void writeFileAtomicAt(int folder, const QString& name, const QByteArray& bytes) {
    auto failure = [&](int error) {
        return PlatformError(error, QStringLiteral("could not write %1: %2").arg(name, systemReason(error)));
    };
    const QByteArray target = QFile::encodeName(name);
    // A name of the form temporaryOf knows, never one that exists: a file of the user's, a
    // link or another writer's temporary file in its place is left alone, and the file is
    // the user's own (this process's) and readable by the user alone, whatever the umask,
    // as the launch that settles what a cut write left asks of it (UnfinishedWrites::isOwn).
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = QFile::encodeName(temporaryName(name));
        fd = ::openat(folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            throw failure(errno);
    }
    if (fd < 0)
        throw failure(EEXIST);
    // Held until the file is renamed or removed: a launch that finds the file unlocked
    // knows its writer was cut off (isBeingWrittenAt). A fresh file takes it at once.
    ::flock(fd, LOCK_EX | LOCK_NB);
    auto abandon = [&](int error) {
        if (fd >= 0)
            ::close(fd);
        ::unlinkat(folder, temporary.constData(), 0);
        throw failure(error);
    };
    if (::fchmod(fd, 0600) != 0)
        abandon(errno);
    if (const int error = writeAll(fd, bytes))
        abandon(error);
    if (const int error = DiskSync::data(fd))
        abandon(error);
    // Renamed while still held: closed first, the file would be unlocked for a moment, and
    // a launch settling what cut writes left (this process's own list, another instance)
    // could take it for one and remove it, or put it in place itself, failing this rename.
    if (::renameat(folder, temporary.constData(), folder, target.constData()) != 0)
        abandon(errno);
    // The bytes are on the disk already; a close that fails now still says the write may
    // not be whole, and the caller writes it again.
    if (::close(fd) != 0) {
        fd = -1;
        throw failure(errno);
    }
    fd = -1;
    DiskSync::folder(folder);
}

}  // namespace velmo::json
