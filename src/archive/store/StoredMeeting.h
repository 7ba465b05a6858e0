#pragma once
// Everything the library knows of one meeting beside the record it lists, in one place:
// the revision its newest state took, what the disk holds of it, the writes of it handed
// to the writer and what came of them, where it is kept, whether a recovery is repairing
// it, and what was read of its file. The moves between these states are made here, each
// as one step, so that no two facts of one meeting can disagree (a refused record and the
// write behind it, a journal and the record that holds it). Main thread only; the one part
// a writer's thread touches (the changes made in turn) is guarded by its own lock.
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QString>
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "archive/records/SavedMeeting.h"

namespace velmo {

class StoredMeeting {
public:
    explicit StoredMeeting(QString id) : id_(std::move(id)) {}

    const QString& id() const { return id_; }

    // ---- Revision ---------------------------------------------------------------------
    // The revision a change of the meeting takes: later than `given` and than every state
    // of it this library held (listed, refused, handed over), so that no two contents of
    // one meeting ever share one.
    qint64 stamp(qint64 given);
    // A state of the meeting this library took as it was (read, listed, brought back).
    void saw(qint64 revision) { revision_ = std::max(revision_, revision); }

    // ---- What the disk holds ------------------------------------------------------------
    // What the disk holds of a meeting's lines, as this run last wrote or read it: their
    // number and the last one.
    struct Held {
        qsizetype lines = 0;
        QString lastKey;
        QString lastText;
        QDateTime lastAt;
        bool operator==(const Held&) const = default;
    };
    static Held heldOf(const SavedMeeting& meeting);
    void noteOnDisk(const SavedMeeting& meeting) { onDisk_ = heldOf(meeting); }
    // Notes `meeting` as what the disk holds unless this run wrote or read it already.
    void noteOnDiskFirst(const SavedMeeting& meeting) {
        if (!onDisk_)
            noteOnDisk(meeting);
    }
    bool knowsDisk() const { return onDisk_.has_value(); }
    void forgetDisk() { onDisk_.reset(); }
    // Whether `meeting` holds lines, or a line's text, its record and journal do not (as far
    // as this run wrote or read them; never written nor read: whether it holds any line).
    bool holdsLinesNotOnDisk(const SavedMeeting& meeting) const;
    // The meeting's journal was appended to by this library since its last whole write.
    bool journaled() const { return journaled_; }
    // A record that holds its journal is handed over: the journal goes with its write.
    // Whether it was this library's to take.
    bool journalGoes() { return std::exchange(journaled_, false); }
    // Its journal is this library's (left by a write that did not take it, or holding
    // what a copy brought back holds): the next whole record that holds it takes it.
    void ownJournal() { journaled_ = true; }
    // Entries handed over for its journal: whether they may begin one (no journal of it is
    // this library's yet; one gone since it began is not begun afresh).
    bool startsJournal() { return !std::exchange(journaled_, true); }
    // Entries appended at once, what the disk then holds of its lines not known here.
    void appendedAtOnce() {
        journaled_ = true;
        forgetDisk();
    }

