#include "archive/store/CopyWeighing.h"

namespace velmo {

bool CopyWeighing::isCut(Place place) {
    return place == Place::recordCut || place == Place::lastingCut || place == Place::forNowCut;
}

CopyWeighing::Place CopyWeighing::placeOf(Place cut) {
    switch (cut) {
    case Place::recordCut:
        return Place::record;
    case Place::lastingCut:
        return Place::lasting;
    case Place::forNowCut:
        return Place::forNow;
    default:
        return cut;
    }
}

CopyWeighing::Outcome CopyWeighing::decide(const QList<Copy>& copies, std::optional<qint64> notKept, bool deleted) {
    Outcome out;
    out.fates.fill(Fate::stays, copies.size());
    // A copy in its place that cannot be read is still the meeting's: no cut copy of that
    // folder may take its place.
    auto unreadableIn = [&](Place place) {
        for (const Copy& copy : copies)
            if (copy.place == place && !copy.revision)
                return true;
        return false;
    };
    for (qsizetype i = 0; i < copies.size(); ++i)
        if (isCut(copies.at(i).place) && !deleted && copies.at(i).revision && unreadableIn(placeOf(copies.at(i).place)))
            out.fates[i] = Fate::left;
    if (!deleted) {
        // The newest whole copy that may be taken; of equal revisions, the one first in the
        // order of places (in its place before cut, the record first).
        for (qsizetype i = 0; i < copies.size(); ++i) {
            const Copy& copy = copies.at(i);
            if (!copy.revision || out.fates.at(i) == Fate::left)
                continue;
            if (!out.taken)
                out.taken = i;
            else {
                const Copy& best = copies.at(*out.taken);
                const bool cutNow = isCut(copy.place);
                const bool cutBest = isCut(best.place);
                if (*copy.revision > *best.revision ||
                    (*copy.revision == *best.revision &&
                     (cutNow != cutBest ? cutBest : int(copy.place) < int(best.place))))
                    out.taken = i;
            }
        }
    }
    const std::optional<qint64> takenRevision = out.taken ? copies.at(*out.taken).revision : std::nullopt;
    for (qsizetype i = 0; i < copies.size(); ++i) {
        if (!isCut(copies.at(i).place) || out.fates.at(i) == Fate::left)
            continue;
        out.fates[i] = out.taken == i ? Fate::takesItsPlace : Fate::removed;
    }
    if (deleted)
        return out;
    auto newerThanTaken = [&](qint64 revision) { return !takenRevision || revision > *takenRevision; };
    if (notKept && newerThanTaken(*notKept))
        out.named = true;
    for (qsizetype i = 0; i < copies.size(); ++i)
        if (out.fates.at(i) == Fate::left && newerThanTaken(*copies.at(i).revision))
            out.named = true;
    return out;
}

}  // namespace velmo
