#include "archive/store/LaunchSettling.h"

#include <QSet>
#include <algorithm>

#include "archive/store/CopyWeighing.h"
#include "platform/Log.h"

namespace velmo {

LaunchSettling::LaunchSettling(QString lasting, QString forNow, int forNowOwn)
    : lasting_(std::move(lasting)), forNow_(std::move(forNow)), forNowOwn_(forNowOwn) {}

LaunchSettling::Settled LaunchSettling::settle(const std::function<std::optional<qint64>(const QString&)>& listed,
                                               const std::function<bool(const QString&)>& thisRuns) {
    using Place = CopyWeighing::Place;
    KeepFolder keeps[2] = {KeepFolder(lasting_), KeepFolder(forNow_, forNowOwn_)};
    const Place in[2] = {Place::lasting, Place::forNow};
    const Place cutIn[2] = {Place::lastingCut, Place::forNowCut};
    Settled out;
    QSet<QString> removals;
    for (KeepFolder& keep : keeps)
        for (const QString& id : keep.removals())
            removals.insert(id);
    QList<KeepFolder::Copy> copies[2];
    QList<MeetingStore::Cut> cuts[2];
    QSet<QString> withCuts;
    for (int k = 0; k < 2; ++k) {
        if (!keeps[k].isSet())
            continue;
        copies[k] = keeps[k].copies();
        cuts[k] = keeps[k].cuts();
        for (const MeetingStore::Cut& cut : std::as_const(cuts[k]))
            withCuts.insert(cut.id);
    }
    // Every meeting a cut copy is of, weighed with all its other copies first.
    QStringList ids = withCuts.values();
    std::sort(ids.begin(), ids.end());
    bool taken[2] = {false, false};
    for (const QString& id : std::as_const(ids)) {
        if (thisRuns(id))
            continue;
        QList<CopyWeighing::Copy> weighed;
        QList<QPair<int, MeetingStore::Cut>> cutOf;  // by copy weighed: its keep and cut, or -1
        if (const std::optional<qint64> revision = listed(id)) {
            weighed.append(CopyWeighing::Copy{Place::record, revision});
            cutOf.append(QPair<int, MeetingStore::Cut>(-1, MeetingStore::Cut()));
        }
        for (int k = 0; k < 2; ++k) {
            const auto copy = std::find_if(copies[k].cbegin(), copies[k].cend(),
                                           [&](const KeepFolder::Copy& c) { return c.meeting.id == id; });
            if (copy != copies[k].cend())
                weighed.append(CopyWeighing::Copy{in[k], copy->meeting.revision.value});
            else if (keeps[k].hasCopy(id))
                weighed.append(CopyWeighing::Copy{in[k], std::nullopt});  // there, and cannot be read
            else
                continue;
            cutOf.append(QPair<int, MeetingStore::Cut>(-1, MeetingStore::Cut()));
        }
        for (int k = 0; k < 2; ++k)
            for (const MeetingStore::Cut& cut : std::as_const(cuts[k]))
                if (cut.id == id) {
                    weighed.append(CopyWeighing::Copy{cutIn[k], cut.revision});
                    cutOf.append(QPair<int, MeetingStore::Cut>(k, cut));
                }
        const CopyWeighing::Outcome outcome = CopyWeighing::decide(weighed, std::nullopt, removals.contains(id));
        // The newest first takes its place; only then do the others go.
        for (qsizetype i = 0; i < weighed.size(); ++i)
            if (outcome.fates.at(i) == CopyWeighing::Fate::takesItsPlace) {
                const int k = cutOf.at(i).first;
                if (keeps[k].takeCut(cutOf.at(i).second))
                    taken[k] = true;
            }
        for (qsizetype i = 0; i < weighed.size(); ++i) {
            const int k = cutOf.at(i).first;
            if (outcome.fates.at(i) == CopyWeighing::Fate::removed)
                keeps[k].removeCut(cutOf.at(i).second);
            else if (outcome.fates.at(i) == CopyWeighing::Fate::left)
                Log::info(QStringLiteral("unfinished save left: %1 (%2.json cannot be read)").arg(cutOf.at(i).second.name, id));
        }
        // A newer state this launch cannot take is named as a state no keep took.
        if (outcome.named)
            for (qsizetype i = 0; i < weighed.size(); ++i)
                if (outcome.fates.at(i) == CopyWeighing::Fate::left)
                    keeps[cutOf.at(i).first].markNotKept(id, *weighed.at(i).revision);
    }
    for (int k = 0; k < 2; ++k) {
        if (taken[k])
            copies[k] = keeps[k].copies();
        for (const KeepFolder::Copy& copy : std::as_const(copies[k]))
            if (!thisRuns(copy.meeting.id) && !removals.contains(copy.meeting.id))
                out.copies[k].append(copy);
    }
    out.removals = removals.values();
    out.removals.sort();
    return out;
}

}  // namespace velmo
