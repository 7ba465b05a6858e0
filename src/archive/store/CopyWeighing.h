#pragma once
// Which state of a meeting a launch takes when a quit or a crash left several copies of it:
// its record in the meetings folder, the cut copy of a write of that record that did not
// finish, and in each keep (the lasting one and the one for now) its copy, with its
// journal folded in, and the cut copies of that copy's writes. Every copy is weighed by the
// revision of the state it holds whole; the newest whole one is taken, and only the cut
// copies are ever removed, once what is taken holds as much as they do. A file's time never
// decides: a copy made by hand is newer by its time whatever it holds.
#include <QList>
#include <optional>

namespace velmo {

class CopyWeighing {
public:
    // Where a copy lies: in a folder's place for the meeting ("<id>.json"), or a cut copy
    // beside it (the temporary file of a write that was cut off).
    enum class Place { record, recordCut, lasting, lastingCut, forNow, forNowCut };
    static bool isCut(Place place);
    // The place a cut copy takes when it is taken.
    static Place placeOf(Place cut);

    struct Copy {
        Place place = Place::record;
        // The revision of the state it holds whole; nothing when it holds no whole state of
        // the meeting (cut short, unreadable, another meeting's).
        std::optional<qint64> revision;
        bool operator==(const Copy&) const = default;
    };

    enum class Fate {
        stays,          // a copy in its place: the library weighs it (brought back or dropped)
        takesItsPlace,  // a cut copy holding the newest state: it becomes its folder's copy
        removed,        // a cut copy holding nothing newer than what is taken, or nothing whole
        left,           // a cut copy beside a copy that cannot be read: nothing may replace that
    };
    // The meetings folder's marks of a meeting some of which only the keep for now held
    // when a run ended: "<id>.kept-for-now", and beside it "<id>.lines-for-now" once that
    // copy held lines its record and journal did not.
    enum class ForNowMark { none, keptForNow, linesForNow };
    // Everything a quit or a crash left of one meeting: every copy of it in every folder,
    // and the marks.
    struct Meeting {
        QList<Copy> copies;
        // The highest revision of the meeting marked as kept nowhere when the last run ended.
        std::optional<qint64> notKept;
        // Its deletion is to be finished ("<id>.removed"): every cut copy goes with it.
        bool deleted = false;
        ForNowMark forNow = ForNowMark::none;
    };
    // What the launch says of a meeting the keep for now held part of.
    enum class ForNow {
        none,      // no such mark
        held,      // a whole copy in the keep for now, newer than the record: brought back
        served,    // the copy is gone, and its record and journal held every line it did
        lostTalk,  // the copy is gone with lines its record does not hold: named, its page says so
        lostAll,   // the copy is gone and no record of it was ever written: named
    };
    struct Outcome {
        // The copy whose state the meeting takes: the newest whole one (of equal revisions,
        // a copy in its place before a cut one, the record before the keeps); none when no
        // copy is whole.
        std::optional<qsizetype> taken;
        QList<Fate> fates;  // one for each copy, in order
        // The meeting's newest state known is not what it takes: marked as kept nowhere at a
        // later revision, or held by a copy left. The launch names it.
        bool named = false;
        ForNow forNow = ForNow::none;
        bool operator==(const Outcome&) const = default;
    };
    // The launch's one decision over everything left of a meeting.
    static Outcome decide(const Meeting& meeting);
    // `notKept`: the highest revision of the meeting marked as kept nowhere when the last
    // run ended. `deleted`: its deletion is to be finished (every cut copy goes with it).
    static Outcome decide(const QList<Copy>& copies, std::optional<qint64> notKept = std::nullopt,
                          bool deleted = false) {
        return decide(Meeting{copies, notKept, deleted, ForNowMark::none});
    }
};

}  // namespace velmo
