#pragma once
// The one in-memory list of saved meetings, newest start first, written through to disk on
// every change. The only writer of the meetings' JSON files. Main thread only.
// Beside the list, what it knows of each meeting (its revision, what the disk holds, its
// writes and their outcomes, its copies in the keeps, its repair) is one StoredMeeting.
// The folder is read on a worker: the list arrives with `loaded`, and what needs the whole
// list (recovery, pruning) waits for it. The meetings read from the folder are listed
// without their transcript lines (`linesOnDisk` counts them), which stay in the files until
// `whole` or `wholeMeeting` reads them; a meeting put here is kept as it was put. Changing
// or writing a meeting reads what it left in its file back first, so nothing is lost.
// A meeting whose write fails (a full disk) stays unsaved here, whole, and is written again
// on every later change, on `saveUnsaved` and, with a clock, on a timer until it is saved;
// the vault's voice prints of a meeting are retried with them.
// Where even the retries cannot write a record (a disk that turned read-only), a copy goes
// to a keep folder outside the meetings folder (`setKeep`): as each change of a running
// meeting happens (appended to the copy's journal there, `keepRunning`), as soon as the
// meeting ends, on every retry and at the quit, so that neither a quit nor a crash loses a
// line of it. The recovery writes a kept copy back into the meetings folder and lists it
// again. The keep is there for a disk that fails, and a failing disk is often a slow one:
// its copies, journal appends, drops and marks are made one after the other on a thread of
// their own (a second MeetingWriter, so that they never wait behind the meetings folder's
// writes), and what the main thread knows of them (`isKeptForNow`, `keptForNow`) follows
// their outcomes, in order. Only the quit (`keepUnsaved`) and the end wait for them, each
// within a bound.
// A running meeting's changes go to its journal ("<id>.journal", MeetingJournal) as they
// happen, a line at a time; the journal goes once a record holding it is written.
// The running meeting's own writes (its record at its start and end, its journal's
// entries) wait their turn on the meetings folder's writer (MeetingWriter), off the main
// thread, and the meeting hears when each is on the disk. Every change of a meeting by
// `update` (notes, a recording's length, a late answer) takes its turn there too, and so
// do a meeting put, the retries of what the disk refused, a kept copy written back, and
// every other write or deletion of a meeting with writes still waiting there, so that the
// disk takes them all in the order they were made while the main thread never waits for
// it (the quit alone waits, within a bound: `finishWrites`). A record whose lines stay in
// its file is read back whole on the writer too, just before it is written.
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QSet>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <atomic>
#include <functional>
#include <qcoro/qcorotask.h>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <unordered_map>

#include "archive/store/KeepFolder.h"
#include "archive/store/LaunchSettling.h"
#include "archive/store/StoredMeeting.h"
#include "archive/store/MeetingStore.h"
#include "archive/store/MeetingWriter.h"
#include "archive/store/Retention.h"
#include "archive/records/SavedMeeting.h"
#include "archive/store/RecordingState.h"

namespace velmo {

class Clock;
struct MeetingKeeps;
class UserDefaults;
class VoiceVault;

class MeetingLibrary : public QObject {
    Q_OBJECT
public:
    // Starts reading every meeting of the store on a worker; the list is empty until
    // `loaded`. Changes made meanwhile are kept: a meeting put or removed before the list
    // arrives wins over what the folder held.
    MeetingLibrary(MeetingStore store, VoiceVault* vault, QObject* parent = nullptr);
    // With meetings already loaded (tests, benchmarks).
    MeetingLibrary(MeetingStore store, VoiceVault* vault, QList<SavedMeeting> meetings, QObject* parent = nullptr);
    ~MeetingLibrary() override;

    bool isLoaded() const { return loaded_; }
    // Runs `then` on the main thread once the list is loaded (at once when it is), unless
    // `context` is gone by then.
    void whenLoaded(QObject* context, std::function<void()> then);
    QCoro::Task<void> untilLoaded();

