#include "platform/UserDefaults.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/BoundedFile.h"
#include "platform/CutCopies.h"
#include "platform/FileWriter.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"
#include "platform/SetAside.h"

namespace velmo {

namespace {

// The stored settings are small; a bigger file, or one that is not a file, is not read.
constexpr qint64 maxFileBytes = 16 * 1024 * 1024;

// The settings of a stored object, without the revision it carries; the revision, when
// one is asked for, is raised to it.
QJsonObject withoutRevision(QJsonObject o, qint64* revision) {
    const QJsonValue v = o.take(QLatin1String(CutCopies::kRevisionKey));
    if (revision && v.isDouble() && v.toDouble() > double(*revision) && v.toDouble() < 9e15)
        *revision = static_cast<qint64>(v.toDouble());
    return o;
}

}  // namespace

UserDefaults::UserDefaults(QString filePath, QObject* parent, FileWriter* writer)
    : QObject(parent), path_(std::move(filePath)), writer_(writer ? writer : &FileWriter::shared()) {
    load();
    watch();
}

void UserDefaults::load() {
    if (path_.isEmpty())
        return;
    std::optional<QByteArray> read;
    try {
        read = BoundedFile::read(path_, maxFileBytes);
    } catch (const PlatformError&) {
        Log::info(QStringLiteral("defaults: cannot read %1").arg(path_));
        return;
    }
    if (!read)
        return;
    const QByteArray& bytes = *read;
    try {
        values_ = withoutRevision(json::parseObject(bytes), &revision_);
        onDisk_ = bytes;
    } catch (const json::JsonError& e) {
        // Keep the damaged file for inspection instead of overwriting it with the next change.
        // Under a name that is free: a file of that name already there (the user's, or
        // one set aside before) stays as it is.
        if (const std::optional<QString> aside = SetAside::move(path_, QStringLiteral(".unreadable")))
            Log::info(QStringLiteral("defaults: unreadable file set aside as %1 (%2)").arg(Paths::display(*aside), e.message()));
        else
            Log::info(QStringLiteral("defaults: unreadable file not set aside (%1; %2)")
                          .arg(e.message(), QString::fromLocal8Bit(std::strerror(errno))));
    }
}

void UserDefaults::watch() {
    if (path_.isEmpty())
        return;
    // An atomic replace swaps the file under the watcher, so the folder is watched too
    // and the file is watched again whenever it is back.
    watcher_ = new QFileSystemWatcher(this);
    const QString folder = QFileInfo(path_).absolutePath();
    if (QFileInfo::exists(folder))
        watcher_->addPath(folder);
    if (QFileInfo::exists(path_))
        watcher_->addPath(path_);
    auto again = [this] {
        if (QFileInfo::exists(path_) && !watcher_->files().contains(path_))
            watcher_->addPath(path_);
        reload();
    };
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, again);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, again);
}

void UserDefaults::reload() {
    if (path_.isEmpty())
        return;
    QByteArray bytes;
    try {
        bytes = BoundedFile::read(path_, maxFileBytes).value_or(QByteArray());
    } catch (const PlatformError&) {
        return;  // unreadable for now: keep what we have
    }
    take(bytes);
}

void UserDefaults::reloadFrom(const QByteArray& bytes) {
    if (!path_.isEmpty())
        take(bytes);
}

