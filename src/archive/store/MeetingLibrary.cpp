#include "archive/store/MeetingLibrary.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <mutex>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include "archive/presentation/Calendar.h"
#include "archive/store/KeepFolder.h"
#include "archive/store/LaunchSettling.h"
#include "archive/store/RecordRelease.h"
#include "archive/store/MeetingKeeps.h"
#include "archive/store/UnkeptMarks.h"
#include "archive/store/VoiceVault.h"
#include "audio/recording/MeetingRecorder.h"
#include "platform/Preferences.h"
#include "platform/Clock.h"
#include "platform/DiskSync.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/OffThread.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"
#include "platform/UserDefaults.h"

namespace velmo {

namespace {

// What a meeting's page says of the talk after its last line kept.
QString talkLostAfter(const QDateTime& last) {
    return QStringLiteral("%1 이후의 대화가 저장되지 않았어요").arg(Calendar::current().format(QStringLiteral("a h:mm"), last));
}

// Whether the meeting says already that a restart took its talk after its last line kept
// (the first of its reasons, as the launch that found it put it there).
bool saysTalkLostForNow(const std::optional<QString>& reason) {
    if (!reason)
        return false;
    const QString first = reason->section(QStringLiteral(" · "), 0, 0);
    return first.startsWith(QStringLiteral("디스크 공간이 부족해 ")) &&
           first.endsWith(QStringLiteral(" 이후의 대화가 저장되지 않았어요"));
}

}  // namespace

MeetingLibrary::MeetingLibrary(MeetingStore store, VoiceVault* vault, QObject* parent)
    : QObject(parent), store_(std::move(store)), vault_(vault), loaded_(false) {
    keeps_ = std::make_shared<MeetingKeeps>(store_);
    countChanges();
    watchVault();
    startLoading();
}

MeetingLibrary::MeetingLibrary(MeetingStore store, VoiceVault* vault, QList<SavedMeeting> meetings, QObject* parent)
    : QObject(parent), store_(std::move(store)), vault_(vault), meetings_(std::move(meetings)) {
    keeps_ = std::make_shared<MeetingKeeps>(store_);
    countChanges();
    watchVault();
}

MeetingLibrary::~MeetingLibrary() {
    if (clock_ && retryTimer_)
        clock_->cancel(*retryTimer_);
    // A list still being read is not wanted any more; its delivery dies with this object.
    if (loader_.joinable()) {
        loader_.request_stop();
        loader_.join();
    }
    // So is a fold: its journals stay for the next launch.
    if (folder_.joinable()) {
        folder_.request_stop();
        folder_.join();
    }
    // Writes the disk still holds at the end are lost with the process: each meeting is
    // named, and its newest record goes to the keep (one the quit gave up on is there
    // already), as a record that could not be written does.
    QList<QPair<QString, std::shared_ptr<std::atomic<int>>>> copies;
    // The revision of each copy handed over, which a copy no keep took is marked with.
    QHash<QString, qint64> copied;
    for (const MeetingWriter::Left& left : writer_.end()) {
        if (left.id == kEveryMeeting) {
            Log::info(QStringLiteral("meetings' deletion not finished at the end"));
            continue;
        }
        Log::info(QStringLiteral("meeting writes not finished at the end: %1 (%2 waiting for the disk)").arg(left.id).arg(left.writes));
        const StoredMeeting* known = stateOf(left.id);
        if (!known || known->abandoned() || !known->writing())
            continue;
        if (!keepFolder_.isEmpty() || !forNowFolder_.isEmpty()) {
            copied.insert(left.id, known->writing()->revision.value);
            copies.append({left.id, keepOne(*known->writing())});
        }
    }
    // The keep's thread is waited for as the writer's end is, within its bound: what its
    // disk still holds then is named, and lost with the process.
    for (const MeetingWriter::Left& left : keeper_.end())
        Log::info(QStringLiteral("meeting copies not finished at the end: %1 (%2 waiting for the keep's disk)")
                      .arg(left.id)
                      .arg(left.writes));
    for (const auto& [id, answer] : std::as_const(copies)) {
        if (answer->load() == kKept)
            continue;
        if (answer->load() == kNotKept)
            Log::info(QStringLiteral("meeting not kept at the end: ") + id);
        // No keep holds its newest state: the next launch says so, unless the disk still
        // takes it. Marked on the marks' own thread, whose end is bounded too.
        UnkeptMarks(keepFolder_, forNowFolder_, forNowOwn_).post(marker_, id, copied.value(id));
    }
}

void MeetingLibrary::settleLeft(std::function<void(const LaunchSettling::Settled&)> then) {
    // The meetings this run holds newer than any copy left (a record unsaved here, a write
    // of it, or a copy or a drop of it on the keep's thread): the settling leaves them alone.
    QSet<QString> thisRuns;
    eachState([&](StoredMeeting& known) {
        const QString& id = known.id();
        if (isUnsaved(id) || writer_.pending(id) > 0 || keeper_.pending(id) > 0)
            thisRuns.insert(id);
    });
    // On the keeps' thread, in turn with the copies handed there before and after: the disk
    // under a keep or the meetings folder may be slow, and the main thread waits for none
    // of it. A deletion of every meeting waiting there settles what is left itself.
    auto settled = std::make_shared<LaunchSettling::Settled>();
    const bool emptying = keeper_.pending(kEveryMeeting) > 0;
    keeper_.post(
        kKeeps, MeetingWriter::Kind::whole,
        [settled, emptying, thisRuns, settling = settlingOf(std::exchange(wholeFiles_, {}))]() mutable {
            if (!emptying)
                *settled = settling.settle(thisRuns);
        },
        [this, settled, then = std::move(then)](const std::optional<MeetingWriter::Failure>& failure) {
            if (failure)
                Log::info(QStringLiteral("what the last run left not settled: ") + failure->description);
            then(*settled);
        });
}

LaunchSettling MeetingLibrary::settlingOf(QList<LaunchSettling::WholeFiles> wholeFiles) const {
    LaunchSettling settling(store_, keepFolder_, forNowFolder_, forNowOwn_);
    settling.setWholeFiles(std::move(wholeFiles));
    return settling;
}

void MeetingLibrary::takeSettled(const LaunchSettling::Settled& settled) {
    marks_ = settled.marks;
    leftNames_ = settled.names;
    for (const CutCopies::Taken& file : settled.files)
        emit fileSettled(file.path, file.bytes);
    // The records a cut copy of theirs replaced: listed as the folder now holds them,
    // unless this run holds a newer state.
    for (const SavedMeeting& record : settled.records) {
        if (isUnsaved(record.id) || writer_.pending(record.id) > 0)
            continue;
        state(record.id).saw(record.revision.value);
        listAs(record);
    }
    bringBackKept(settled);
}

void MeetingLibrary::listAs(const SavedMeeting& meeting) {
    emit meetingsAboutToChange();
    if (const qsizetype at = indexOf(meeting.id); at >= 0)
        meetings_[at] = meeting;
    else
        meetings_.insert(insertionPoint(meetings_, meeting.start), meeting);
    emit meetingsChanged();
}

void MeetingLibrary::bringBackKept(const LaunchSettling::Settled& settled) {
    // The newest copy of each meeting, from either keep; the others go once it is written.
    // The launch's settling weighed every copy first and hands back what the keeps hold
    // then, read through keeps of its own: the keep's thread writes only copies of meetings
    // this run handed it (left out as newer), and adopts what is read in its turn, before
    // the drops that follow here.
    QHash<QString, KeepFolder::Copy> newest;
    QList<KeepFolder::Copy> adopted[2];
    // Deletions the last run's disk had not taken: finished now, their copies left alone
    // (the deletion drops them).
    const QSet<QString> removals(settled.removals.cbegin(), settled.removals.cend());
    for (int k = 0; k < 2; ++k) {
        for (const KeepFolder::Copy& copy : std::as_const(settled.copies[k])) {
            adopted[k].append(copy);
            StoredMeeting& known = state(copy.meeting.id);
            known.adopted(k == 1);
            const auto it = newest.constFind(copy.meeting.id);
            // Of the two keeps' copies, the later state; the later file only between
            // copies of the same revision (or an earlier version's, without one).
            const bool later = it == newest.cend() ||
                               (copy.meeting.revision.value != it->meeting.revision.value
                                    ? copy.meeting.revision.value > it->meeting.revision.value
                                    : copy.keptAt > it->keptAt);
            if (later)
                newest.insert(copy.meeting.id, copy);
        }
    }
    // The copy goes back only when it holds a later state of the meeting than its record:
    // a record written after the copy was made (whose copy could not be removed then)
    // holds a later revision, and one the disk took only after the quit had kept a newer
    // copy (a write that outlived the quit's bound) an earlier one, whatever its file's
    // time. Only copies and records an earlier version left, neither with a revision, are
    // told apart by their times.
    QSet<QString> older;
    for (const KeepFolder::Copy& kept : std::as_const(newest)) {
        const SavedMeeting* listed = find(kept.meeting.id);
        if (!listed)
            continue;
        const qint64 record = listed->revision.value;
        const qint64 copy = kept.meeting.revision.value;
        if (record != 0 || copy != 0) {
            if (copy <= record)
                older.insert(kept.meeting.id);
            continue;
        }
        const QFileInfo onDisk(store_.jsonPath(kept.meeting.id));
        if (onDisk.exists() && onDisk.lastModified() > kept.keptAt)
            older.insert(kept.meeting.id);
    }
    // What only the keep for now held of the others: their marks say so.
    QSet<QString> forNow;
    QSet<QString> linesForNow;
    for (const KeepFolder::Copy& copy : std::as_const(adopted[1])) {
        const QString& id = copy.meeting.id;
        const LaunchSettling::Marked marked = marks_.value(id);
        if (!older.contains(id) && marked.forNow == CopyWeighing::ForNow::held) {
            forNow.insert(id);
            if (marked.forNowMark == CopyWeighing::ForNowMark::linesForNow)
                linesForNow.insert(id);
        }
    }
    if (!adopted[0].isEmpty() || !adopted[1].isEmpty())
        keeper_.post(
            kKeeps, MeetingWriter::Kind::whole,
            [keeps = keeps_, lasting = adopted[0], held = adopted[1], forNow, linesForNow] {
                for (const KeepFolder::Copy& copy : lasting)
                    keeps->lasting.adopt(copy);
                for (const KeepFolder::Copy& copy : held)
                    keeps->forNow.adopt(copy);
                keeps->keptForNow.unite(forNow);
                keeps->linesForNow.unite(linesForNow);
            },
            {});
    QStringList finishing = removals.values();
    finishing.sort();
    for (const QString& id : std::as_const(finishing)) {
        // Taken since, in this run: its deletion was before.
        if (isUnsaved(id) || writer_.pending(id) > 0 || keeper_.pending(id) > 0)
            continue;
        Log::info(QStringLiteral("meeting deletion finished at launch: ") + id);
        if (!remove(id))
            continue;
        keeper_.post(
            id, MeetingWriter::Kind::whole,
            [keeps = keeps_, id] {
                keeps->lasting.forgetRemoval(id);
                keeps->forNow.forgetRemoval(id);
            },
            {});
    }
    QList<KeepFolder::Copy> copies = newest.values();
    std::sort(copies.begin(), copies.end(),
              [](const KeepFolder::Copy& a, const KeepFolder::Copy& b) { return a.meeting.id < b.meeting.id; });
    for (const KeepFolder::Copy& kept : std::as_const(copies)) {
        const SavedMeeting& copy = kept.meeting;
        if (older.contains(copy.id)) {
            Log::info(QStringLiteral("kept meeting older than its record, removed: ") + copy.id);
            dropKept(copy.id);
            continue;
        }
        // Listed as it was kept, and written as any change is: when the folder still
        // refuses it, it waits in memory (and in the keeps) and is tried again.
        StoredMeeting& known = state(copy.id);
        known.saw(copy.revision.value);
        if (forNow.contains(copy.id))
            known.broughtBackForNow(linesForNow.contains(copy.id));
        // The copy holds everything its journal did (a journal takes no entry while its
        // record is unsaved): the journal is not folded in, and goes once the copy is
        // written.
        if (QFileInfo::exists(store_.journalPath(copy.id)))
            known.ownJournal();
        listAs(copy);
        queueWrite(copy, true,
                   [id = copy.id](bool written) {
                       Log::info((written ? QStringLiteral("kept meeting written back: ")
                                          : QStringLiteral("kept meeting not written back yet: ")) +
                                 id);
                   },
                   false);
    }
}

Retention MeetingLibrary::retention() { return retention(UserDefaults::standard()); }

Retention MeetingLibrary::retention(const UserDefaults& defaults) {
    return retentionFromRaw(Preferences::text(defaults, Preferences::meetingRetention)).value_or(Retention::forever);
}

void MeetingLibrary::prune(Retention keeping, const QDateTime& now) {
    if (!loaded_) {
        whenLoaded(this, [this, keeping, now] { prune(keeping, now); });
        return;
    }
    const QStringList ids = MeetingStore::expired(meetings_, keeping, now);
    for (const QString& id : ids)
        remove(id);
    if (!ids.isEmpty())
        Log::info(QStringLiteral("meetings past retention removed: ") + QString::number(ids.size()));
}

void MeetingLibrary::whenRecovered(QObject* context, std::function<void()> then) {
    if (!loaded_) {
        QPointer<QObject> guard(context ? context : this);
        whenLoaded(context, [this, guard, then = std::move(then)]() mutable {
            if (guard)
                whenRecovered(guard, std::move(then));
        });
        return;
    }
    if (!recovering_) {
        then();
        return;
    }
    connect(this, &MeetingLibrary::recovered, context ? context : this, std::move(then), Qt::SingleShotConnection);
}

void MeetingLibrary::recoverUnfinished(double quietForSeconds, const QDateTime& now) {
    if (!loaded_) {
        whenLoaded(this, [this, quietForSeconds, now] { recoverUnfinished(quietForSeconds, now); });
        return;
    }
    if (recovering_) {
        whenRecovered(this, [this, quietForSeconds, now] { recoverUnfinished(quietForSeconds, now); });
        return;
    }
    // What a meeting that never ended wrote last is in its journal: the record takes it
    // first. The meetings running here write theirs still. At launch the journals are found
    // in the listing the settling made, off this thread.
    const QStringList found = settledAtLaunch_ && leftNames_ ? MeetingStore::journalNamesIn(*leftNames_) : store_.journalNames();
    QStringList journals;
    for (const QString& name : found)
        if (!(stateOf(name.chopped(8)) && stateOf(name.chopped(8))->journaled()) && writer_.pending(name.chopped(8)) == 0)
            journals.append(name);
    eachState([](StoredMeeting& known) { known.repaired(); });
    for (const QString& name : journals)
        state(name.chopped(8)).repairBegins();
    if (!journals.isEmpty()) {
        recovering_ = true;
        emit recoveryBegan();
    }
    // What the last run left is settled first (unless it was as the list arrived): a record
    // that could not be written in the last run and was kept elsewhere goes back first, as
    // it holds everything its meeting's journal and older record do. A change meanwhile to
    // a meeting whose journal is to be folded is one made during its fold.
    if (!settledAtLaunch_) {
        recovering_ = true;
        settleLeft([this, journals, quietForSeconds, now](const LaunchSettling::Settled& settled) {
            takeSettled(settled);
            foldJournals(journals, quietForSeconds, now);
        });
        return;
    }
    settledAtLaunch_ = false;
    foldJournals(journals, quietForSeconds, now);
}

void MeetingLibrary::foldJournals(QStringList journals, double quietForSeconds, const QDateTime& now) {
    // A copy brought back holds everything its journal did: that journal goes once the
    // copy is written, unfolded.
    journals.removeIf([this](const QString& name) {
        StoredMeeting& known = state(name.chopped(8));
        if (!known.journaled())
            return false;
        known.repaired();
        return true;
    });
    if (journals.isEmpty()) {
        closeUnfinished(quietForSeconds, now);
        tellRecovered();
        return;
    }
    recovering_ = true;
    foldsLeft_ = 0;
    recoveryQuiet_ = quietForSeconds;
    recoveryNow_ = now;
    Log::info(QStringLiteral("meeting journals folding: %1").arg(journals.size()));
    folder_ = std::jthread([this, store = store_, journals](std::stop_token stop) {
        auto folds = std::make_shared<QList<MeetingStore::Fold>>();
        for (const QString& name : journals) {
            if (stop.stop_requested())
                return;
            if (std::optional<MeetingStore::Fold> fold = store.readJournal(name, stop))
                folds->append(std::move(*fold));
        }
        if (stop.stop_requested())
            return;
        QMetaObject::invokeMethod(
            this,
            [this, folds] {
                // The reader is done once it posts this: nothing here waits for its end.
                finishFolding(*folds);
                // The records folded are long ones: what of them is held here goes where
                // they were made.
                for (MeetingStore::Fold& fold : *folds)
                    RecordRelease::letGo(std::move(fold.record));
            },
            Qt::QueuedConnection);
    });
}

void MeetingLibrary::finishFolding(const QList<MeetingStore::Fold>& folds) {
    QSet<QString> read;
    for (const MeetingStore::Fold& fold : folds)
        read.insert(fold.id);
    // A journal that gave nothing to write was settled (or left) by its read.
    eachState([&read](StoredMeeting& known) {
        if (!read.contains(known.id()))
            known.settled();
    });
    for (const MeetingStore::Fold& fold : folds) {
        const QString& id = fold.id;
        // Removed meanwhile, files and all: nothing to write back.
        if (indexOf(id) < 0) {
            state(id).settled();
            continue;
        }
        // Changed meanwhile: the fold read a record that is no longer the newest.
        if (state(id).changedWhileFolding())
            refold(id);
        else
            settleFold(fold);
    }
    if (foldsLeft_ == 0)
        endRecovery();
}

void MeetingLibrary::refold(const QString& id) {
    StoredMeeting& known = state(id);
    known.refolding();
    ++foldsLeft_;
    // The journal is folded again on the writer, after the changes handed over before it:
    // over the newest record this library holds when the disk may not have it (a write
    // waiting there, or one the disk refused), else over the file the changes left.
    std::optional<SavedMeeting> over;
    if (known.unsaved() && !known.unsaved()->partlyOnDisk())
        over = known.unsaved();
    else if (known.writing() && !known.writing()->partlyOnDisk())
        over = known.writing();
    auto fold = std::make_shared<std::optional<MeetingStore::Fold>>();
    writer_.post(
        id, MeetingWriter::Kind::beside,
        [store = store_, id, over, fold] {
            *fold = store.readJournal(id + QStringLiteral(".journal"), {}, over ? &*over : nullptr);
        },
        [this, id, fold](const std::optional<MeetingWriter::Failure>&) {
            if (indexOf(id) < 0 || !*fold)
                state(id).settled();
            else if (state(id).changedWhileFolding())
                refold(id);
            else
                settleFold(**fold);
            if (*fold)
                RecordRelease::letGo(std::move((*fold)->record));
            foldDone();
        });
}

void MeetingLibrary::settleFold(const MeetingStore::Fold& fold) {
    const QString id = fold.id;
    StoredMeeting& known = state(id);
    known.settled();
    if (fold.changed) {
        // Listed at once as the record now is; later changes build on it, and take their
        // turn on the writer after its write.
        if (const qsizetype at = indexOf(id); at >= 0) {
            emit meetingsAboutToChange();
            meetings_[at] = fold.record.withLinesOnDisk();
            emit meetingsChanged();
        }
        // What waits to be written again holds the journal's entries now.
        if (known.isUnsaved())
            known.keepUnsaved(fold.record);
        known.handOver(fold.record, true);
    }
    ++foldsLeft_;
    writer_.post(
        id, MeetingWriter::Kind::whole, [store = store_, fold] { store.writeFold(fold); },
        [this, fold = MeetingStore::Fold(fold)](const std::optional<MeetingWriter::Failure>& failure) mutable {
            // The long record folded is let go where it was made once this is done with it.
            const auto release = qScopeGuard([&fold] { RecordRelease::letGo(std::move(fold.record)); });
            const QString& id = fold.id;
            if (fold.changed)
                state(id).toldWhole(writer_.pending(id));
            else
                state(id).told(writer_.pending(id));
            if (indexOf(id) >= 0 && fold.changed) {
                if (!failure) {
                    recordWritten(fold.record);
                } else {
                    Log::info(QStringLiteral("meeting journal not folded: %1.journal (%2)").arg(id, failure->description));
                    // The journal stays, and the folded record waits here as any record the
                    // disk refused: tried again, kept, and once written (closed) it takes
                    // the journal with it, as it holds every entry. Its file alone, closed
                    // later without them, would have the next launch drop the journal.
                    state(id).ownJournal();
                    recordNotWritten(fold.record, fold.record, failure->code, failure->description, true, false);
                }
            }
            foldDone();
        });
}

void MeetingLibrary::foldDone() {
    if (--foldsLeft_ == 0 && recovering_)
        endRecovery();
}

void MeetingLibrary::endRecovery() {
    recovering_ = false;
    eachState([](StoredMeeting& known) { known.repaired(); });
    closeUnfinished(recoveryQuiet_, recoveryNow_);
    tellRecovered();
}

void MeetingLibrary::tellRecovered() {
    // The recovery's changes made in turn on the writer (a meeting closed, its lost talk
    // said) show once made there: what waits for the recovery waits for them too, and the
    // last of them told tells it (toldInTurn).
    if (anyState(&StoredMeeting::hasChangesInTurn)) {
        recovering_ = true;
        return;
    }
    recovering_ = false;
    emit recovered();
}

void MeetingLibrary::tellLostForNow() {
    // What the launch's settling decided of the marks, as this run stands now.
    QList<Lost> lost;
    QStringList ids = marks_.keys();
    ids.sort();
    for (const QString& id : std::as_const(ids)) {
        const LaunchSettling::Marked& marked = marks_.value(id);
        const SavedMeeting* m = find(id);
        // A copy kept only for now that a restart took. One found (written back, or waiting
        // in memory and in the keeps), or one this run handed to the keep (its copy, or the
        // drop of its copy and marks once written back, still on the keep's thread), is
        // this run's.
        const bool forNowGone =
            marked.forNow == CopyWeighing::ForNow::lostAll || marked.forNow == CopyWeighing::ForNow::lostTalk;
        if (forNowGone && !(stateOf(id) && stateOf(id)->heldForNow()) && !isKeptForNow(id) && keeper_.pending(id) == 0) {
            Lost gone{id, m ? m->start : startOfId(id), m != nullptr};
            lost.append(gone);
            if (!m) {
                // No record of it was ever written: all of it was in the copy.
                Log::info(QStringLiteral("meeting lost at a restart: %1, started %2").arg(id, gone.start.toString(Qt::ISODate)));
            } else {
                Log::info(QStringLiteral("meeting part lost at a restart: ") + id);
                // Said once, also when a later launch finds the mark again before it was
                // read. From when on is its last line's time: the change finds it in the
                // whole record it is made to, read back on the writer when its lines stay in
                // its file.
                if (!saysTalkLostForNow(m->unheardReason))
                    update(id, [start = m->start](SavedMeeting& x) {
                        const QDateTime last = x.transcript.isEmpty() ? start : x.transcript.last().at;
                        const QString text = QStringLiteral("디스크 공간이 부족해 ") + talkLostAfter(last);
                        if (x.unheardReason && x.unheardReason->contains(text))
                            return;
                        const bool other = x.unheardReason && !x.unheardReason->isEmpty();
                        x.unheardReason = other ? text + QStringLiteral(" · ") + *x.unheardReason : text;
                    });
            }
        }
        // Its newest state no keep took when the last run ended, nor any copy holds.
        if (!marked.notKept)
            continue;
        // Deleted in this run: its marks go with its copies, on the keep's thread.
        if (!m && keeper_.pending(id) > 0)
            continue;
        Log::info(QStringLiteral("meeting's last changes not kept: %1 (revision %2, %3)")
                      .arg(id)
                      .arg(*marked.notKept)
                      .arg(m ? QStringLiteral("revision %1 listed").arg(m->revision.value) : QStringLiteral("nothing listed")));
        auto named = std::find_if(lost.begin(), lost.end(), [&](const Lost& l) { return l.id == id; });
        if (named == lost.end()) {
            lost.append({id, m ? m->start : startOfId(id), m != nullptr});
            named = std::prev(lost.end());
        }
        named->changesNotKept = true;
    }
    if (lost != lost_) {
        lost_ = lost;
        emit lostChanged();
    }
}

void MeetingLibrary::closeUnfinished(double quietForSeconds, const QDateTime& now) {
    // What a restart took from the keep for now is told before the meetings are closed.
    tellLostForNow();
    try {
        store_.deleteOrphanAudio(quietForSeconds, now);
    } catch (const std::exception& e) {
        Log::info(QStringLiteral("orphan audio delete failed: ") + describe(e));
    }
    // Meetings that ended in good order while their record could not be written, and
    // recordings with a part a full disk cut off, set aside with its sidecar.
    // The folder as the settling before this listed it, off this thread.
    const QStringList names = leftNames_ ? *std::exchange(leftNames_, std::nullopt) : store_.names();
    QSet<QString> marked;
    QSet<QString> waitingAudio;
    for (const QString& name : names) {
        if (name.endsWith(QLatin1String(".unsaved")))
            marked.insert(name.chopped(8));
        else if (name.endsWith(QLatin1String(".caf.unreadable.packets")))
            waitingAudio.insert(name.left(name.indexOf(QLatin1Char('.'))));
    }
    const QList<SavedMeeting> snapshot = meetings_;
    for (const SavedMeeting& m : snapshot) {
        if (waitingAudio.contains(m.id) && m.recording == SavedMeeting::Recording::kept &&
            !MeetingRecorder::finishSetAside(store_.recordingPath(m.id)).isEmpty()) {
            const double seconds = RecordingState::seconds(store_.playableFiles(m.id));
            update(m.id, [seconds](SavedMeeting& x) { x.recordingSeconds = seconds; });
            audioChanged(m.id);
        }
        const bool markedEnded = marked.contains(m.id);
        if (markedEnded)
            state(m.id).markPlaced();
        if (m.end && m.notes != SavedMeeting::Notes::waiting) {
            // Written whole after all: the mark has served. (A kept copy written back in its
            // turn on the writer takes its mark away once it is on the disk.)
            if (markedEnded && !isUnsaved(m.id) && writer_.pending(m.id) == 0 &&
                QFile::remove(store_.unsavedMarkPath(m.id)))
                state(m.id).unmark();
            continue;
        }
        // An ended meeting still waiting for its notes was closed in good order (the
        // application quit before they came), and so was one marked as ended whose closed
        // record never reached the disk: its recording is settled below, and the notes are
        // written once the engine is ready, not failed as after a crash.
        const bool ended = m.end.has_value() || markedEnded;
        const bool quiet = !MeetingStore::recentlyChanged(store_.jsonPath(m.id), quietForSeconds, now);
        if (m.recording == SavedMeeting::Recording::kept) {
            // Parts cut off by the crash are finished from their sidecars first; what still
            // cannot be read is set aside, never deleted.
            MeetingRecorder::settleParts(store_.recordingPath(m.id));
            const QStringList playable = store_.playableFiles(m.id);
            if (!playable.isEmpty()) {
                const double seconds = RecordingState::seconds(playable);
                update(m.id, [seconds](SavedMeeting& x) { x.recordingSeconds = seconds; });
            } else if (!MeetingRecorder::setAsideFiles(store_.recordingPath(m.id)).isEmpty()) {
                // Audio we could not read is still audio of this meeting: keep both.
                Log::info(QStringLiteral("meeting kept for its unreadable audio: ") + m.id);
                if (m.recordingSeconds.value_or(0) > 0)
                    update(m.id, [](SavedMeeting& x) { x.recordingSeconds = 0; });
            } else if (!m.hasLines() && m.questions.isEmpty()) {
                // Nothing was said or asked in it: a start the crash cut short (the
                // stretches of a recording that never reached the disk go with it).
                if (quiet) {
                    remove(m.id);
                    continue;
                }
            } else if (quiet) {
                deleteAudio(m.id);
                deleteRecording(m.id);
            }
        }
        if (markedEnded && !m.end) {
            Log::info(QStringLiteral("meeting closed that ended unsaved: ") + m.id);
            update(m.id, [](SavedMeeting& x) {
                if (!x.end)
                    x.end = x.transcript.isEmpty() ? x.start : x.transcript.last().at;
            });
        }
        if (ended)
            continue;
        update(m.id, [](SavedMeeting& x) {
            if (!x.end)
                x.end = x.transcript.isEmpty() ? x.start : x.transcript.last().at;
            x.notes = SavedMeeting::Notes::failed;
            x.notesProblem = QStringLiteral("앱이 꺼졌어요");
            // Its file and journal end with the last line kept, whatever cut the rest off (a
            // crash, or a disk that refused it until a restart took the copy no mark
            // could name): the page says from when on its talk was not kept.
            if (!x.transcript.isEmpty()) {
                const QString text = talkLostAfter(x.transcript.last().at);
                if (!x.unheardReason || x.unheardReason->isEmpty())
                    x.unheardReason = text;
                else if (!x.unheardReason->contains(text))
                    x.unheardReason = text + QStringLiteral(" · ") + *x.unheardReason;
            }
        });
        // The speakers named while it ran are remembered as its end would have.
        rememberNamed(m.id);
    }
}

void MeetingLibrary::rememberNamed(const QString& id) {
    const SavedMeeting* found = find(id);
    if (!vault_ || !found)
        return;
    const QList<Person> people = vault_->people();
    const VoiceVault::Named named = vault_->rememberNamed(*found);
    if (!named.unlinked.isEmpty())
        update(id, [people](SavedMeeting& m) { m.unlink(people); });
    for (const VoiceVault::Link& link : named.linked)
        update(id, [link](SavedMeeting& m) { m.rename(link.key, link.name, link.person); });
}

QCoro::Task<void> MeetingLibrary::housekeeping(Clock* clock, UserDefaults* defaults, std::stop_token token) {
    co_await untilLoaded();
    recoverUnfinished(180, clock->now());
    if (recovering_)
        co_await qCoro(this, &MeetingLibrary::recovered);
    prune(retention(*defaults), clock->now());
    for (;;) {
        co_await clock->sleep(86400LL * 1000, token);
        prune(retention(*defaults), clock->now());
    }
}

}  // namespace velmo
