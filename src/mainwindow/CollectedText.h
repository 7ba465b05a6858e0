#pragma once
// The texts of the collected pages: title and description of each side view, the empty
// line a page shows, the to-do tab counts and the copied list of open questions.
#include <QList>
#include <QString>
#include <optional>

#include "meetingpage/window/Collected.h"

namespace velmo {

struct CollectedText {
    static QString title(SideView view);
    static QString description(SideView view);

    struct Tabs {
        int open = 0;  // to-dos, not meetings
        int done = 0;
        bool operator==(const Tabs&) const = default;
    };
    static Tabs tabs(const QList<SavedMeeting>& meetings);

    // The line shown in place of an empty list, or none when the page has entries. For
    // to-dos `showDone` picks the tab.
    static std::optional<QString> empty(SideView view, const QList<SavedMeeting>& meetings, bool showDone);

    // One line "- question" per open question, newest meeting first, stored order within;
    // each question as Markdown text (it reads the same and makes no link or image).
    static QString questionsCopy(const QList<Collected::Questions>& groups);

    // The header of one meeting's group: "M월 d일 EEEE · title".
    static QString from(const SavedMeeting& meeting, const Calendar& calendar);
};

}  // namespace velmo
