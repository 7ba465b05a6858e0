#include "app/LogReport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <zip.h>

#include "engine/link/EngineLaunch.h"
#include "platform/BoundedFile.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"

namespace velmo {

namespace {

// Engine log lines that begin with these carry heard text, questions and answers: the
// tagged forms, and the engine's own "heard …" and "ask "…"" lines, which quote what was
// heard or asked when the engine logs text.
const QStringList engineTextPrefixes{QStringLiteral("[heard]"), QStringLiteral("[ask]"), QStringLiteral("[answer]"),
                                     QStringLiteral("heard "), QStringLiteral("ask \"")};
// Application log lines that contain these carry typed questions and searches.
const QStringList appTextMarkers{QStringLiteral("debug: ask "), QStringLiteral("debug: search "),
                                 QStringLiteral("debug: slack ")};

// A line without the time stamp its writer put in front: an ISO 8601 date and time
// ("2026-01-05T09:00:00Z", with or without fractions or an offset), then one space.
QStringView withoutStamp(QStringView line) {
    static const QRegularExpression stamp(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}[T ]\\d{2}:\\d{2}(:\\d{2}([.,]\\d+)?)?(Z|[+-]\\d{2}:?\\d{2})? "));
    const QRegularExpressionMatch m = stamp.match(line);
    return m.hasMatch() ? line.mid(m.capturedLength()) : line;
}

// "The file could not be written" of the platform's file errors.
constexpr int fileWriteUnknownError = 512;

struct Staged {
    QString name;
    QByteArray bytes;
};

// How much of one log a report holds: its latest lines tell what went wrong.
constexpr qint64 kMaxLogBytes = 32 * 1024 * 1024;

// A log as the report takes it: only a regular file (a FIFO or device in its place would
// hang the report or fill its memory, and a link would put whatever it points at into a
// report the user sends), and of a long one only its last whole lines.
std::optional<QByteArray> logEnd(const QString& path) {
    std::unique_ptr<QFile> file;
    try {
        file = BoundedFile::openRegular(path, BoundedFile::Links::refuse);
    } catch (const PlatformError& e) {
        Log::info(QStringLiteral("problem report: %1 skipped (%2)").arg(QFileInfo(path).fileName(), BoundedFile::reason(e)));
        return std::nullopt;
    }
    if (!file)
        return std::nullopt;
    const qint64 size = file->size();
    const bool cut = size > kMaxLogBytes;
    if (cut && !file->seek(size - kMaxLogBytes))
        return std::nullopt;
    QByteArray bytes = file->read(kMaxLogBytes);
    if (file->error() != QFileDevice::NoError)
        return std::nullopt;
    if (cut) {
        const qsizetype firstEnd = bytes.indexOf('\n');
        bytes = firstEnd < 0 ? QByteArray() : bytes.mid(firstEnd + 1);
    }
    return bytes;
}

QList<Staged> stage(const QString& logFolder) {
    QList<Staged> staged;
    for (const QString& name : LogReport::files) {
        const std::optional<QByteArray> raw = logEnd(QDir(logFolder).filePath(name));
        if (!raw)
            continue;  // missing or unreadable: the report holds fewer files
        // Invalid UTF-8 becomes the replacement character.
        staged.append({name, LogReport::filtered(QString::fromUtf8(*raw)).toUtf8()});
    }
    return staged;
}

[[noreturn]] void fail(const QString& what, zip_error_t* error) {
    throw PlatformError(fileWriteUnknownError,
                        what + QStringLiteral(": ") + QString::fromUtf8(zip_error_strerror(error)));
}

}  // namespace

// Every kept generation of the engine's log, so the first failure of a crash loop is in.
const QStringList LogReport::files = [] {
    QStringList names{QStringLiteral("app.log"), QStringLiteral("engine.log")};
    for (int n = 1; n <= EngineLaunch::kLogGenerations; ++n)
        names.append(QStringLiteral("engine.log.%1").arg(n));
    return names;
}();

QString LogReport::reportName(const QDateTime& now) {
    // Format strings use the C locale: ASCII digits whatever the user's locale.
    return QStringLiteral("Velmo-logs-") + now.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmm"));
}

QString LogReport::filtered(const QString& text) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    QStringList kept;
    kept.reserve(lines.size());
    for (const QString& line : lines) {
        const QStringView test = line.endsWith(QLatin1Char('\r')) ? QStringView(line).chopped(1) : QStringView(line);
        bool drop = false;
        const QStringView message = withoutStamp(test);
        for (const QString& prefix : engineTextPrefixes)
            drop = drop || test.startsWith(prefix) || message.startsWith(prefix);
        for (const QString& marker : appTextMarkers)
            drop = drop || test.contains(marker);
        if (!drop)
            kept.append(line);
    }
    return kept.join(QLatin1Char('\n'));
}