    // The meeting with its word timings, read from its file when they were left there;
    // nothing when no meeting has the identifier. `whole` reads on the calling thread,
    // `wholeMeeting` on a worker (for the meeting's page and its export). Asked again before
    // the list changes, while a read of the meeting is under way, it waits for that read
    // rather than starting another.
    std::optional<SavedMeeting> whole(const QString& id) const;
    QCoro::Task<std::optional<SavedMeeting>> wholeMeeting(QString id);
    // Starts the worker's read of a meeting whose lines are on disk, for a `wholeMeeting`
    // about to be asked (a window about to show its page); the result is kept only until
    // the read is asked for, or for `readAheadKeepMs` when it is not.
    void readAhead(const QString& id);
    // A read of the meeting's lines from its file is under way (or its result kept).
    bool isReading(const QString& id) const;
    static constexpr int readAheadKeepMs = 5'000;
    // The texts of the transcript lines a listed meeting left in its file, one a line, for
    // the list's search; none until `readSpoken` has read them, or when its lines changed
    // since they were read. `readSpoken` reads those not read yet on a worker and tells
    // `spokenRead`; from the first, the texts follow the meetings' changes.
    const QString* spoken(const SavedMeeting& meeting) const;
    void readSpoken();

    const QList<SavedMeeting>& meetings() const { return meetings_; }
    // Moves with every change to the list (`meetingsChanged`): what was read of a meeting at
    // one revision is what its file holds until the next.
    quint64 revision() const { return revision_; }
    const SavedMeeting* find(const QString& id) const;
    qint64 audioRevision(const QString& id) const;
    const MeetingStore& store() const { return store_; }
    VoiceVault* vault() const { return vault_; }

    // A fresh identifier for a meeting starting at `start`: "yyyyMMdd-HHmmss" in `zone`, with
    // "-2", "-3" ... appended while a meeting, recording or voice file already uses it.
    QString newId(const QDateTime& start, const QTimeZone& zone = QTimeZone::systemTimeZone()) const;
    // The same question taken apart, for a start that must not wait on the disk: what the
    // list holds is gathered here, on the main thread; `answer` asks the disk too, on any
    // thread, and `fromList` only the list, for when that disk does not answer.
    struct IdQuestion {
        QString base;
        QSet<QString> listed;
        MeetingStore store;
        QString voiceFolder;  // the voice vault's meeting files, empty without a vault
        QString answer() const;
        QString fromList() const;
    };
    IdQuestion idQuestion(const QDateTime& start, const QTimeZone& zone = QTimeZone::systemTimeZone()) const;