    // ---- Writes handed to the writer ----------------------------------------------------
    // The newest state of it handed to the writer and not told yet, whole or not.
    const std::optional<SavedMeeting>& writing() const { return writing_; }
    // A whole record handed over (`whole`), or entries appended (not whole).
    void handOver(const SavedMeeting& newest, bool whole);
    // A whole write told; `pending` the meeting's writes still on the writer.
    void toldWhole(int pending);
    // Any write told: once none is pending, nothing of it is handed over.
    void told(int pending) {
        if (pending == 0)
            writing_.reset();
    }
    // Whole writes handed over and not told: an append after one is kept by it.
    bool wholeQueued() const { return wholesQueued_ > 0; }
    // A deletion of it handed over, and told.
    void removalHanded() { ++removing_; }
    void removalTold() {
        removing_ = std::max(0, removing_ - 1);
        told(0);
    }
    // Deletions of it handed over and not told.
    bool isBeingRemoved() const { return removing_ > 0; }
    // The quit gave up on its writes: every later write is refused at once.
    bool abandoned() const { return abandoned_; }
    // The quit gives up on its writes: the newest state handed over (what changes made in
    // turn left of it) waits as unsaved, for the keep, unless a deletion of it waits there.
    // Whether it became unsaved now.
    bool abandon();
    // The changes made in turn on the writer, to the whole record read back there, and not
    // told yet, in order, and what the last of them that ran left: each later one is made to
    // that (a change the disk refused is not lost to the next). The writer's thread takes
    // `latest` and `ran` under the lock; the queue is the main thread's.
    struct ChangesInTurn {
        struct Queued {
            SavedMeeting base;
            std::function<void(SavedMeeting&)> change;
            qint64 revision = 0;
        };
        std::mutex lock;
        QList<Queued> queued;
        std::optional<SavedMeeting> latest;
        int ran = 0;
        // The writer's side: what the last change that ran left, and one more change ran
        // (`made`: what it left, none when it could not be made).
        std::optional<SavedMeeting> latestRan() {
            const std::lock_guard<std::mutex> held(lock);
            return latest;
        }
        void ranOne(const std::optional<SavedMeeting>& made) {
            const std::lock_guard<std::mutex> held(lock);
            ++ran;
            if (made)
                latest = made;
        }
    };
    // The changes made in turn of it not told yet; none without one.
    const std::shared_ptr<ChangesInTurn>& changesInTurn() const { return inTurn_; }
    // Queues a change in turn at `revision`, to be made to `base` read back whole (or to what
    // the change before it left): the chain it joins.
    std::shared_ptr<ChangesInTurn> queueInTurn(const SavedMeeting& base, std::function<void(SavedMeeting&)> change,
                                               qint64 revision);
    // Takes a change queued in turn off the front, once told.
    void toldInTurn();
    // What the changes in turn leave of the meeting, the ones not run yet made here to what
    // the last one that ran left (or to `read`, the first one's base read back whole); none
    // without a change waiting.
    std::optional<SavedMeeting> wholeInTurn(const std::function<SavedMeeting(const SavedMeeting&)>& read) const;
    // The newest whole record of it as far as memory holds it, its lines read by none:
    // `handed` (the newest handed to the writer), else, when that is the last change made in
    // turn, what the changes that ran there left with the later ones made to it.
    SavedMeeting newestInTurn(const SavedMeeting& handed) const;
    bool hasChangesInTurn() const { return inTurn_ != nullptr; }

    // ---- What the disk refused ----------------------------------------------------------
    // The whole record whose last write failed: the list holds what its file does not.
    const std::optional<SavedMeeting>& unsaved() const { return unsaved_; }
    bool isUnsaved() const { return unsaved_.has_value(); }
    // A write failed (`error` its errno): `whole` waits here. Whether it was saved before.
    bool refused(const SavedMeeting& whole, int error);
    // The newest whole state a write refused before now stands for: what a change made
    // while that write waits is made to.
    void refusedNow(const SavedMeeting& newest) {
        if (unsaved_)
            *unsaved_ = newest;
    }
    // What waits to be written again, as it now stands (a kept change of a running meeting,
    // an edit put back).
    void keepUnsaved(const SavedMeeting& whole) { unsaved_ = whole; }
    // Whether a record written holds the newest state of it: nothing later waits in memory.
    bool holdsNewest(const SavedMeeting& written) const;
    // Saved (or gone): whether it was unsaved.
    bool saved() {
        const bool was = unsaved_.has_value();
        unsaved_.reset();
        return was;
    }
    // The errno of its last write that failed (0: none did, or it could not be encoded).
    int writeError() const { return writeError_; }
    // A change of it could not be made at all: `error` is what the views name as the cause.
    void notChanged(int error) { writeError_ = error; }
    // Marked on the disk as ended while unsaved.
    bool marked() const { return marked_; }
    void markPlaced() { marked_ = true; }
    // Its mark goes (or went): whether it had one.
    bool unmark() { return std::exchange(marked_, false); }

    // ---- Where it is kept ---------------------------------------------------------------
    // What the keep's thread holds of a meeting after one of its copies, as the main
    // thread learns it.
    struct KeptState {
        bool kept = false;
        bool forNow = false;       // only the keep for now holds it (its mark is placed)
        bool linesForNow = false;  // and its copy holds lines the disk does not
        bool heldForNow = false;   // the keep for now holds a copy of it
    };
    // Handed to the keep (or its copy adopted by the recovery) and not dropped since: only
    // such a meeting's copies are dropped once it is written.
    bool inKeep() const { return inKeep_; }
    void handedToKeep() { inKeep_ = true; }
    // A copy of it a keep holds from before is adopted (`forNow`: the keep for now's).
    void adopted(bool forNow) {
        inKeep_ = true;
        heldForNow_ = heldForNow_ || forNow;
    }
    // A copy only the keep for now held is brought back (`lines`: holding lines its record
    // and journal did not): it is kept for now until written.
    void broughtBackForNow(bool lines) {
        keptForNow_ = true;
        linesForNow_ = linesForNow_ || lines;
    }
    // The drops handed to the keep's thread: a copy's outcome from before one is left to it.
    quint64 keepDrops() const { return keepDrops_; }
    bool keptForNow() const { return keptForNow_; }
    bool heldForNow() const { return heldForNow_; }
    bool linesForNow() const { return linesForNow_; }
    // What a copy's outcome tells: 1 when it is now kept only for now, -1 when the lasting
    // keep took it again, 0 otherwise.
    int kept(const KeptState& state);
    // The keeps drop it: nothing of it is kept any more.
    void dropped();