QString LogReport::make(const QDateTime& now) { return make(now, Paths::stateDir()); }

std::optional<QString> LogReport::attempt(const QDateTime& now) {
    try {
        return make(now);
    } catch (const PlatformError& e) {
        Log::info(QStringLiteral("problem report failed: ") + e.description);
        return std::nullopt;
    }
}

QString LogReport::make(const QDateTime& now, const QString& logFolder) {
    const QString reports = QDir(logFolder).filePath(QStringLiteral("reports"));
    try {
        json::makePrivateFolder(reports);
    } catch (const PlatformError&) {
        throw PlatformError(fileWriteUnknownError, QStringLiteral("could not create the folder ") + reports);
    }
    const QString name = reportName(now);
    const QString archive = QDir(reports).filePath(name + QStringLiteral(".zip"));

    // The filtered copies are staged in memory, so no working folder is ever left behind.
    const QList<Staged> staged = stage(logFolder);

    // libzip writes a temporary file beside the archive and renames it over any report
    // of the same minute only when the whole archive is written.
    int code = 0;
    zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::unique_ptr<zip_error_t, void (*)(zip_error_t*)> cleanup(&error, zip_error_fini);
        fail(QStringLiteral("could not create ") + archive, &error);
    }
    auto abandon = [zip](const QString& what) {
        zip_error_t error;
        zip_error_init(&error);
        zip_error_set(&error, zip_error_code_zip(zip_get_error(zip)), zip_error_code_system(zip_get_error(zip)));
        zip_discard(zip);
        std::unique_ptr<zip_error_t, void (*)(zip_error_t*)> cleanup(&error, zip_error_fini);
        fail(what, &error);
    };
    // Unpacked, the report stays the user's alone: the entries carry Unix modes 0700/0600.
    auto privateEntry = [zip](zip_int64_t index, zip_uint32_t mode) {
        return zip_file_set_external_attributes(zip, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, mode << 16) == 0;
    };
    const QByteArray folder = name.toUtf8();
    const zip_int64_t folderIndex = zip_dir_add(zip, folder.constData(), ZIP_FL_ENC_UTF_8);
    if (folderIndex < 0 || !privateEntry(folderIndex, S_IFDIR | 0700))
        abandon(QStringLiteral("could not add the report folder"));
    for (const Staged& s : staged) {
        // The buffers live in `staged` until zip_close has read them.
        zip_source_t* source = zip_source_buffer(zip, s.bytes.constData(), static_cast<zip_uint64_t>(s.bytes.size()), 0);
        if (!source)
            abandon(QStringLiteral("could not stage ") + s.name);
        const QByteArray entry = folder + '/' + s.name.toUtf8();
        const zip_int64_t index = zip_file_add(zip, entry.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(source);
            abandon(QStringLiteral("could not add ") + s.name);
        }
        if (!privateEntry(index, S_IFREG | 0600))
            abandon(QStringLiteral("could not add ") + s.name);
    }
    if (zip_close(zip) != 0)
        abandon(QStringLiteral("could not write ") + archive);
    // libzip gives the archive the umask's mode; the logs inside are the user's alone.
    ::chmod(QFile::encodeName(archive).constData(), 0600);
    return archive;
}

}  // namespace velmo