    // Lists the meeting at once; its write takes its turn on the meetings folder's writer,
    // as `putLater`'s does.
    void put(const SavedMeeting& meeting);
    // Puts a meeting whose record holds everything its journal holds (the running meeting's
    // own record): once it is written, the journal goes. A closed meeting's record always
    // holds it.
    void putFolded(const SavedMeeting& meeting);
    // Appends `entries` to the journal of a listed meeting whose record is on disk, and
    // leaves the listed meeting as it is; false when only a whole write can keep them (the
    // meeting is not listed, or its last write failed) or the append failed (logged).
    // `holding` is the meeting as its record and journal hold it once they are appended;
    // without it, what they hold of its lines is not known until its next whole write.
    bool journal(const QString& id, const QByteArray& entries, const SavedMeeting& holding);
    bool journal(const QString& id, const QByteArray& entries);
    // The same as put, putFolded and journal, with the write handed to the meetings
    // folder's writer: the list changes at once, the disk in its turn. `done` is told on
    // the main thread once the write is on the disk (true) or failed (false), after the
    // library has handled either as it handles a write made at once (a record that could
    // not be written waits in memory and goes to the keep). `journalLater` answers false at
    // once when only a whole write can keep the entries (as journal does; a whole write
    // still waiting its turn counts as written), and `holding` is noted as on the disk only
    // once it is.
    void putLater(const SavedMeeting& meeting, std::function<void(bool written)> done = {});
    void putFoldedLater(const SavedMeeting& meeting, std::function<void(bool written)> done = {});
    bool journalLater(const QString& id, const QByteArray& entries, const SavedMeeting& holding,
                      std::function<void(bool kept)> done = {});
    // The writes handed to the writer and not told yet: of the meeting, or of all.
    int writesPending(const QString& id = {}) const { return writer_.pending(id); }
    // Waits for every write handed to the writer, up to `withinMs` (the quit): true when
    // all are told. A meeting whose writes the disk still holds then is logged by name and
    // taken as not written: the newest of it waits in memory as an unsaved record (for the
    // keep), and no later write of it waits for the disk again.
    bool finishWrites(qint64 withinMs);
    // Lists `meeting` as given without writing it: its file and journal hold it already.
    void relist(const SavedMeeting& meeting);
    // Changes the listed meeting and writes it: the change shows at once and its write
    // takes its turn on the meetings folder's writer, after the meeting's writes still
    // waiting there; the main thread never waits for the disk. A write that fails is
    // handled as any (the record waits in memory, an ended meeting goes to the keep).
    // A meeting whose lines (or their words) stay in its file is changed on the writer, to
    // the whole record read back there in its turn, so that no read of it holds the main
    // thread; the list shows it once made there. A change that needs no line to be there
    // (`Reads::listed`: notes, a length, a question's answer; an `edit` always) shows at
    // once all the same, made to what the list holds, and what it did to the lines once
    // made there; should the record not be read back there at all, the change is not made,
    // the list shows what it showed before and `editFailed` says so. So a change (of
    // `update` and `edit` alike) may run later, on that thread: it holds copies of what it
    // uses, never references.
    enum class Reads {
        // Any line, or what follows from them (a meeting closed at its last line's time).
        lines,
        // Only what the list holds of a meeting whose lines stay in its file: none of them.
        listed,
    };
    void update(const QString& id, const std::function<void(SavedMeeting&)>& change, Reads reads = Reads::lines);
    // A change the user made by hand: kept only when it reaches the disk. It shows at once
    // (true) and takes its turn on the writer, after the meeting's writes still waiting
    // there, so that a slow disk never holds the main thread; should its write fail (and no
    // later write of the meeting hold it), the list shows again what it showed before,
    // `editFailed` tells the views and `done` hears false. `done` hears true once the change
    // is on the disk. A meeting the quit gave up on is refused at once, the outcome coming
    // back (and to `done`) before the call returns.
    bool edit(const QString& id, const std::function<void(SavedMeeting&)>& change,
              std::function<void(bool)> done = {});

