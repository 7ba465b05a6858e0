// The writes of the meetings' records and journals, in order on the meetings folder's
// writer, and what their outcomes change here: a record the disk refused waits in memory,
// is tried again and goes to the keep; the quit waits for them within its bound.
#include "archive/store/MeetingLibrary.h"

#include <QFileInfo>
#include <cerrno>
#include <mutex>
#include <QScopeGuard>

#include "archive/store/MeetingKeeps.h"
#include "archive/store/RecordRelease.h"
#include "archive/store/VoiceVault.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/PlatformError.h"

namespace velmo {

bool MeetingLibrary::refuse(const SavedMeeting& meeting, bool retrying, bool markEnded) {
    state(meeting.id).changed();
    // The disk still holds the writes of it handed over before: this one would wait for
    // them, and land before them if it did not. Nor is its mark placed, which would wait
    // for the same disk.
    recordNotWritten(meeting, meeting, ETIMEDOUT,
                     QStringLiteral("the disk has not taken the writes of %1 made before").arg(meeting.id), retrying,
                     markEnded, ETIMEDOUT);
    return false;
}

void MeetingLibrary::recordNotWritten(const SavedMeeting& meeting, const SavedMeeting& whole, int error,
                                      const QString& why, bool retrying, bool markEnded, std::optional<int> markPlaced) {
    if (!retrying)
        Log::info(QStringLiteral("meeting write failed: ") + why);
    StoredMeeting& known = state(meeting.id);
    // What could not be written stays here, whole, until a write succeeds.
    const bool was = known.refused(whole, error);
    // The mark is placed on the writer, beside the write: its sync is the disk's as much.
    if (markEnded && meeting.end && !known.marked() && markPlaced) {
        if (*markPlaced == 0)
            known.markPlaced();
        else
            Log::info(QStringLiteral("meeting unsaved mark failed: ") + MeetingKeeps::markFailure(*markPlaced));
    }
    // A meeting that ended unsaved has nothing more coming that would be written: its
    // copy goes to the keep now, not at a quit a crash may never reach.
    if (markEnded && meeting.end)
        keepOne(*known.unsaved());
    if (!was)
        emit unsavedChanged();
    emit writeFailed(meeting.id, error);
    scheduleRetry();
}

void MeetingLibrary::recordWritten(const SavedMeeting& meeting) {
    const QString& id = meeting.id;
    StoredMeeting& known = state(id);
    known.noteOnDisk(meeting);
    // A later state of it, of other content, waits in memory and in the keeps (a change the
    // disk has not taken, the quit having given up on it): this record does not hold it,
    // and nothing of it is let go.
    if (known.holdsNewest(meeting)) {
        if (known.unmark())
            QFile::remove(store_.unsavedMarkPath(id));
        // The record holds what the keeps held (and what only the keep for now did).
        dropKept(id);
        if (known.saved()) {
            Log::info(QStringLiteral("meeting saved after all: ") + id);
            emit unsavedChanged();
        }
    }
    emit written(id);
}

void MeetingLibrary::put(const SavedMeeting& meeting) { list(meeting, false); }

void MeetingLibrary::putFolded(const SavedMeeting& meeting) { list(meeting, true); }

void MeetingLibrary::list(const SavedMeeting& meeting, bool folds) {
    // Written in its turn on the writer; a meeting closed now and not written is marked
    // there, so the next launch knows it ended.
    queueWrite(listNow(meeting), folds, {}, true);
}

qint64 MeetingLibrary::nextRevision(const QString& id, qint64 given) {
    // The listed record may be one read from the folder, which its state has not seen.
    const SavedMeeting* listed = find(id);
    return state(id).stamp(std::max(given, listed ? listed->revision.value : 0));
}

SavedMeeting MeetingLibrary::stamped(SavedMeeting meeting) {
    meeting.revision.value = nextRevision(meeting.id, meeting.revision.value);
    return meeting;
}

SavedMeeting MeetingLibrary::listNow(const SavedMeeting& given) {
    // A change of the meeting: a later state than any this library held of it.
    const SavedMeeting meeting = stamped(given);
    emit meetingsAboutToChange();
    const qsizetype at = indexOf(meeting.id);
    // A listed meeting this run has not written yet is listed as its file holds it.
    if (at >= 0 && !isUnsaved(meeting.id) && !meetings_.at(at).partlyOnDisk())
        state(meeting.id).noteOnDiskFirst(meetings_.at(at));
    if (at >= 0)
        meetings_[at] = meeting;
    else
        meetings_.insert(insertionPoint(meetings_, meeting.start), meeting);
    emit meetingsChanged();
    return meeting;
}

void MeetingLibrary::putLater(const SavedMeeting& meeting, std::function<void(bool)> done) {
    queueWrite(listNow(meeting), false, std::move(done));
}

void MeetingLibrary::putFoldedLater(const SavedMeeting& meeting, std::function<void(bool)> done) {
    queueWrite(listNow(meeting), true, std::move(done));
}

void MeetingLibrary::queueWrite(const SavedMeeting& given, bool folds, std::function<void(bool)> done, bool markEnded,
                                bool retrying, std::optional<InTurn> inTurn) {
    const QString id = given.id;
    StoredMeeting& known = state(id);
    known.changed();
    // A meeting the quit gave up on is not written again: refused at once, without a look
    // at the disk, and told after.
    if (known.abandoned()) {
        const bool written = refuse(given, retrying, markEnded);
        if (done)
            QMetaObject::invokeMethod(this, [done, written] { done(written); }, Qt::QueuedConnection);
        return;
    }
    // The file is rewritten whole: lines and words never read into memory come from the
    // whole record of it handed over before (the file is behind that one), else they are
    // read back on the writer, from the file as the writes before this one leave it, and a
    // file they cannot be read from is not written over.
    SavedMeeting meeting = given;
    if (meeting.partlyOnDisk() && !inTurn)
        if (const SavedMeeting* newest = handedOver(id))
            meeting.takeFromDisk(*newest);
    const bool readBack = meeting.partlyOnDisk() || inTurn;
    // What the file held before the change made in turn, once read there.
    auto read = std::make_shared<std::optional<SavedMeeting>>();
    auto whole = std::make_shared<std::optional<SavedMeeting>>();
    // The journal goes with the write of a record that holds it; the appends handed over
    // after this write begin a fresh one.
    const bool dropJournal = (folds || meeting.end) && known.journalGoes();
    known.handOver(meeting, true);
    // A record the disk refused before is behind this one: a change made while this waits
    // its turn (notes at the end, say) is made to this one, not to the older record.
    if (!readBack)
        known.refusedNow(meeting);
    auto journalGone = std::make_shared<bool>(false);
    // A meeting closed now whose record the disk refuses gets its mark there too, on the
    // writer: the mark's sync is the disk's as much as the record's.
    const bool mark = markEnded && meeting.end && !known.marked();
    auto markPlaced = std::make_shared<std::optional<int>>();
    // A record that holds its journal stands alone; one written beside it leaves the
    // appends to go on over both.
    const MeetingWriter::Kind kind = folds || meeting.end ? MeetingWriter::Kind::whole : MeetingWriter::Kind::beside;
    // The changes made in turn before this write, still on their way: what the last one
    // that ran left is the newest whole record, whether or not the disk took it.
    const std::shared_ptr<StoredMeeting::ChangesInTurn> chain =
        inTurn ? known.queueInTurn(inTurn->base, inTurn->change, meeting.revision.value) : known.changesInTurn();
    writer_.post(
        id, kind,
        [store = store_, meeting, readBack, whole, dropJournal, journalGone, mark, markPlaced, inTurn, read, chain] {
            try {
                if (inTurn) {
                    // The change is made here, to the whole record as the changes before
                    // it left it, else read back from the file as the writes before it
                    // leave it: lines and words, however many, are read off the main
                    // thread. Words that cannot be read stay in the file: the change is
                    // kept in memory, and not written over them.
                    QString why;
                    // All the changes before it, whether or not the disk took them.
                    std::optional<SavedMeeting> file = chain->latestRan();
                    if (!file)
                        file = withWords(store, inTurn->base, &why);
                    if (!file)
                        file = linesLeavingWords(store, inTurn->base);
                    if (file) {
                        *read = *file;
                        inTurn->change(*file);
                        file->revision = meeting.revision;
                    }
                    chain->ranOne(file);
                    if (!file)
                        throw PlatformError(EIO, QStringLiteral("the lines of %1.json could not be read back: %2").arg(meeting.id, why));
                    *whole = std::move(file);
                    if ((*whole)->partlyOnDisk())
                        throw PlatformError(EIO, QStringLiteral("the words of %1.json could not be read back: %2").arg(meeting.id, why));
                } else if (readBack) {
                    QString why;
                    if (const std::optional<SavedMeeting> latest = chain ? chain->latestRan() : std::nullopt) {
                        *whole = meeting;
                        (*whole)->takeFromDisk(*latest);
                    }
                    if (!*whole)
                        *whole = withWords(store, meeting, &why);
                    if (!*whole)
                        throw PlatformError(EIO, QStringLiteral("the words of %1.json could not be read back: %2").arg(meeting.id, why));
                }
                store.write(*whole ? **whole : meeting);
            } catch (...) {
                if (mark)
                    *markPlaced = MeetingKeeps::placeMark(store.unsavedMarkPath(meeting.id));
                throw;
            }
            if (dropJournal)
                *journalGone = store.removeJournal(meeting.id);
        },
        [this, meeting, whole, dropJournal, journalGone, markEnded, markPlaced, retrying, read, inTurn, chain,
         done = std::move(done)](const std::optional<MeetingWriter::Failure>& failure) {
            // The records read back on the writer (a long one's lines) are let go where they
            // were made once this is done with them, and so is the last change's when no
            // other waits for it.
            const auto release = qScopeGuard([whole, read, chain] {
                if (*whole)
                    RecordRelease::letGo(std::move(**whole));
                if (*read)
                    RecordRelease::letGo(std::move(**read));
                // Only when no other write holds the chain (this one's work on the writer
                // may still, and this outcome twice): a later write reads its lines there.
                if (chain && chain.use_count() <= 3) {
                    std::optional<SavedMeeting> latest;
                    {
                        const std::lock_guard<std::mutex> held(chain->lock);
                        if (chain->queued.isEmpty())
                            latest = std::exchange(chain->latest, std::nullopt);
                    }
                    if (latest)
                        RecordRelease::letGo(std::move(*latest));
                }
            });
            const QString& id = meeting.id;
            StoredMeeting& known = state(id);
            known.toldWhole(writer_.pending(id));
            // A listed meeting this run had not written yet was as its file held it.
            if (*read)
                known.noteOnDiskFirst(**read);
            // The list showed the change made to what it held of the meeting; the change
            // made to the whole record is what it shows now, unless it changed again since.
            if (inTurn) {
                if (*whole)
                    showChangedInTurn(**whole);
                else if (inTurn->shown)
                    notMadeInTurn(meeting, inTurn->base, inTurn->byHand);
                known.toldInTurn();
                // A recovery whose changes were made in turn ends once the last of them
                // shows, after the outcome being told now is handled.
                if (recovering_ && !anyState(&StoredMeeting::repairing) && !anyState(&StoredMeeting::hasChangesInTurn))
                    QMetaObject::invokeMethod(
                        this,
                        [this] {
                            if (recovering_ && !anyState(&StoredMeeting::repairing))
                                tellRecovered();
                        },
                        Qt::QueuedConnection);
            }
            // A journal not removed (the write failed, or the removal did) is still this
            // library's own.
            if (dropJournal && !*journalGone)
                known.ownJournal();
            // What went to the disk, or would have: the record read back whole when it was;
            // without it, a change made in turn was not made, and the meeting is as before.
            SavedMeeting unchanged;
            if (inTurn && !*whole) {
                unchanged = inTurn->base;
                unchanged.revision = meeting.revision;
            }
            const SavedMeeting& written = *whole ? **whole : inTurn ? unchanged : meeting;
            // A retry hands over the record as it was kept then: a running meeting's changes
            // kept since (keepRunning) are newer than what it wrote, and stay unsaved.
            const std::optional<SavedMeeting>& kept = known.unsaved();
            const std::optional<SavedMeeting> newer =
                retrying && kept && !(*kept == meeting) ? kept : std::nullopt;
            if (failure) {
                // A newer record of it waits its turn behind this one: that one is what
                // waits in memory and in the keep, not this older one.
                const SavedMeeting* behind = handedOver(id);
                recordNotWritten(meeting, behind ? *behind : newer ? *newer : written, failure->code,
                                 failure->description, retrying, markEnded, *markPlaced);
            } else if (newer) {
                noteOnDisk(written);
                scheduleRetry();
            } else {
                recordWritten(written);
            }
            if (done)
                done(!failure && !newer);
        });
}

bool MeetingLibrary::journalLater(const QString& id, const QByteArray& entries, const SavedMeeting& given,
                                  std::function<void(bool)> done) {
    const qsizetype at = indexOf(id);
    if (at < 0)
        return false;
    StoredMeeting& known = state(id);
    if (known.abandoned() || (known.isUnsaved() && !known.wholeQueued()))
        return false;
    // The entries change the meeting: what they hold is a later state than any before, and
    // the listed meeting (left as it is otherwise) counts from it.
    const SavedMeeting holding = stamped(given);
    meetings_[at].revision = holding.revision;
    // As journal: a journal this library began is not begun afresh. One begun by an append
    // still waiting its turn counts as begun: should that append fail, this one is refused
    // with it (the writer refuses appends after a failed write of the meeting).
    const bool mayStart = known.startsJournal();
    known.handOver(holding, false);
    // Behind a whole write of a record the disk refused: as there, a change made meanwhile
    // is made to what these entries hold.
    if (!holding.partlyOnDisk())
        known.refusedNow(holding);
    // Entries handed over while the disk is busy go with these in one write and one sync:
    // `mayStart` is the first one's, and the later ones never begin a journal.
    writer_.postAppend(
        id, entries, [store = store_, id, mayStart](const QByteArray& all) { store.appendJournal(id, all, mayStart); },
        [this, id, holding, done = std::move(done)](const std::optional<MeetingWriter::Failure>& failure) {
            state(id).told(writer_.pending(id));
            if (failure) {
                Log::info(QStringLiteral("meeting journal write failed: ") + failure->description);
            } else if (indexOf(id) >= 0) {
                noteOnDisk(holding);
            }
            if (done)
                done(!failure);
        });
    return true;
}

bool MeetingLibrary::finishWrites(qint64 withinMs) {
    if (writer_.pending() == 0 || writer_.settle({}, withinMs))
        return true;
    for (const QString& id : writer_.waiting()) {
        if (id == kEveryMeeting) {
            Log::info(QStringLiteral("quit: meetings' deletion not finished"));
            continue;
        }
        Log::info(QStringLiteral("quit: meeting writes not finished: %1 (%2 waiting for the disk)").arg(id).arg(writer_.pending(id)));
        StoredMeeting& known = state(id);
        const bool unsavedNow = known.abandon();
        // A deletion still waiting behind them is finished by the next launch, which the
        // keeps tell (the keep for now at once, the lasting keep as its disk takes it);
        // nothing of the meeting is kept.
        if (known.isBeingRemoved()) {
            keeper_.post(id, MeetingWriter::Kind::whole, [keeps = keeps_, id] { keeps->lasting.markRemoved(id); }, {});
            if (!forNowFolder_.isEmpty())
                rescuer_.post(
                    id, MeetingWriter::Kind::whole,
                    [folder = forNowFolder_, own = forNowOwn_, id] { KeepFolder(folder, own).markRemoved(id); }, {});
            forgetUnsaved(id);
            continue;
        }
        if (unsavedNow)
            emit unsavedChanged();
    }
    return false;
}

bool MeetingLibrary::journal(const QString& id, const QByteArray& entries, const SavedMeeting& holding) {
    if (!journal(id, entries))
        return false;
    noteOnDisk(holding);
    return true;
}

bool MeetingLibrary::journal(const QString& id, const QByteArray& entries) {
    // Behind writes still waiting their turn, only a whole write (which takes its turn
    // after them) keeps the entries in order.
    if (indexOf(id) < 0 || isUnsaved(id) || state(id).abandoned() || writer_.pending(id) > 0)
        return false;
    // A journal this library began holds entries its record lacks: one gone since (a sync
    // tool's rename, a user tidying up) is not begun afresh, or a crash would lose them.
    // The record is written whole instead, and a fresh journal follows it.
    try {
        store_.appendJournal(id, entries, !state(id).journaled());
    } catch (const PlatformError& e) {
        Log::info(QStringLiteral("meeting journal write failed: ") + e.description);
        return false;
    }
    state(id).appendedAtOnce();
    return true;
}

bool MeetingLibrary::saveUnsaved() {
    retryUnsaved({});
    if (vault_)
        vault_->saveUnsaved();
    return !hasUnsaved();
}

void MeetingLibrary::retryUnsaved(std::function<void()> told) {
    auto left = std::make_shared<int>(0);
    eachUnsaved([this, &left, &told](const QString& id, const SavedMeeting& meeting) {
        // A write of it waiting its turn there is tried already: its outcome tells.
        if (writer_.pending(id) > 0)
            return;
        ++*left;
        queueWrite(meeting, false,
                   [left, told](bool) {
                       if (--*left == 0 && told)
                           told();
                   },
                   false, true);
    });
    if (*left == 0 && told)
        told();
}

bool MeetingLibrary::hasUnsaved() const { return hasUnsavedRecords() || (vault_ && vault_->hasUnsaved()); }

void MeetingLibrary::setClock(Clock* clock) {
    if (clock_ && retryTimer_)
        clock_->cancel(*retryTimer_);
    retryTimer_.reset();
    clock_ = clock;
    scheduleRetry();
}

void MeetingLibrary::scheduleRetry() {
    if (!clock_ || retryTimer_ || !hasUnsaved())
        return;
    retryTimer_ = clock_->callAfter(retryMs, [this] {
        retryTimer_.reset();
        // Once the writer has told every retry, what still cannot be written is kept
        // afresh, as it then stands, on the keep's thread.
        retryUnsaved([this] {
            if (hasUnsavedRecords())
                keepUnsavedLater();
        });
        if (vault_)
            vault_->saveUnsaved();
        scheduleRetry();
    });
}

}  // namespace velmo
