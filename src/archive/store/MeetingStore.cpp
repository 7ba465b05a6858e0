#include "archive/store/MeetingStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "audio/recording/MeetingRecorder.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"

namespace velmo {

namespace {

constexpr auto listing = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

QString extension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

void requireValidId(const QString& id) {
    if (!SavedMeeting::isValidId(id))
        throw PlatformError(22, QStringLiteral("not a meeting identifier: %1").arg(id));
}

// Deletes every file in order; a file that is already gone is no failure; the first other
// failure is thrown once all the rest were tried.
void deleteFiles(const QStringList& paths) {
    std::optional<PlatformError> first;
    for (const QString& path : paths) {
        QFile file(path);
        if (file.remove())
            continue;
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            continue;
        if (!first)
            first = PlatformError(static_cast<int>(file.error()),
                                  QStringLiteral("could not delete %1: %2").arg(QFileInfo(path).fileName(), file.errorString()));
    }
    if (first)
        throw *first;
}

}  // namespace

MeetingStore::MeetingStore(QString directory) : directory_(QDir::cleanPath(std::move(directory))) {}

MeetingStore MeetingStore::standard() { return MeetingStore(Paths::meetingsDir()); }

QString MeetingStore::jsonPath(const QString& id) const { return directory_ + QLatin1Char('/') + id + QStringLiteral(".json"); }

QString MeetingStore::recordingPath(const QString& id) const {
    return directory_ + QLatin1Char('/') + id + QStringLiteral(".caf");
}

void MeetingStore::write(const SavedMeeting& meeting) const {
    requireValidId(meeting.id);
    if (!QDir().mkpath(directory_))
        throw PlatformError(1, QStringLiteral("could not create the folder %1").arg(Paths::display(directory_)));
    const QByteArray bytes = meeting.encode();
    json::writeFileAtomic(jsonPath(meeting.id), bytes);
}

std::optional<SavedMeeting> MeetingStore::readMeeting(const QString& path, QString* why) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = file.errorString();
        return std::nullopt;
    }
    try {
        // Mapped rather than copied: loading reads every file of the archive.
        const qint64 size = file.size();
        uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
        const QByteArray bytes =
            mapped ? QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), size) : file.readAll();
        SavedMeeting m = SavedMeeting::decode(bytes);
        // The identifier names the meeting's other files: only the known form may.
        if (!SavedMeeting::isValidId(m.id)) {
            *why = QStringLiteral("not a meeting identifier: ") + m.id;
            return std::nullopt;
        }
        return m;
    } catch (const json::JsonError& e) {
        *why = e.message();
        return std::nullopt;
    }
}

QList<SavedMeeting> MeetingStore::loadAll() const {
    QDir dir(directory_);
    if (!dir.exists())
        return {};
    QList<SavedMeeting> meetings;
    const QStringList names = dir.entryList(listing, QDir::NoSort);
    for (const QString& name : names) {
        if (extension(name) != QLatin1String("json"))
            continue;
        QString why;
        if (std::optional<SavedMeeting> m = readMeeting(dir.filePath(name), &why))
            meetings.append(std::move(*m));
        else
            Log::info(QStringLiteral("meeting file skipped: ") + name + QStringLiteral(" (") + why + QLatin1Char(')'));
    }
    std::stable_sort(meetings.begin(), meetings.end(),
                     [](const SavedMeeting& a, const SavedMeeting& b) { return a.start > b.start; });
    return meetings;
}

QStringList MeetingStore::recordingFiles(const QString& id) const {
    return MeetingRecorder::allFiles(recordingPath(id));
}

QStringList MeetingStore::playableFiles(const QString& id) const {
    return MeetingRecorder::playableFiles(recordingPath(id));
}

void MeetingStore::deleteMeeting(const QString& id) const {
    requireValidId(id);
    QStringList files{jsonPath(id)};
    files += recordingFiles(id);
    deleteFiles(files);
}

void MeetingStore::deleteAudio(const QString& id) const {
    requireValidId(id);
    deleteFiles(recordingFiles(id));
}

void MeetingStore::deleteAll() const {
    QDir dir(directory_);
    if (!dir.exists())
        return;
    if (!QFileInfo(directory_).isReadable())
        throw PlatformError(13, QStringLiteral("could not list %1").arg(Paths::display(directory_)));
    QStringList files;
    for (const QString& name : dir.entryList(listing, QDir::NoSort)) {
        // Set-aside parts and packet sidecars go with the meetings too.
        if (extension(name) == QLatin1String("json") || MeetingRecorder::isRecordingFileName(name))
            files.append(dir.filePath(name));
    }
    deleteFiles(files);
}

void MeetingStore::deleteOrphanAudio(double quietForSeconds, const QDateTime& now) const {
    QDir dir(directory_);
    if (!dir.exists() || !QFileInfo(directory_).isReadable())
        return;
    const QStringList names = dir.entryList(listing, QDir::NoSort);
    QSet<QString> ids;
    for (const QString& name : names)
        if (extension(name) == QLatin1String("json"))
            ids.insert(name.chopped(5));
    std::optional<PlatformError> first;
    for (const QString& name : names) {
        if (!MeetingRecorder::isRecordingFileName(name))
            continue;
        const qsizetype dot = name.indexOf(QLatin1Char('.'));
        const QString id = dot < 0 ? name : name.left(dot);
        const QString path = dir.filePath(name);
        if (ids.contains(id) || recentlyChanged(path, quietForSeconds, now))
            continue;
        try {
            deleteFiles({path});
        } catch (const PlatformError& e) {
            if (!first)
                first = e;
        }
    }
    if (first)
        throw *first;
}

bool MeetingStore::isTaken(const QString& id) const {
    for (const QString& f : recordingFiles(id))
        if (QFileInfo::exists(f))
            return true;
    return QFileInfo::exists(jsonPath(id));
}

QStringList MeetingStore::expired(const QList<SavedMeeting>& meetings, Retention keeping, const QDateTime& now) {
    const std::optional<qint64> keep = retentionSeconds(keeping);
    if (!keep)
        return {};
    const QDateTime cutoff = now.addSecs(-*keep);
    QStringList ids;
    for (const SavedMeeting& m : meetings)
        if (m.end.value_or(m.start) < cutoff)
            ids.append(m.id);
    return ids;
}

bool MeetingStore::recentlyChanged(const QString& path, double withinSeconds, const QDateTime& now) {
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    const QDateTime modified = info.lastModified();
    if (!modified.isValid())
        return false;
    return static_cast<double>(modified.msecsTo(now)) / 1000.0 < withinSeconds;
}

}  // namespace velmo
