#pragma once
// The meetings folder on disk: one "<id>.json" per meeting beside its recording files.
// Keeps no state besides its folder and never caches records; the meeting library is its
// only user. Failing operations throw PlatformError (or json::JsonError when encoding).
// A store made on an open folder of Velmo's own (a keep: OwnFolder) reaches its records and
// journals only through that folder's descriptor, never by its path: write, appendJournal,
// removeJournal, journalNames, readJournal, finishFold and loadAll; the recordings and
// deletions of the meetings folder are not a keep's.
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <functional>
#include <optional>
#include <stop_token>

#include "archive/store/Retention.h"
#include "archive/records/MeetingJournal.h"
#include "archive/records/SavedMeeting.h"

namespace velmo {

class OwnFolder;

class MeetingStore {
public:
    // The newest record format this version writes; newer records are kept read-only.
    static constexpr qint64 kKnownVersion = 1;

    explicit MeetingStore(QString directory);
    explicit MeetingStore(std::shared_ptr<const OwnFolder> folder);
    // The folder from Paths::meetingsDir() (the shell's --meetings-dir, else the standard one).
    static MeetingStore standard();

    const QString& directory() const { return directory_; }
    QString jsonPath(const QString& id) const;
    QString recordingPath(const QString& id) const;  // "<id>.caf"
    // "<id>.unsaved": an empty file left beside a meeting that ended in good order while
    // its record could not be written, so that the next launch does not take the older
    // record on disk for a crash. Being empty, it can still be made on a full disk.
    QString unsavedMarkPath(const QString& id) const;
    // "<id>.kept-for-now": an empty file left beside a meeting part of which could be kept
    // only where a restart loses it (the runtime folder), while even the state folder's
    // keep refused it; the next launch tells what of it was lost.
    QString keptForNowMarkPath(const QString& id) const;
    // "<id>.lines-for-now": an empty file beside the same mark once the copy kept for now
    // holds lines (or a line's newer text) that neither the meeting's record nor its journal
    // holds, so that the next launch, the copy gone, says that talk was lost, and only then.
    QString linesForNowMarkPath(const QString& id) const;
    // "<id>.journal": the changes of a running meeting since its record was last written
    // whole (MeetingJournal), folded into the record at the next load.
    QString journalPath(const QString& id) const;
    // "<id>.journal.set-aside": a journal the recovery would not fold (another meeting's, or
    // one holding an entry no running meeting writes), kept for a look, never read.
    QString setAsideJournalPath(const QString& id) const;

    // Writes "<id>.json" atomically; a record of a newer version is refused (PlatformError).
    void write(const SavedMeeting& meeting) const;
    // Appends journal entries to the meeting's journal, which begins by naming the meeting
    // (MeetingJournal::header) when this append makes it. A failed write (a full disk) is
    // taken back to the entries before it, so that no torn entry sits between whole ones;
    // throws PlatformError. The bytes are on the disk once this returns (fdatasync through
    // DiskSync, and the folder synced when the append began the journal): neither a killed
    // process nor a power cut nor a disk the system turns read-only loses them. A sync that
    // fails counts as a failed write: the entries are taken back and PlatformError thrown.
    // Without `mayStart` the journal must already hold entries: one that is gone (renamed
    // or removed by another program) or emptied is not begun again, since a fresh journal
    // would hold none of the entries the record lacks (ENOENT).
    // The disk space of the next kJournalReserve bytes is taken ahead of the writes (the
    // file's length stays that of its entries), so that a disk that fills meanwhile leaves
    // the journal room to go on.
    void appendJournal(const QString& id, const QByteArray& entries, bool mayStart = true) const;
    static constexpr qint64 kJournalReserve = 2 * 1024 * 1024;
    // Removes the meeting's journal; false (logged) when it stays.
    bool removeJournal(const QString& id) const;
    // Folds every journal of the folder into its record and removes it, the meetings in
    // `running` excepted: what a meeting that never ended wrote last (the journal of one
    // closed in good order is stale: its record was written whole at its end). A journal
    // whose record cannot be read or written stays, and is logged; one without a record
    // goes with its deleted meeting; one that is not the meeting's (MeetingJournal::isOf)
    // is set aside unfolded. Returns the meetings whose record changed. readJournal and
    // finishFold in turn, for each of journalNames.
    QStringList foldJournals(const QSet<QString>& running = {}) const;

    // The journals of the folder by file name ("<id>.journal"), in name order.
    QStringList journalNames() const;
    // The same among `names`, a listing of the folder taken before.
    static QStringList journalNamesIn(const QStringList& names);
    // Every name in the folder, in no order: a listing, which a slow disk makes as slow as
    // the folder is large (so never made on the main thread).
    QStringList names() const;
    // A journal folded into its record in memory, for finishFold to write.
    struct Fold {
        QString id;
        SavedMeeting record;
        bool changed = false;
        QDateTime recordModified;
        QDateTime journalModified;
        MeetingJournal::Folding folding;
    };
    // Reads the journal `name` and folds it into its record in memory. Parsing a long journal
    // takes a while, so this may run on a worker, a stop request ending it between two
    // entries; it touches no record. Nothing comes back when nothing is left to write: the
    // journal was settled here (stale, of a deleted meeting, or set aside), stays (its
    // record or itself cannot be read: logged), or the fold was stopped (it stays too).
    // With `over`, the journal is folded into that record (one newer than the file, which
    // its owner holds in memory) rather than the file's.
    std::optional<Fold> readJournal(const QString& name, std::stop_token stop = {},
                                    const SavedMeeting* over = nullptr) const;
    // Writes the folded record when it changed, with the time its journal last changed, and
    // removes the journal (sets it aside when it held an entry too long, the rest folded);
    // whether the record changed. When the record cannot be written the journal stays.
    bool finishFold(const Fold& fold) const;
    // The same, throwing what the record's write threw (PlatformError) with the journal left.
    void writeFold(const Fold& fold) const;

