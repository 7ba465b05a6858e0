#pragma once
// The sidebar's date groups: today, yesterday, this week, last week, months of this year,
// earlier years; which groups start open and which show two-line rows; the selection after
// a deletion.
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "archive/presentation/Calendar.h"
#include "archive/records/SavedMeeting.h"

namespace velmo::MeetingGroups {

struct Group {
    QString title;
    QList<SavedMeeting> meetings;
};

// A group whose meetings point into the list it was made from (which must outlive it):
// the sidebar regroups thousands of meetings on every change, and copies of them would
// cost more than the grouping.
struct Run {
    QString title;
    QList<const SavedMeeting*> meetings;
};

const QSet<QString>& open();  // unfolded when no search text is entered
const QSet<QString>& full();  // rows with two lines

QList<Group> group(const QList<SavedMeeting>& meetings, const QDateTime& now, const Calendar& calendar);
// The same groups, in the same order, over pointers to the meetings.
QList<Run> runs(const QList<const SavedMeeting*>& meetings, const QDateTime& now, const Calendar& calendar);
// The groups with their meetings copied out of the list the runs point into.
QList<Group> copied(const QList<Run>& runs);
std::optional<QString> selection(const QString& afterDeleting, const QStringList& ids);

}  // namespace velmo::MeetingGroups
