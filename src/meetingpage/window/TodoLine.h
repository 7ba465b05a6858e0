#pragma once
// One to-do of a meeting's notes: its text, a line of owner and due date, and the tick
// that marks it done or open in the saved record.
#include <QString>
#include <optional>

#include "archive/records/SavedMeeting.h"

namespace velmo {

class MeetingLibrary;

struct TodoLine {
    // The owner as shown: none without an owner, and none for "me" or "them" in a meeting
    // that is not remote (there both sides are in the room); else the owner's name.
    static std::optional<QString> ownerLabel(const SavedMeeting& meeting, const LedgerEntry& entry);
    // The owner label and the due date, those present, joined by " · "; may be empty.
    static QString meta(const SavedMeeting& meeting, const LedgerEntry& entry);

    // Which entry of `ledger` a tick of `shown` (drawn at `index`) means: the entry at
    // `index` while its kind and text still match what was shown, else the first entry that
    // matches, else none (the notes were rewritten under the line).
    static std::optional<int> target(const QList<LedgerEntry>& ledger, int index, const LedgerEntry& shown);

    // The tick: counts it, then sets the target entry's done flag to the opposite of what
    // was shown and writes the meeting through the library. With no target it changes
    // nothing and logs it. Returns whether an entry changed (a write that failed keeps
    // nothing: see MeetingLibrary::edit).
    static bool tick(MeetingLibrary& library, const QString& meetingId, int index, const LedgerEntry& shown);
};

}  // namespace velmo