    // Whether the meeting's last write failed: the list holds what its file does not.
    bool isUnsaved(const QString& id) const;
    // Whether a record, or a meeting's voice prints in the vault, waits to be written.
    bool hasUnsaved() const;
    // Whether a record (not counting voice prints) waits to be written.
    bool hasUnsavedRecords() const;
    // Tries every unsaved meeting, and the vault's unsaved voice prints, again (the live
    // meeting's checkpoint, the quit, the retry timer): each record is handed to the
    // meetings folder's writer (but one whose write already waits there), its outcome
    // handled as any write's, so that the main thread never waits for the disk; a retry
    // that fails logs nothing new. True only when nothing is unsaved now; the quit waits
    // for the retries with its other writes (`finishWrites`).
    bool saveUnsaved();
    // The folder that keeps copies of the records that cannot be written (empty: none),
    // and the one that keeps them when even that fails (a full disk holding both): on
    // another file system, the runtime folder, which a quit leaves alone but a restart
    // empties. The meeting then says so, and the next launch tells what of it was lost.
    // The folders Velmo names there are its own (KeepFolder): the keep and the one above it
    // ("kept-meetings"), and for the one kept for now `forNowOwn` of them (the standard
    // one's "velmo/kept-meetings/<hash>": kKeepForNowOwn).
    void setKeep(const QString& folder, const QString& forNow = {}, int forNowOwn = 2);
    static constexpr int kKeepForNowOwn = 3;
    // The folders of the other files Velmo writes whole (the settings, the people file):
    // the next settling of what the last run left weighs their cut copies too, once
    // (fileSettled names each file a copy replaced).
    void setWholeFiles(QList<LaunchSettling::WholeFiles> folders) { wholeFiles_ = std::move(folders); }
    const QString& keep() const { return keepFolder_; }
    // The keep of the meetings folder `meetings` in the state folder: one for each meetings
    // folder, so that a copy goes back to the folder it came from.
    static QString standardKeep(const QString& meetings);
    // The same in the runtime folder ($XDG_RUNTIME_DIR); empty without one.
    static QString standardKeepForNow(const QString& meetings);
    // Whether the meeting is kept only where a restart loses it: from the first copy the
    // keep for now took until its record is written, or the lasting keep takes it again.
    bool isKeptForNow(const QString& id) const;
    // The errno of the meeting's last write that failed (0 when none did, or when its record
    // could not be encoded): what the views name as the cause.
    int writeError(const QString& id) const;
    // A meeting whose copy only the keep for now held, which a restart took: the launch that
    // finds it gone names it (`lostAtRestart`) until the user has read so (`forgetLost`);
    // its mark stays until then, so that a quit before does not forget it.
    struct Lost {
        QString id;
        // Its record's, or, when no record of it was ever written, the one its identifier
        // names (the start's local date and time).
        QDateTime start;
        // What its record and journal held is listed: its page says from when on its talk
        // was lost, when some was.
        bool listed = false;
        // Its newest state was kept nowhere when the last run ended (no keep took it in
        // time) and the meetings folder holds an earlier one, or none.
        bool changesNotKept = false;
        bool operator==(const Lost&) const = default;
    };
    const QList<Lost>& lostAtRestart() const { return lost_; }
    void forgetLost();
    // The start a meeting's identifier names, in local time; invalid for no identifier.
    static QDateTime startOfId(const QString& id);
    // Copies every unsaved record into the keep, on the keep's thread, and waits for the
    // copies (and what the keep was handed before) up to `keepWaitMs` (the quit); true when
    // each one is there (or none is unsaved). A copy the keep's disk still holds then is
    // named in the log and counts as not kept. A record whose lines stay in its file (it
    // could not be read back) is not copied: the copy would take the place of a fuller file.
    bool keepUnsaved();
    static constexpr qint64 keepWaitMs = 2'000;
    // The copies, appends, drops and marks handed to the keep's thread and not told yet.
    int keepsPending() const { return keeper_.pending(); }
    // A change of a running meeting whose record cannot be written: it waits here, whole,
    // and reaches the keep as it happens (the copy's journal, appended on the keep's
    // thread), so that a crash before the next retry loses none of it. Nothing for a
    // meeting that is not unsaved.
    void keepRunning(const SavedMeeting& meeting);
    // While a meeting is unsaved, its write is tried again every `retryMs` on this clock.
    void setClock(Clock* clock);
    static constexpr qint64 retryMs = 15'000;
    // Whether the meeting's files are gone. When its record's file stays, the meeting
    // stays listed as it was (it would come back at the next launch); failures are logged.
    // With writes of it still waiting their turn, the files go after them on the writer:
    // the list lets it go at once (true), and lists it again should its record stay.
    bool remove(const QString& id);
    // The same for every meeting: behind writes still waiting, true at once and
    // `removeAllFailed` should the deletion fail when its turn comes.
    bool removeAll();
    // Whether the recording's files are gone (a failure is logged); the audio revision
    // moves either way, since some files may have gone.
    bool deleteAudio(const QString& id);
    void deleteRecording(const QString& id);
    void audioChanged(const QString& id);
    RecordingState recordingState(const SavedMeeting& meeting) const { return recordingState(store_, meeting); }
    // The same over a copy of the store, for a look from a worker thread.
    static RecordingState recordingState(const MeetingStore& store, const SavedMeeting& meeting);

