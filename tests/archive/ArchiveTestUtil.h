#pragma once
// Shared helpers of the archive tests: records to start from, a log watcher, file times.
#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <QTimeZone>

#include "archive/presentation/Calendar.h"
#include "archive/records/SavedMeeting.h"
#include "audio/recording/CafWriter.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "support/LogWatch.h"

namespace velmo::test {

inline QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

inline Calendar seoul(Qt::DayOfWeek first = Qt::Sunday) {
    return Calendar::inZone(QTimeZone("Asia/Seoul"), first);
}

// Seoul wall time as a UTC instant.
inline QDateTime kst(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone("Asia/Seoul")).toUTC();
}

inline SavedMeeting meeting(const QString& id, const QDateTime& start, std::optional<QDateTime> end = std::nullopt) {
    SavedMeeting m;
    m.id = id;
    m.mode = QStringLiteral("inperson");
    m.start = start;
    m.end = end;
    m.notes = SavedMeeting::Notes::done;
    return m;
}

inline TranscriptLine line(const QString& key, const QDateTime& at, const QString& text,
                           std::optional<QString> voice = std::nullopt, std::optional<QString> name = std::nullopt) {
    TranscriptLine l;
    l.key = key;
    l.at = at;
    l.text = text;
    l.voice = std::move(voice);
    l.name = std::move(name);
    return l;
}


inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

// The file's bytes; none for a file that is not there.
inline QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// A cut copy of `id`'s record in `folder`, as a write cut off leaves it: the writer's form,
// the user's alone.
inline QString cutCopy(const QString& folder, const QString& id, const QByteArray& bytes,
                       const QString& random = QStringLiteral("Ab12Cd34Ef56"),
                       QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner) {
    const QString path = folder + "/." + id + ".json.velmo-save-" + random;
    writeFile(path, bytes);
    QFile::setPermissions(path, mode);
    return path;
}

inline void setModified(const QString& path, const QDateTime& when) {
    QFile f(path);
    f.open(QIODevice::ReadWrite);
    f.setFileTime(when, QFileDevice::FileModificationTime);
}

// A recording as the recorder writes it, holding its mark; for a sidecar's name (".packets"),
// the sidecar of one its writer never closed.
inline bool velmoRecording(const QString& path) {
    const bool sidecar = path.endsWith(QLatin1String(".packets"));
    CafWriter writer;
    if (!writer.open(sidecar ? path.chopped(8) : path, CafWriter::Format{}, QByteArray()) || !writer.writePacket("abc", 3) ||
        !writer.flush())
        return false;
    if (!sidecar)
        return writer.close(1024, 0, 0);
    writer.abandon();
    return true;
}

}  // namespace velmo::test
