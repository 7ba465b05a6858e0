#include "archive/store/LaunchSettling.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <algorithm>

#include "platform/Log.h"
#include "platform/Paths.h"

namespace velmo {

LaunchSettling::LaunchSettling(MeetingStore meetings, QString lasting, QString forNow, int forNowOwn)
    : meetings_(std::move(meetings)), lasting_(std::move(lasting)), forNow_(std::move(forNow)), forNowOwn_(forNowOwn) {}

namespace {

using Place = CopyWeighing::Place;
constexpr int kRecord = -1;  // a cut copy of the meetings folder's record, not a keep's

// The meetings folder's marks of copies kept only for now, by meeting.
QHash<QString, CopyWeighing::ForNowMark> forNowMarks(const MeetingStore& store) {
    QHash<QString, CopyWeighing::ForNowMark> out;
    const QDir folder(store.directory());
    for (const QString& name : folder.entryList({QStringLiteral("*.kept-for-now")}, QDir::Files | QDir::Hidden)) {
        const QString id = name.chopped(13);
        if (SavedMeeting::isValidId(id))
            out.insert(id, QFile::exists(store.linesForNowMarkPath(id)) ? CopyWeighing::ForNowMark::linesForNow
                                                                        : CopyWeighing::ForNowMark::keptForNow);
    }
    return out;
}

}  // namespace

LaunchSettling::Settled LaunchSettling::settle(const QSet<QString>& thisRuns, std::stop_token stop) {
    KeepFolder keeps[2] = {KeepFolder(lasting_), KeepFolder(forNow_, forNowOwn_)};
    const Place in[2] = {Place::lasting, Place::forNow};
    const Place cutIn[2] = {Place::lastingCut, Place::forNowCut};
    Settled out;
    // Everything left, read first.
    QSet<QString> removals;
    QMap<QString, qint64> notKept;
    for (KeepFolder& keep : keeps) {
        for (const QString& id : keep.removals())
            removals.insert(id);
        for (const KeepFolder::NotKept& mark : keep.notKept())
            notKept[mark.id] = std::max(notKept.value(mark.id, mark.revision), mark.revision);
    }
    QList<KeepFolder::Copy> copies[2];
    QList<MeetingStore::Cut> cuts[2];
    for (int k = 0; k < 2; ++k) {
        if (!keeps[k].isSet())
            continue;
        copies[k] = keeps[k].copies();
        cuts[k] = keeps[k].cuts();
    }
    const QList<MeetingStore::Cut> recordCuts = meetings_.cuts();
    const QHash<QString, CopyWeighing::ForNowMark> forNow = forNowMarks(meetings_);
    // Every meeting something besides its record was left of, in identifier order.
    QSet<QString> all(removals.cbegin(), removals.cend());
    for (auto it = notKept.cbegin(); it != notKept.cend(); ++it)
        all.insert(it.key());
    for (auto it = forNow.cbegin(); it != forNow.cend(); ++it)
        all.insert(it.key());
    for (int k = 0; k < 2; ++k) {
        for (const KeepFolder::Copy& copy : std::as_const(copies[k]))
            all.insert(copy.meeting.id);
        for (const MeetingStore::Cut& cut : std::as_const(cuts[k]))
            all.insert(cut.id);
    }
    for (const MeetingStore::Cut& cut : recordCuts)
        all.insert(cut.id);
    QStringList ids = all.values();
    std::sort(ids.begin(), ids.end());

    bool taken[2] = {false, false};
    for (const QString& id : std::as_const(ids)) {
        if (stop.stop_requested())
            break;
        if (thisRuns.contains(id))
            continue;
        // What is left of it, each copy with where it lies.
        CopyWeighing::Meeting left;
        left.deleted = removals.contains(id);
        left.forNow = forNow.value(id, CopyWeighing::ForNowMark::none);
        if (notKept.contains(id))
            left.notKept = notKept.value(id);
        QList<QPair<int, MeetingStore::Cut>> cutOf;  // by copy weighed: its folder and cut, if one
        auto add = [&](Place place, std::optional<qint64> revision, int folder, const MeetingStore::Cut& cut) {
            left.copies.append(CopyWeighing::Copy{place, revision});
            cutOf.append({folder, cut});
        };
        std::optional<qint64> record;
        if (meetings_.hasRecord(id)) {
            record = meetings_.recordRevision(id);
            // The journal beside the record holds what its meeting wrote last: a state marked
            // as kept nowhere may be in it after all.
            if (record && left.notKept && *left.notKept > *record && QFile::exists(meetings_.journalPath(id)))
                if (const std::optional<MeetingStore::Fold> fold = meetings_.readJournal(id + QStringLiteral(".journal")))
                    record = std::max(*record, fold->record.revision.value);
            add(Place::record, record, kRecord, {});
        }
        for (int k = 0; k < 2; ++k) {
            const auto copy = std::find_if(copies[k].cbegin(), copies[k].cend(),
                                           [&](const KeepFolder::Copy& c) { return c.meeting.id == id; });
            if (copy != copies[k].cend())
                add(in[k], copy->meeting.revision.value, k, {});
            else if (keeps[k].hasCopy(id))
                add(in[k], std::nullopt, k, {});  // there, and cannot be read
        }
        for (const MeetingStore::Cut& cut : recordCuts)
            if (cut.id == id)
                add(Place::recordCut, cut.revision, kRecord, cut);
        for (int k = 0; k < 2; ++k)
            for (const MeetingStore::Cut& cut : std::as_const(cuts[k]))
                if (cut.id == id)
                    add(cutIn[k], cut.revision, k, cut);

        const CopyWeighing::Outcome outcome = CopyWeighing::decide(left);

        // The newest first takes its place; only then do the others go.
        for (qsizetype i = 0; i < left.copies.size(); ++i) {
            if (outcome.fates.at(i) != CopyWeighing::Fate::takesItsPlace)
                continue;
            const auto& [k, cut] = cutOf.at(i);
            if (k == kRecord) {
                QString why;
                if (meetings_.takeCut(cut, false)) {
                    if (std::optional<SavedMeeting> read = MeetingStore::readMeeting(meetings_.jsonPath(id), &why,
                                                                                     SavedMeeting::Words::leftOnDisk))
                        out.records.append(std::move(*read));
                    else
                        Log::info(QStringLiteral("meeting file skipped: %1.json (%2)").arg(id, why));
                }
            } else if (keeps[k].takeCut(cut)) {
                taken[k] = true;
            }
        }
        std::optional<qint64> newestLeft;
        for (qsizetype i = 0; i < left.copies.size(); ++i) {
            const auto& [k, cut] = cutOf.at(i);
            if (outcome.fates.at(i) == CopyWeighing::Fate::removed) {
                if (k == kRecord)
                    meetings_.removeCut(cut);
                else
                    keeps[k].removeCut(cut);
            } else if (outcome.fates.at(i) == CopyWeighing::Fate::left) {
                Log::info(QStringLiteral("unfinished save left: %1 (%2.json cannot be read)").arg(cut.name, id));
                newestLeft = std::max(newestLeft.value_or(0), *left.copies.at(i).revision);
            }
        }
        // A newer state this launch cannot take is marked as one no keep took, in the keeps
        // beside it (the meetings folder's cut copy: in both), so that the next launch names
        // it too.
        if (outcome.named && newestLeft)
            for (qsizetype i = 0; i < left.copies.size(); ++i)
                if (outcome.fates.at(i) == CopyWeighing::Fate::left)
                    for (int k = 0; k < 2; ++k)
                        if ((cutOf.at(i).first == k || cutOf.at(i).first == kRecord) && keeps[k].isSet())
                            keeps[k].markNotKept(id, *left.copies.at(i).revision);

        // The marks: those that have served go; the others are handed back to be named.
        Marked marked;
        marked.forNowMark = left.forNow;
        marked.forNow = outcome.forNow;
        if (outcome.named)
            marked.notKept = std::max(left.notKept.value_or(0), newestLeft.value_or(0));
        if (left.notKept && !outcome.named && !left.deleted) {
            Log::info(QStringLiteral("meeting's unkept changes on disk after all: %1 (revision %2)").arg(id).arg(*left.notKept));
            for (KeepFolder& keep : keeps)
                keep.forgetNotKept(id);
        }
        if (outcome.forNow == CopyWeighing::ForNow::served) {
            // Its file and journal held every line the copy did: nothing of its talk was
            // lost, and no card says so.
            Log::info(QStringLiteral("meeting copy lost at a restart, every line on disk: ") + id);
            if (!QFile::remove(meetings_.keptForNowMarkPath(id)))
                Log::info(QStringLiteral("meeting lost-at-restart mark not removed: ") +
                          Paths::display(meetings_.keptForNowMarkPath(id)));
            marked.forNowMark = CopyWeighing::ForNowMark::none;
            marked.forNow = CopyWeighing::ForNow::none;
        }
        if (marked != Marked())
            out.marks.insert(id, marked);
    }
    for (int k = 0; k < 2; ++k) {
        if (taken[k])
            copies[k] = keeps[k].copies();
        for (const KeepFolder::Copy& copy : std::as_const(copies[k]))
            if (!thisRuns.contains(copy.meeting.id) && !removals.contains(copy.meeting.id))
                out.copies[k].append(copy);
    }
    out.removals = removals.values();
    out.removals.sort();
    // The other files written whole: each weighed alone, none of them a meeting's.
    for (const WholeFiles& whole : std::as_const(wholeFiles_)) {
        if (stop.stop_requested())
            break;
        out.files += CutCopies::settle(whole.folder, whole.ours);
    }
    out.names = meetings_.names();
    return out;
}

}  // namespace velmo
