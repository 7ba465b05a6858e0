#include "archive/store/CopyWeighing.h"

namespace velmo {

namespace {

// A mark of a copy kept for now, weighed once the fates are decided: the copy is held when
// a whole one of the keep for now (in its place, or cut and taking it) is newer than the
// meetings folder's record; else what it held is gone with the restart.
CopyWeighing::ForNow forNowOf(const CopyWeighing::Meeting& meeting, const CopyWeighing::Outcome& out) {
    using Place = CopyWeighing::Place;
    if (meeting.forNow == CopyWeighing::ForNowMark::none)
        return CopyWeighing::ForNow::none;
    std::optional<qint64> record;
    for (const CopyWeighing::Copy& copy : meeting.copies)
        if (copy.place == Place::record && copy.revision)
            record = copy.revision;
    for (qsizetype i = 0; i < meeting.copies.size(); ++i) {
        const CopyWeighing::Copy& copy = meeting.copies.at(i);
        const bool forNow = copy.place == Place::forNow ||
                            (copy.place == Place::forNowCut && out.fates.at(i) == CopyWeighing::Fate::takesItsPlace);
        if (forNow && copy.revision && (!record || *copy.revision > *record))
            return CopyWeighing::ForNow::held;
    }
    if (!record)
        return CopyWeighing::ForNow::lostAll;
    return meeting.forNow == CopyWeighing::ForNowMark::linesForNow ? CopyWeighing::ForNow::lostTalk
                                                                   : CopyWeighing::ForNow::served;
}

}  // namespace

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

CopyWeighing::Outcome CopyWeighing::decide(const Meeting& meeting) {
    const QList<Copy>& copies = meeting.copies;
    const std::optional<qint64>& notKept = meeting.notKept;
    const bool deleted = meeting.deleted;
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
    out.forNow = forNowOf(meeting, out);
    auto newerThanTaken = [&](qint64 revision) { return !takenRevision || revision > *takenRevision; };
    if (notKept && newerThanTaken(*notKept))
        out.named = true;
    for (qsizetype i = 0; i < copies.size(); ++i)
        if (out.fates.at(i) == Fate::left && newerThanTaken(*copies.at(i).revision))
            out.named = true;
    return out;
}

}  // namespace velmo