    // The stored "meetingRetention", forever when missing or unknown.
    static Retention retention();
    static Retention retention(const UserDefaults& defaults);
    void prune(Retention keeping, const QDateTime& now);
    // Repairs what a crash left: the journals of meetings that never ended are folded into
    // their records first, then the meetings are closed. A long journal takes a while to
    // fold, and the application keeps answering (a quit above all) meanwhile: journals are
    // folded on a worker, each folded record is written on the meetings folder's writer,
    // and once they are all written the rest follows on the main thread (`recovered`),
    // never before this returns. A meeting changed
    // while its journal is folded takes the change's turn on the writer as any change, and
    // its journal is folded again over what the change leaves. A quit during the fold
    // stops it, leaving the journals and records as they were for the next launch; a
    // folded record the disk refuses waits in memory as any record it refuses, its journal
    // kept until it is written.
    // First of all, what the last run left is settled (LaunchSettling) on the keeps'
    // thread, and taken here once it is, unless it was as the list arrived; a meeting whose
    // journal is to be folded and that changes meanwhile is folded again as above.
    void recoverUnfinished(double quietForSeconds, const QDateTime& now);
    // Asked before the list arrives (the launch that keeps house): what the last run left is
    // settled before the list is shown, so that the list shown is the settled one; the
    // recovery that follows takes it as settled. Too late once the list is there: the
    // recovery settles it then.
    void settleAtLaunch();
    // Remembers the named speakers of a meeting from the vault's prints of it, and links
    // their voices to the people remembered (or unlinks those forgotten) in its record.
    // The end of a meeting does this, and so does the recovery of one a crash cut off.
    void rememberNamed(const QString& id);
    // Whether a recovery is under way (its journals being folded, or its changes made in
    // turn on the writer not shown yet).
    bool isRecovering() const { return recovering_; }
    // Whether the meeting is among those a recovery under way is repairing (its journal
    // being folded).
    bool isRepairing(const QString& id) const;
    // Runs `then` on the main thread once the list is loaded and no recovery is under way
    // (at once when so), unless `context` is gone by then: what must not meet a meeting
    // half repaired (a new meeting, pruning) waits with it.
    void whenRecovered(QObject* context, std::function<void()> then);

