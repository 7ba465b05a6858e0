#pragma once
// Remembers people by voice across meetings: "people.json" with the remembered people and,
// per meeting, "meetings/<id>.json" with its speakers' prints and which of them were
// absorbed into which person. Everything lives under one root folder. Never throws; every
// failure is one log line. Files are written by a file writer on a thread of its own, in the
// order they change: what the vault holds is read from memory at once, and a meeting's file
// on its way to the disk is read from here in its place. A meeting's file whose write fails
// (a full disk) is kept here, whole, read in its place and written again by `saveUnsaved`
// until it is on disk.
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

#include "archive/records/MeetingPrint.h"
#include "archive/records/Person.h"
#include "archive/records/SavedMeeting.h"

namespace velmo {

class FileWriter;

class VoiceVault : public QObject {
    Q_OBJECT
public:
    // The prints and absorbed keys of one meeting.
    struct MeetingFile {
        QList<MeetingPrint> prints;
        QMap<QString, QSet<QString>> absorbed;  // person id -> print keys
        // One more at each write of the file (0 in one written before files carried it):
        // the launch weighs a copy a quit cut off against the file by it (CutCopies).
        qint64 revision = 0;
    };

    // `enabled` defaults to the "rememberPeople" setting, asked at every use. Files are
    // written through `writer`, FileWriter::shared() when none is given.
    explicit VoiceVault(QString root, std::function<bool()> enabled = {}, QObject* parent = nullptr,
                        FileWriter* writer = nullptr);

    static QString standardRoot();  // Paths::peopleDir()
    static bool enabledSetting();   // "rememberPeople" when a Boolean, else true

    const QList<Person>& people() const { return people_; }
    const QString& root() const { return root_; }
    qint64 created() const { return created_; }
    QString meetingFilePath(const QString& meetingId) const;
    // The people file, which carries its revision too, one more at every write.
    QString peoplePath() const;
    // The people file as the launch's settling left it, a newer copy in its place: what
    // it holds is taken, and the next write goes on from its revision.
    void takeSettled(const QByteArray& bytes);

    std::optional<QString> remember(const QString& key, const QString& name, const std::optional<QString>& person,
                                    const SavedMeeting& meeting);
    // What remembering a meeting's named speakers asks of its record.
    struct Link {
        QString key;
        QString name;
        QString person;
    };
    struct Named {
        QSet<QString> unlinked;  // voices linked to a person no longer remembered
        QList<Link> linked;      // voices now linked to the person remembered for them
    };
    // Remembers every named speaker of `meeting` from the prints kept for it, as a
    // meeting's end does: a voice merged into another, one whose person was forgotten and
    // one without a name are left out. Nothing when remembering is off.
    Named rememberNamed(SavedMeeting meeting);
    void keep(const QList<MeetingPrint>& prints, const QString& meetingId);
    bool hasPrints(const QString& meetingId) const;
    bool hasStoredData() const;

    void rename(const QString& personId, const QString& name);
    void forgetPerson(const QString& personId);
    void forgetMeeting(const QString& meetingId);
    void forgetMeetings();
    bool removeAll();

    // Seconds-weighted sum of the vectors scaled to unit length; nullopt when nothing counts.
    static std::optional<QList<float>> merge(const QList<std::pair<QList<float>, float>>& weighted);

    std::optional<MeetingFile> meetingFile(const QString& meetingId) const;

    // Whether the meeting's file holds less than this vault does: its last write failed
    // (one written again stays unsaved until that write is on the disk).
    bool isUnsaved(const QString& meetingId) const { return unsaved_.contains(meetingId); }
    bool hasUnsaved() const { return !unsaved_.isEmpty(); }
    // Writes every unsaved meeting file again; true when none is left unsaved. The writes
    // land later: each one on the disk takes its file out of the unsaved.
    bool saveUnsaved();

signals:
    void peopleChanged();
    // A meeting's file could not be written (with errno, 0 when it could not be encoded).
    void writeFailed(const QString& meetingId, int error);
    // A meeting's file became unsaved, or saved (or forgotten) again.
    void unsavedChanged();

private:
    void setPeople(QList<Person> people);
    void writePeople();
    // Hands the document to the writer; `then` is told nothing when it is on the disk, else
    // the error number (0 when not encodable, told at once). Logs the failure unless `quiet`.
    void writeDocument(const QString& path, const QJsonObject& doc, bool quiet,
                       std::function<void(std::optional<int>)> then = {});
    void writeMeetingFile(const QString& meetingId, const MeetingFile& file, bool retrying = false);
    void forgetUnsaved(const std::function<bool(const QString&)>& which);
    void keepAside(const QString& path);
    void removePath(const QString& path);
    // Removes the vault's own files: the meetings' print files ("meetings/<id>.json"), the
    // temporary files their cut writes left, the "meetings" folder once it is empty, and
    // with `people` the people file too. Whatever else lies there stays: the folder may be
    // one the user named, holding the user's own files. False when one could not go.
    bool removeOwnFiles(bool people);
    bool isEnabled() const;

    QString root_;
    std::function<bool()> enabled_;
    FileWriter* writer_;
    // Meeting files handed to the writer and not yet answered for, newest of each; the
    // number tells a write from the newer one that replaced it.
    QHash<QString, std::pair<quint64, MeetingFile>> writing_;
    quint64 writes_ = 0;
    QList<Person> people_;
    qint64 created_ = 0;
    qint64 revision_ = 0;
    QHash<QString, MeetingFile> unsaved_;
};

}  // namespace velmo