    // ---- Repair -------------------------------------------------------------------------
    // A recovery under way folds its journal; its fold is not settled yet (read, or read
    // again after a change); it changed meanwhile, so its fold is made again.
    bool repairing() const { return repairing_; }
    bool unsettled() const { return unsettled_; }
    bool changedWhileFolding() const { return changedWhileFolding_; }
    void repairBegins() { repairing_ = unsettled_ = true; }
    // Its fold read (or left), or read again.
    void settled() { unsettled_ = false; }
    // Its journal is folded again, over what the change left.
    void refolding() { changedWhileFolding_ = false; }
    void changed() {
        if (unsettled_)
            changedWhileFolding_ = true;
    }
    void repaired() { repairing_ = unsettled_ = changedWhileFolding_ = false; }

    // ---- What was read of its file ------------------------------------------------------
    // A worker's read of the whole record: the list revision it began at, its result, and
    // its serial (so that a late forget leaves a newer read alone).
    struct Reading {
        quint64 revision = 0;
        QFuture<SavedMeeting> result;
        quint64 serial = 0;
    };
    bool isReading() const { return reading_.has_value(); }
    // The read begun at list revision `revision`, to be shared; none.
    const Reading* readingAt(quint64 revision) const {
        return reading_ && reading_->revision == revision ? &*reading_ : nullptr;
    }
    const Reading& startReading(Reading reading) { return *(reading_ = std::move(reading)); }
    // The read numbered `serial` is let go (not a newer one).
    void forgetReading(quint64 serial) {
        if (reading_ && reading_->serial == serial)
            reading_.reset();
    }
    // The texts of its lines with the number of lines they were read from, and the number
    // it was last read at, so that a file that cannot be read is not read again until the
    // meeting changes.
    struct Spoken {
        qsizetype lines = 0;
        QString text;
    };
    // The texts of its `lines` lines, when they were read from that many.
    const QString* spokenOf(qsizetype lines) const {
        return spoken_ && spoken_->lines == lines ? &spoken_->text : nullptr;
    }
    void spokenRead(Spoken spoken) { spoken_ = std::move(spoken); }
    // Whether a read of its `lines` lines' texts was tried already; and one is tried.
    bool spokenTriedAt(qsizetype lines) const { return spokenTried_ == lines; }
    void spokenTried(qsizetype lines) { spokenTried_ = lines; }
    void forgetSpoken() {
        spoken_.reset();
        spokenTried_ = -1;
    }
    // Moves with every change of its recording's files.
    qint64 audioRevision() const { return audioRevision_; }
    void audioChanged() { ++audioRevision_; }
    // Removed before the list read at the launch arrived: what the folder held of it is
    // not listed.
    bool removedWhileLoading() const { return removedWhileLoading_; }
    void removeWhileLoading() { removedWhileLoading_ = true; }
    void listArrived() { removedWhileLoading_ = false; }

    // ---- Forgetting ---------------------------------------------------------------------
    // Its files are gone: what this library knew of them goes (the writes still on the
    // writer, its keep's drops and its audio revision stay theirs).
    void forgetFiles();

private:
    // `whole` with the changes in turn not run yet made to it; under the chain's lock.
    SavedMeeting withChangesNotRun(SavedMeeting whole) const;

    QString id_;
    qint64 revision_ = 0;
    std::optional<Held> onDisk_;
    bool journaled_ = false;
    std::optional<SavedMeeting> writing_;
    int wholesQueued_ = 0;
    int removing_ = 0;
    bool abandoned_ = false;
    std::shared_ptr<ChangesInTurn> inTurn_;
    std::optional<SavedMeeting> unsaved_;
    int writeError_ = 0;
    bool marked_ = false;
    bool inKeep_ = false;
    quint64 keepDrops_ = 0;
    bool keptForNow_ = false;
    bool heldForNow_ = false;
    bool linesForNow_ = false;
    bool repairing_ = false;
    bool unsettled_ = false;
    bool changedWhileFolding_ = false;
    std::optional<Reading> reading_;
    std::optional<Spoken> spoken_;
    qsizetype spokenTried_ = -1;
    qint64 audioRevision_ = 0;
    bool removedWhileLoading_ = false;
};

}  // namespace velmo