    // Launch housekeeping: recovery (180 s quiet time), pruning, then pruning again every
    // 86,400 s with the retention read afresh, until `token` stops.
    QCoro::Task<void> housekeeping(Clock* clock, UserDefaults* defaults, std::stop_token token = {});

signals:
    // A file of `setWholeFiles` that a cut copy replaced at the settling, and what it holds now.
    void fileSettled(const QString& path, const QByteArray& bytes);
    void meetingsAboutToChange();
    void meetingsChanged();
    void spokenRead();
    void audioRevisionsChanged();
    // Each write of a meeting's file, failed (with errno, 0 when the record could not be
    // encoded) or done; the live meeting tells the user when its record stops being saved.
    void writeFailed(const QString& id, int error);
    void written(const QString& id);
    // A meeting became unsaved, or saved (or removed) again.
    void unsavedChanged();
    // A meeting that could be kept only where a restart loses it (isKeptForNow). One the
    // lasting keep takes again tells unsavedChanged.
    void keptForNow(const QString& id);
    // The meetings a restart took changed (lostAtRestart).
    void lostChanged();
    // A change the user made to the meeting could not be written and was not kept, or a
    // change shown at once could not be made: the list shows what it showed before.
    void editFailed(const QString& id);
    // A removeAll that waited its turn behind other writes failed when it came.
    void removeAllFailed();
    // Once, when the list read at construction has arrived.
    void loaded();
    // When a recovery has ended.
    void recovered();
    // When a recovery that folds journals has begun (`isRepairing` answers for it).
    void recoveryBegan();

private:
    // Lists the meeting as given and hands its write to the writer (put, putFolded).
    void list(const SavedMeeting& meeting, bool folds);
    // A write of a meeting the quit gave up on: refused at once, without a look at the disk,
    // and handled as a write that failed (the record waits in memory, for the keep). False.
    bool refuse(const SavedMeeting& meeting, bool retrying = false, bool markEnded = false);
    // Lists the meeting as given, at a revision later than any this library held of it,
    // without writing it yet; what is listed.
    SavedMeeting listNow(const SavedMeeting& meeting);
    // The revision a change of the meeting takes: later than `given` and than every state
    // of it held here (listed, unsaved, handed to the writer).
    qint64 nextRevision(const QString& id, qint64 given);
    SavedMeeting stamped(SavedMeeting meeting);
    // Hands the whole record to the writer (listed already); its outcome comes back to
    // recordWritten or recordNotWritten. A meeting whose lines or words stay in its file is
    // read back whole there, first. With `retrying` a failure logs nothing new, and what was
    // kept of the meeting since it was handed over (a running one's changes) stays unsaved
    // whatever the outcome.
    // A change made on the writer, in its turn, to the whole record read back there from
    // `base` (the listed meeting whose lines or words stay in its file).
    struct InTurn {
        SavedMeeting base;
        std::function<void(SavedMeeting&)> change;
        // Shown at once, made to what the list held.
        bool shown = false;
        // An edit: its outcome is told by editLater.
        bool byHand = false;
    };
    void queueWrite(const SavedMeeting& meeting, bool folds, std::function<void(bool)> done, bool markEnded = true,
                    bool retrying = false, std::optional<InTurn> inTurn = std::nullopt);
    // Lists the whole record a change made in turn left, as the list holds the meeting,
    // unless the meeting changed again since.
    void showChangedInTurn(const SavedMeeting& whole);
    // A change made in turn that could not be made there (the record could not be read
    // back): the list shows `before` again, unless it changed since, and says so.
    void notMadeInTurn(const SavedMeeting& shown, const SavedMeeting& before, bool byHand);
    std::optional<SavedMeeting> wholeInTurn(const QString& id) const;
    // Hands every unsaved record to the writer again, but one with a write already waiting
    // there (its outcome tells); `told` runs once the writer has told each of these.
    void retryUnsaved(std::function<void()> told);
    // What a record written, or not written, changes here.
    void recordWritten(const SavedMeeting& meeting);
    // `markPlaced`: the outcome of the mark of an ended meeting placed on the writer beside
    // the write (none: none was placed, and none is placed here).
    void recordNotWritten(const SavedMeeting& meeting, const SavedMeeting& whole, int error, const QString& why,
                          bool retrying, bool markEnded, std::optional<int> markPlaced = std::nullopt);
    // The whole record of the listed meeting at `at` as this library holds it in memory
    // (unsaved, listed whole, or last handed over); nothing when its lines or words are
    // in its file only, to be read back on the writer.
    std::optional<SavedMeeting> wholeToChange(qsizetype at);
    // A read of the meeting's whole record on the writer, after the writes of it waiting
    // there (a change made in turn), so that it holds them.
    QFuture<SavedMeeting> readInTurn(const SavedMeeting& meeting);
    // Changes the meeting, lists it at once and hands its write to the writer, `done` told
    // of its outcome; false (nothing changed) when it is not listed.
    bool change(const QString& id, const std::function<void(SavedMeeting&)>& change, bool markEnded,
                std::function<void(bool written)> done, bool byHand = false, Reads reads = Reads::lines);
    // The same for a meeting the quit gave up on: the change is made, without a read of its
    // file, to the record waiting in memory or else to the listed one, and its write
    // refused at once (false); nothing when that record's lines are in its file only (the
    // change not made, logged and emitted).
    std::optional<bool> changeNow(qsizetype at, const std::function<void(SavedMeeting&)>& change);
    // An edit on the writer: made at once, its failure told by editFailed, its outcome by
    // `done`.
    bool editLater(const QString& id, const std::function<void(SavedMeeting&)>& change,
                   std::function<void(bool)> done);
    qsizetype indexOf(const QString& id) const;
    // The newest whole record of the meeting handed to the writer and not on the disk yet
    // (its file is behind it); none when nothing of it waits there.
    const SavedMeeting* handedOver(const QString& id) const;
    void watchVault();
    void forgetUnsaved(const QString& id);
    // The steps of remove and removeAll: off the list, then what this library knew of it.
    void unlist(const QString& id);
    void forgetRemoved(const QString& id);
    void clearList();
    void forgetAll();
    // After a deletion of every meeting that failed: lists what the folder holds, read off
    // the main thread, and with `tell` says so (removeAllFailed) once it is listed.
    void relistAfterFailedRemoval(const QStringList& before, bool tell);
    // What the writer knows the deletion of every meeting by.
    static inline const QString kEveryMeeting = QStringLiteral("*");
    // What the keep's thread knows the adoption of copies and the keeps' folders by: no
    // meeting's identifier.
    static inline const QString kKeeps = QStringLiteral("keeps");
    // Where a meeting starting at `start` goes: before the first meeting that started
    // strictly earlier, so one with the same start goes after those already listed.
    static qsizetype insertionPoint(const QList<SavedMeeting>& meetings, const QDateTime& start);
    // What the log says of a failure.
    static QString describe(const std::exception& e);
    // Hands one unsaved record to the keep's thread, which copies it into the keep (its
    // changes since the last copy appended to the copy's journal there), else into the
    // keep for now. What it did comes back to `keptNow` on the main thread; the answer
    // tells the thread that waits for it: 0 while not done, then kKept or kNotKept.
    enum KeepAnswer { kKept = 1, kNotKept = 2 };
    std::shared_ptr<std::atomic<int>> keepOne(const SavedMeeting& meeting);
    void keptNow(const QString& id, const StoredMeeting::KeptState& state, quint64 dropsBefore, quint64 allDropsBefore);
    // Hands every unsaved record to the keep's thread, waiting for none (the retry timer):
    // each meeting handed over, with its answer.
    QList<QPair<QString, std::shared_ptr<std::atomic<int>>>> keepUnsavedLater();
    // The meetings a restart cost all or part of: what only the keep for now held of them
    // (their mark says so) is gone. Each is named (lostAtRestart) and logged; one whose
    // talk was lost in part (its second mark says so) says so on its page, from its last
    // line on.
    void tellLostForNow();
    // Whether the copy of `meeting` holds lines, or a line's text, its record and journal
    // do not (as far as this run wrote or read them).
    bool holdsLinesNotOnDisk(const SavedMeeting& meeting) const;
    void noteOnDisk(const SavedMeeting& meeting) { state(meeting.id).noteOnDisk(meeting); }
    // Removes the kept copy of a meeting written or removed since.
    void dropKept(const QString& id);
    // Settles what the last run left (LaunchSettling) on the keeps' thread, the meetings
    // this run holds newer left alone, and hands what it settled to `then` here.
    void settleLeft(std::function<void(const LaunchSettling::Settled&)> then);
    LaunchSettling settlingOf(QList<LaunchSettling::WholeFiles> wholeFiles) const;
    // Folds the journals a crash left (those a copy brought back holds excepted) on a
    // worker, then closes the meetings it cut off: the recovery after the settling.
    void foldJournals(QStringList journals, double quietForSeconds, const QDateTime& now);
    // Takes what was settled: the records a cut copy replaced listed, the keeps' copies
    // brought back, the deletions finished, the marks kept to be named.
    void takeSettled(const LaunchSettling::Settled& settled);
    // Lists the meeting as `meeting`: in its place, or where its start puts it.
    void listAs(const SavedMeeting& meeting);
    // Writes the kept copies back into the meetings folder and lists them (the recovery).
    void bringBackKept(const LaunchSettling::Settled& settled);
    void scheduleRetry();
    void startLoading();
    // Lists what was read; with `settled`, takes it before the list is told loaded.
    void finishLoading(QList<SavedMeeting> read, const LaunchSettling::Settled* settled = nullptr);
    // The journals folded on the worker: each listed as its record now is and written on
    // the writer (settleFold), or, changed meanwhile, folded again there (refold). The
    // recovery ends (endRecovery) once every fold is written.
    void finishFolding(const QList<MeetingStore::Fold>& folds);
    void refold(const QString& id);
    void settleFold(const MeetingStore::Fold& fold);
    void foldDone();
    void endRecovery();
    // Tells that the recovery has ended once the changes it made in turn on the writer
    // show (recovered); until then it is under way (isRecovering).
    void tellRecovered();
    // The recovery's steps after the journals.
    void closeUnfinished(double quietForSeconds, const QDateTime& now);
    // `meeting` with the words it left in its file put back (as far as the file has them);
    // nothing, with the reason, when the file cannot be read.
    static std::optional<SavedMeeting> withWords(const MeetingStore& store, SavedMeeting meeting, QString* why);
    // `meeting` with its lines read back from its file but their words left there (writing
    // it then refuses rather than lose them); nothing when not even the lines can be read.
    static std::optional<SavedMeeting> linesLeavingWords(const MeetingStore& store, SavedMeeting meeting);
    // The same as `withWords`, or, when the file cannot be read whole (logged), the meeting
    // with the lines that can be read and without their words.
    static SavedMeeting wordsOrNone(const MeetingStore& store, const SavedMeeting& meeting);

