#pragma once
// A long record (a repaired meeting's million lines) is let go where it was made, off the
// main thread: freeing its lines takes the time of making them (hundreds of megabytes given
// back to the system), and the main thread would make no call meanwhile. A record is let go
// by handing over the hold on it; the last hold freed frees its lines, wherever it is.
#include <QtGlobal>

namespace velmo {

struct SavedMeeting;

class RecordRelease {
public:
    // Records with at least this many lines are let go on a thread of their own.
    static constexpr qsizetype kLongLines = 10'000;
    // Lets `meeting` go: a long one on a thread of its own, a short one here. The moved-from
    // record is left empty.
    static void letGo(SavedMeeting&& meeting);
};

}  // namespace velmo
