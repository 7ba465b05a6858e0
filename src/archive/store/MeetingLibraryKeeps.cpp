// The keeps: the copies of the records the meetings folder refused, made on the keep's
// thread into the lasting keep (else the keep for now), dropped once the record is
// written; the quit's wait for them, and its rescue into the keep for now of what the
// keep's disk did not take in time; the meetings a restart took.
#include "archive/store/MeetingLibrary.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <atomic>

#include "archive/store/MeetingKeeps.h"
#include "archive/store/UnkeptMarks.h"
#include "platform/Log.h"
#include "platform/Paths.h"

namespace velmo {

void MeetingLibrary::setKeep(const QString& folder, const QString& forNow, int forNowOwn) {
    keepFolder_ = folder;
    forNowFolder_ = forNow;
    forNowOwn_ = forNowOwn;
    // In their turn on the keep's thread, after the copies handed to the keeps before.
    keeper_.post(
        kKeeps, MeetingWriter::Kind::whole,
        [keeps = keeps_, folder, forNow, forNowOwn] {
            keeps->lasting = KeepFolder(folder);
            keeps->forNow = KeepFolder(forNow, forNowOwn);
        },
        {});
}

namespace {
QString keepName(const QString& meetings) {
    const QByteArray folder = QFile::encodeName(QDir::cleanPath(QFileInfo(meetings).absoluteFilePath()));
    return QString::fromLatin1(QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(16));
}
}  // namespace

QString MeetingLibrary::standardKeep(const QString& meetings) {
    return Paths::stateDir() + QStringLiteral("/kept-meetings/") + keepName(meetings);
}

QString MeetingLibrary::standardKeepForNow(const QString& meetings) {
    const QString runtime = Paths::runtimeDir();
    if (runtime.isEmpty())
        return {};
    return runtime + QStringLiteral("/kept-meetings/") + keepName(meetings);
}

std::shared_ptr<std::atomic<int>> MeetingLibrary::keepOne(const SavedMeeting& meeting) {
    auto answer = std::make_shared<std::atomic<int>>(0);
    const QString id = meeting.id;
    StoredMeeting& known = state(id);
    known.handedToKeep();
    // What the disk holds of its lines is this thread's to know: decided before it goes.
    const bool linesNotOnDisk = known.holdsLinesNotOnDisk(meeting);
    auto kept = std::make_shared<StoredMeeting::KeptState>();
    keeper_.post(
        id, MeetingWriter::Kind::whole,
        [keeps = keeps_, meeting, linesNotOnDisk, kept, answer] {
            try {
                kept->kept = keeps->keep(meeting, linesNotOnDisk);
            } catch (...) {
                answer->store(kNotKept);
                throw;
            }
            const bool took = kept->kept;
            *kept = keeps->stateOf(meeting.id);
            kept->kept = took;
            answer->store(took ? kKept : kNotKept);
        },
        [this, id, kept, drops = known.keepDrops(), all = keepDropsAll_](const std::optional<MeetingWriter::Failure>& failure) {
            if (failure) {
                Log::info(QStringLiteral("meeting not kept either: ") + id + QStringLiteral(" (") + failure->description +
                          QLatin1Char(')'));
                return;
            }
            keptNow(id, *kept, drops, all);
        });
    return answer;
}

void MeetingLibrary::keptNow(const QString& id, const StoredMeeting::KeptState& kept, quint64 dropsBefore,
                             quint64 allDropsBefore) {
    StoredMeeting& known = state(id);
    // A drop handed over since has the last word on what the keeps hold of it.
    if (known.keepDrops() != dropsBefore || keepDropsAll_ != allDropsBefore)
        return;
    const int moved = known.kept(kept);
    if (moved > 0)
        emit keptForNow(id);
    else if (moved < 0)
        // The lasting keep took it again.
        emit unsavedChanged();
}

bool MeetingLibrary::holdsLinesNotOnDisk(const SavedMeeting& meeting) const {
    const StoredMeeting* known = stateOf(meeting.id);
    return known ? known->holdsLinesNotOnDisk(meeting) : meeting.hasLines();
}

void MeetingLibrary::forgetLost() {
    if (lost_.isEmpty())
        return;
    for (const Lost& lost : std::as_const(lost_)) {
        if (lost.changesNotKept)
            keeper_.post(kKeeps, MeetingWriter::Kind::whole,
                         [unkept = UnkeptMarks(keepFolder_, forNowFolder_, forNowOwn_), id = lost.id] { unkept.forget(id); }, {});
        // Kept for now again in this run under the same identifier: its marks are its own.
        if (isKeptForNow(lost.id))
            continue;
        // Removed on the keeps' thread, in turn with the copies there: the main thread
        // touches no file.
        keeper_.post(kKeeps, MeetingWriter::Kind::whole,
                     [marks = QStringList{store_.keptForNowMarkPath(lost.id), store_.linesForNowMarkPath(lost.id)}] {
                         for (const QString& mark : marks)
                             if (QFileInfo::exists(mark) && !QFile::remove(mark))
                                 Log::info(QStringLiteral("meeting lost-at-restart mark not removed: ") + Paths::display(mark));
                     },
                     {});
    }
    lost_.clear();
    emit lostChanged();
}

bool MeetingLibrary::keepUnsaved() {
    if (keepFolder_.isEmpty() && forNowFolder_.isEmpty())
        return !hasUnsavedRecords();
    const QList<QPair<QString, std::shared_ptr<std::atomic<int>>>> handed = keepUnsavedLater();
    if (handed.isEmpty()) {
        // The marks of deletions the disk had not taken, in the keep for now.
        if (rescuer_.pending() > 0)
            rescuer_.settle({}, keepWaitMs);
        return true;
    }
    // The copies are made in their turn, after what the keep was handed before (a running
    // meeting's appends): the wait is for all of it, within its own bound.
    keeper_.settle({}, keepWaitMs);
    QStringList refused;
    QList<QPair<QString, std::shared_ptr<std::atomic<int>>>> late;
    for (const auto& [id, answer] : handed) {
        const int kept = answer->load();
        if (kept == kKept)
            continue;
        if (kept == 0) {
            Log::info(QStringLiteral("quit: meeting copies not finished: %1 (%2 waiting for the keep's disk)")
                          .arg(id)
                          .arg(keeper_.pending(id)));
            late.append({id, answer});
            continue;
        }
        refused.append(id);
    }
    // What the keep's disk did not take within its bound (often the meetings folder's own
    // slow disk) goes to the keep for now, on another file system, on a thread of its own:
    // the process's end would lose it otherwise.
    const bool rescued = keepForNowAtQuit(late);
    // Both keeps refused these outright: the next launch says so (marked after the copies
    // for now, which no slow mark holds up).
    for (const QString& id : std::as_const(refused))
        if (const SavedMeeting* refusedNow = unsavedOf(id))
            UnkeptMarks(keepFolder_, forNowFolder_, forNowOwn_).post(marker_, id, refusedNow->revision.value);
    return rescued && refused.isEmpty();
}

bool MeetingLibrary::keepForNowAtQuit(const QList<QPair<QString, std::shared_ptr<std::atomic<int>>>>& late) {
    if (late.isEmpty())
        return true;
    // What the keep's disk did not take in time is marked for the next launch at once, on
    // the marks' own thread: a copy for now that the same slow disk holds never holds its
    // mark up. A copy that lands after all leaves a mark the next launch finds served.
    for (const auto& [id, answer] : late)
        if (const SavedMeeting* it = unsavedOf(id))
            UnkeptMarks(keepFolder_, forNowFolder_, forNowOwn_).post(marker_, id, it->revision.value);
    QList<QPair<QString, std::shared_ptr<std::atomic<int>>>> rescued;
    for (const auto& [id, answer] : late) {
        const SavedMeeting* it = unsavedOf(id);
        if (forNowFolder_.isEmpty() || !it || it->partlyOnDisk())
            continue;
        auto kept = std::make_shared<std::atomic<int>>(0);
        rescuer_.post(
            id, MeetingWriter::Kind::whole,
            [folder = forNowFolder_, own = forNowOwn_, store = store_, meeting = *it,
             linesNotOnDisk = holdsLinesNotOnDisk(*it), kept] {
                // A keep of its own: the keep's thread may still be writing to its keeps.
                KeepFolder forNow(folder, own);
                const bool done = forNow.keep(meeting);
                kept->store(done ? kKept : kNotKept);
                if (!done)
                    return;
                Log::info(QStringLiteral("quit: meeting kept only until a restart: ") + meeting.id);
                // The marks tell the next launch, should a restart take the copy, what it
                // lost; the quit does not wait for the slow disk to take them.
                if (const int error = MeetingKeeps::placeMark(store.keptForNowMarkPath(meeting.id)); error != 0)
                    Log::info(QStringLiteral("meeting kept-for-now mark failed: ") + MeetingKeeps::markFailure(error));
                if (linesNotOnDisk)
                    if (const int error = MeetingKeeps::placeMark(store.linesForNowMarkPath(meeting.id)); error != 0)
                        Log::info(QStringLiteral("meeting lines-for-now mark failed: ") + MeetingKeeps::markFailure(error));
            },
            {});
        rescued.append({id, kept});
    }
    if (!rescued.isEmpty())
        rescuer_.settle({}, keepWaitMs);
    bool all = rescued.size() == late.size();
    for (const auto& [id, kept] : std::as_const(rescued)) {
        if (kept->load() == kKept) {
            // Kept in time after all: its mark goes, after it, on the same thread.
            if (const SavedMeeting* it = unsavedOf(id))
                marker_.post(id, MeetingWriter::Kind::whole,
                             [unkept = UnkeptMarks(keepFolder_, forNowFolder_, forNowOwn_), id, revision = it->revision.value] {
                                 unkept.forget(id, revision);
                             },
                             {});
            continue;
        }
        all = false;
        Log::info(QStringLiteral("quit: meeting not kept for now either: ") + id);
    }
    return all;
}

QList<QPair<QString, std::shared_ptr<std::atomic<int>>>> MeetingLibrary::keepUnsavedLater() {
    QList<QPair<QString, std::shared_ptr<std::atomic<int>>>> handed;
    if (keepFolder_.isEmpty() && forNowFolder_.isEmpty())
        return handed;
    eachUnsaved([this, &handed](const QString& id, const SavedMeeting& meeting) {
        handed.append({id, keepOne(meeting)});
    });
    return handed;
}

void MeetingLibrary::dropKept(const QString& id) {
    // Nothing of it was handed to the keep: nothing there is this run's to drop.
    StoredMeeting& known = state(id);
    if (!known.inKeep())
        return;
    known.dropped();
    keeper_.post(
        id, MeetingWriter::Kind::whole,
        [keeps = keeps_, id] {
            keeps->lasting.drop(id);
            keeps->forNow.drop(id);
            // The record holds what only the keep for now held.
            if (keeps->keptForNow.remove(id))
                keeps->dropMarks(id);
        },
        {});
}

void MeetingLibrary::keepRunning(const SavedMeeting& given) {
    if (!isUnsaved(given.id))
        return;
    const SavedMeeting meeting = stamped(given);
    if (const qsizetype at = indexOf(meeting.id); at >= 0)
        meetings_[at].revision = meeting.revision;
    state(meeting.id).keepUnsaved(meeting);
    keepOne(meeting);
}

}  // namespace velmo