void UserDefaults::take(const QByteArray& bytes) {
    if (bytes == onDisk_)
        return;
    if (sent_.contains(bytes)) {
        onDisk_ = bytes;  // a write of this store's landed; its outcome is on its way
        return;
    }
    QJsonObject fresh;
    if (!bytes.isEmpty()) {
        try {
            fresh = withoutRevision(json::parseObject(bytes), &revision_);
        } catch (const json::JsonError&) {
            return;  // half-written by someone else; the finished write reports again
        }
    }
    QJsonObject base;
    try {
        if (!onDisk_.isEmpty())
            base = withoutRevision(json::parseObject(onDisk_), nullptr);
    } catch (const json::JsonError&) {
    }
    onDisk_ = bytes;
    QStringList keys = values_.keys() + fresh.keys() + base.keys();
    keys.removeDuplicates();
    const QJsonObject before = values_;
    // Each key the outside edit changed is taken from it; the others keep this store's
    // values, which are the file's own unless a write of them is still on its way.
    QJsonObject merged;
    for (const QString& key : std::as_const(keys)) {
        const QJsonValue value = fresh.value(key) != base.value(key) ? fresh.value(key) : before.value(key);
        if (!value.isUndefined())
            merged.insert(key, value);
    }
    values_ = merged;
    // A write of this store still on its way would land over the edit: written again after
    // it, with the edit taken in.
    if (values_ != fresh || !sent_.isEmpty())
        save();
    for (const QString& key : std::as_const(keys))
        if (before.value(key) != values_.value(key))
            emit changed(key);
}

namespace {
bool& onNoFile() {
    static bool none = false;
    return none;
}
}  // namespace

void UserDefaults::standardOnNoFile() { onNoFile() = true; }

UserDefaults& UserDefaults::standard() {
    static UserDefaults* defaults = new UserDefaults(onNoFile() ? QString() : Paths::defaultsFile());
    return *defaults;
}

std::optional<bool> UserDefaults::boolValue(const QString& key) const {
    QJsonValue v = values_.value(key);
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}

std::optional<double> UserDefaults::doubleValue(const QString& key) const {
    QJsonValue v = values_.value(key);
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

std::optional<qint64> UserDefaults::intValue(const QString& key) const {
    QJsonValue v = values_.value(key);
    if (!v.isDouble())
        return std::nullopt;
    double d = v.toDouble();
    if (!std::isfinite(d) || std::floor(d) != d)
        return std::nullopt;
    return static_cast<qint64>(d);
}

std::optional<QString> UserDefaults::stringValue(const QString& key) const {
    QJsonValue v = values_.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

void UserDefaults::set(const QString& key, const QJsonValue& value) {
    if (value.isUndefined()) {
        remove(key);
        return;
    }
    reload();
    auto it = values_.constFind(key);
    if (it != values_.constEnd() && *it == value)
        return;
    values_.insert(key, value);
    save();
    emit changed(key);
}

void UserDefaults::remove(const QString& key) {
    reload();
    if (!values_.contains(key))
        return;
    values_.remove(key);
    save();
    emit changed(key);
}

void UserDefaults::save() {
    if (path_.isEmpty())
        return;
    QByteArray bytes;
    try {
        // One more than any revision this store has seen: the next launch weighs a copy a
        // quit cut off against the file by it.
        QJsonObject stored = values_;
        stored.insert(QLatin1String(CutCopies::kRevisionKey), double(++revision_));
        bytes = json::encode(stored);
    } catch (const std::exception& e) {
        Log::info(QStringLiteral("defaults: cannot save (%1)").arg(QString::fromUtf8(e.what())));
        return;
    }
    sent_.append(bytes);
    writer_->write(path_, bytes, BoundedFile::Links::follow, this,
                   [this, bytes](const FileWriter::Outcome& outcome) {
                       if (!outcome.written() && !outcome.dropped)
                           Log::info(QStringLiteral("defaults: cannot save (%1)").arg(outcome.reason));
                       written(bytes, outcome.written());
                   });
}

void UserDefaults::written(const QByteArray& bytes, bool ok) {
    sent_.removeOne(bytes);
    if (!ok)
        return;
    onDisk_ = bytes;
    const QString folder = QFileInfo(path_).absolutePath();
    if (watcher_ && !watcher_->directories().contains(folder))
        watcher_->addPath(folder);  // the first write made the folder
    if (watcher_ && !watcher_->files().contains(path_))
        watcher_->addPath(path_);
}

}  // namespace velmo