    // What this library knows of each meeting beside its listed record, one object a
    // meeting (made on first need, kept while the library lives: a late outcome of the keep
    // finds its drops counted); `stateOf` answers without making one.
    StoredMeeting& state(const QString& id);
    const StoredMeeting* stateOf(const QString& id) const;
    // The whole record of the meeting whose last write failed; none when it is saved.
    const SavedMeeting* unsavedOf(const QString& id) const;
    // Calls `each` for every meeting whose record waits in memory, with a copy of it: a
    // write may take its own (or another) out meanwhile, and one gone is skipped.
    void eachUnsaved(const std::function<void(const QString&, const SavedMeeting&)>& each);
    // Every meeting's state, for the steps that touch them all.
    void eachState(const std::function<void(StoredMeeting&)>& each);
    // Whether any meeting's state `holds` (a recovery's repair, a change in turn, a refusal).
    bool anyState(const std::function<bool(const StoredMeeting&)>& holds) const;

    MeetingStore store_;
    VoiceVault* vault_;
    QList<SavedMeeting> meetings_;
    std::unordered_map<QString, std::unique_ptr<StoredMeeting>> states_;
    quint64 readings_ = 0;
    quint64 revision_ = 0;
    bool spokenReading_ = false;
    bool spokenKept_ = false;
    void keepSpoken(const SavedMeeting& whole);
    void countChanges();
    StoredMeeting::Reading readWhole(const SavedMeeting& meeting);
    void forgetReading(const QString& id, quint64 serial);
    bool loaded_ = true;
    // The list was emptied while it was being read: nothing read before is listed.
    bool clearedWhileLoading_ = false;
    // The keeps, as the keep's thread holds them (touched on that thread only), and the
    // thread that copies into them, in order, each outcome told here in that order.
    std::shared_ptr<MeetingKeeps> keeps_;
    MeetingWriter keeper_{this};
    // The keeps' folders.
    QString keepFolder_;
    QString forNowFolder_;
    int forNowOwn_ = 2;
    // The drops of every meeting handed to the keep's thread: a copy's outcome from before
    // one is left to it.
    quint64 keepDropsAll_ = 0;
    QList<Lost> lost_;
    // What the last settling decided of the marks, named by tellLostForNow.
    QHash<QString, LaunchSettling::Marked> marks_;
    // Whether the list is settled before it is shown (settleAtLaunch), and whether what
    // the last run left was settled and not yet taken by a recovery.
    bool settlesAtLaunch_ = false;
    bool settledAtLaunch_ = false;
    QList<LaunchSettling::WholeFiles> wholeFiles_;
    Clock* clock_ = nullptr;
    std::optional<quint64> retryTimer_;
    std::jthread loader_;
    bool recovering_ = false;
    // The refolds and the folds' writes still to come back; the recovery ends once none is.
    int foldsLeft_ = 0;
    double recoveryQuiet_ = 0;
    QDateTime recoveryNow_;
    std::jthread folder_;
    // The meetings folder's names as the last settling left them, for the recovery after it.
    std::optional<QStringList> leftNames_;
    // The meetings' writes, in order, off the main thread.
    MeetingWriter writer_{this};
    // The quit's copies into the keep for now of what the keep's disk did not take in
    // time: on a thread of their own, since the keep's may be held by that disk.
    MeetingWriter rescuer_{this};
    // The marks of states no keep took (UnkeptMarks), on a thread no copy holds up.
    MeetingWriter marker_{this};
    bool keepForNowAtQuit(const QList<QPair<QString, std::shared_ptr<std::atomic<int>>>>& late);
};

}  // namespace velmo