    // Every meeting whose file is a regular file named after the identifier it holds,
    // newest first. Each skipped file costs one log line with its reason. The files are read
    // on a few threads at once; with `leftOnDisk` the word timings stay in the files. A stop
    // request ends the reading early (the list is then incomplete and not to be used).
    // The cut copies of its records' writes are left as they are: the launch's settling
    // weighs them with every other copy of their meeting (LaunchSettling).
    QList<SavedMeeting> loadAll(SavedMeeting::Words words = SavedMeeting::Words::read,
                                std::stop_token stop = {}) const;
    void deleteMeeting(const QString& id) const;  // its JSON, unfinished saves and recording files
    void deleteAudio(const QString& id) const;
    // Deletes the meetings `counted` (the list the user was shown) and every other record
    // of the folder that names itself, each with its own files (meetingFiles), and the
    // recordings of Velmo's own no meeting claims; nothing else of the folder.
    void deleteAll(const QStringList& counted) const;
    // Deletes the recordings no meeting of the folder claims (by its record, its unfinished
    // save, its journal or a mark) that are Velmo's own by their name and their file
    // (FileModes::isOwnFile) and have not changed for `quietForSeconds`; each one logged.
    void deleteOrphanAudio(double quietForSeconds, const QDateTime& now) const;
    // Every file of the meeting, existing or not: its record, marks, journals, unfinished
    // saves and recording files.
    QStringList meetingFiles(const QString& id) const;

    // Whether any file of the meeting (record, journal, recording, parts, join, the mark of
    // a copy kept for now) already exists.
    bool isTaken(const QString& id) const;

    // The recording's files, existing or not (the recorder's list: parts, "<id>.caf",
    // "<id>.joining.caf", parts set aside).
    QStringList recordingFiles(const QString& id) const;
    // The joined recording when it plays, else the parts that play; empty when none.
    QStringList playableFiles(const QString& id) const;

    // One meeting file as loading accepts it; nothing (with the reason) when it is not.
    static std::optional<SavedMeeting> readMeeting(const QString& path, QString* why,
                                                   SavedMeeting::Words words = SavedMeeting::Words::read);
    // What a test watches the reads of meeting files with while it lives: told of each file
    // read (its name), on the thread that reads it, before the read; or, watching
    // `listings`, of each listing of the folder (its path). A read or a listing on the main
    // thread is the fault such a test looks for.
    class ReadWatch {
    public:
        enum class Of { files, listings };
        explicit ReadWatch(std::function<void(const QString& name)> told, Of of = Of::files);
        ~ReadWatch();
        ReadWatch(const ReadWatch&) = delete;
        ReadWatch& operator=(const ReadWatch&) = delete;

    private:
        Of of_;
    };

    // What a meeting's file holds of it, as far as choosing between its record and a
    // temporary save of it goes: whose it is, and the revision of its content ("revision",
    // counting its changes; 0 in records that do not carry one).
    struct Held {
        QString id;
        qint64 revision = 0;
    };
    // Held from a file's bytes; nothing when they are no meeting's record. With `whole` the
    // whole record is decoded, as loading reads it; else only its identifier and revision.
    static std::optional<Held> heldIn(const QByteArray& bytes, bool whole);

    // The cut copies of the folder's records: temporary saves a process that died inside a
    // write left, each a file of Velmo's own (UnfinishedWrites::isOwn) that no writer holds,
    // with the revision each holds whole (none when it holds no whole record of its meeting).
    struct Cut {
        QString name;
        QString id;
        std::optional<qint64> revision;
    };
    QList<Cut> cuts() const;
    // Whether "<id>.json" is there, whatever it holds.
    bool hasRecord(const QString& id) const;
    // The revision "<id>.json" holds; nothing when it cannot be read or is another meeting's.
    std::optional<qint64> recordRevision(const QString& id) const;
    // The cut copy takes its record's place (with `journalToo`, the record's journal, which
    // it holds all of, goes first); false, logged, when it stays where it is.
    bool takeCut(const Cut& cut, bool journalToo) const;
    // Removes the cut copy (logged); false when it stays.
    bool removeCut(const Cut& cut) const;

    static QStringList expired(const QList<SavedMeeting>& meetings, Retention keeping, const QDateTime& now);
    static bool recentlyChanged(const QString& path, double withinSeconds, const QDateTime& now);

private:
    QStringList temporaryFiles(const QString& id) const;
    // Of the folder's `names`, the recordings of Velmo's own (the recorder's names for a
    // meeting identifier, on files FileModes::isOwnFile) that no meeting's record, unfinished
    // save, journal or mark claims.
    QStringList unclaimedRecordings(const QStringList& names) const;
    // Renames the journal to its set-aside name (left in place when that name is taken).
    void setAsideJournal(const QString& id, const QString& why) const;

    // Where the store's files are reached: the folder's descriptor, or the working folder's
    // (AT_FDCWD) with the name made a path in the folder.
    int base() const;
    QString at(const QString& name) const;
    QByteArray native(const QString& name) const;
    bool has(const QString& name) const;
    QDateTime modified(const QString& name) const;
    std::optional<SavedMeeting> readMeetingNamed(const QString& name, QString* why,
                                                 SavedMeeting::Words words = SavedMeeting::Words::read) const;

    QString directory_;
    std::shared_ptr<const OwnFolder> folder_;
};

}  // namespace velmo
