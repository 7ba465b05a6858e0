#pragma once
// The to-dos, decisions and questions still to be answered in writing, gathered across
// the finished meetings (newest start first; equal starts keep their input order). Pure
// functions over a snapshot of the meeting list, recomputed on every render.
#include <QList>
#include <functional>
#include <optional>

#include "archive/records/SavedMeeting.h"
#include "meetingpage/window/SideView.h"

namespace velmo {

struct Collected {
    struct Entries {
        SavedMeeting meeting;   // a copy as it was in the list given
        QList<int> indices;     // positions into meeting.ledger, ascending, never empty
        bool operator==(const Entries&) const = default;
    };
    struct Questions {
        SavedMeeting meeting;
        QList<SavedQuestion> questions;  // stored order, never empty
        bool operator==(const Questions&) const = default;
    };

    static QList<Entries> todos(const QList<SavedMeeting>& meetings, bool done);
    static QList<Entries> decisions(const QList<SavedMeeting>& meetings);
    static QList<Questions> questions(const QList<SavedMeeting>& meetings);
    // The number beside a side view: open to-dos, open questions; none for decisions.
    static std::optional<int> count(SideView view, const QList<SavedMeeting>& meetings);

private:
    static QList<SavedMeeting> ended(const QList<SavedMeeting>& meetings);
    static QList<Entries> entries(const QList<SavedMeeting>& meetings, const std::function<bool(const LedgerEntry&)>& keep);
};

}  // namespace velmo
