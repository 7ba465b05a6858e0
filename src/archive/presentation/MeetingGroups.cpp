/*
 * Sorts saved meetings newest first and cuts them into titled runs: today, yesterday, this week,
 * last week, then months of the current year and whole earlier years. The grouping works on
 * pointers, so runs() copies no meeting and its result is valid only while the caller's meetings
 * stay in place. group() wraps it for a list of values and returns groups that own their meetings,
 * through copied(). selection() works on ids alone and picks what to select after a deletion.
 */
#include "archive/presentation/MeetingGroups.h"

#include <algorithm>

namespace velmo::MeetingGroups {

// Matched by text, so these must stay identical to the titles runs() gives; month and year titles
// are not among them.
const QSet<QString>& open() {
    static const QSet<QString> titles{QStringLiteral("오늘"), QStringLiteral("어제"), QStringLiteral("이번 주"),
                                      QStringLiteral("지난주")};
    return titles;
}

const QSet<QString>& full() {
    static const QSet<QString> titles{QStringLiteral("오늘"), QStringLiteral("어제"), QStringLiteral("이번 주")};
    return titles;
}

QList<Run> runs(const QList<const SavedMeeting*>& meetings, const QDateTime& now, const Calendar& calendar) {
    const QDateTime weekStart = calendar.startOfWeek(now);
    const QDateTime lastWeekStart = weekStart.addSecs(-604800);
    const int thisYear = calendar.day(now).year();
    const QDate today = calendar.day(now);
    const QDate yesterday = calendar.day(now.addSecs(-86400));

    QList<const SavedMeeting*> sorted = meetings;
    // Only the last run is compared below, so meetings of one title must be neighbours. Equal
    // starts keep the caller's order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SavedMeeting* a, const SavedMeeting* b) { return a->start > b->start; });

    QList<Run> groups;
    // A month's or a year's title is formatted once for each day, not for each meeting of it.
    QDate formattedDay;
    QString formatted;
    for (const SavedMeeting* m : std::as_const(sorted)) {
        const QDate day = calendar.day(m->start);
        QString title;
        // Days are tested before weeks: on a Sunday that starts the week, Saturday's meeting is
        // "어제", not "지난주".
        if (day == today) {
            title = QStringLiteral("오늘");
        } else if (day == yesterday) {
            title = QStringLiteral("어제");
        } else if (m->start >= weekStart) {
            title = QStringLiteral("이번 주");
        } else if (m->start >= lastWeekStart) {
            title = QStringLiteral("지난주");
        } else {
            if (day != formattedDay) {
                formatted = day.year() == thisYear ? SavedMeeting::format(QStringLiteral("M월"), m->start, calendar)
                                                   : SavedMeeting::format(QStringLiteral("yyyy년"), m->start, calendar);
                formattedDay = day;
            }
            title = formatted;
        }
        if (!groups.isEmpty() && groups.last().title == title)
            groups.last().meetings.append(m);
        else
            groups.append(Run{title, {m}});
    }
    return groups;
}

QList<Group> group(const QList<SavedMeeting>& meetings, const QDateTime& now, const Calendar& calendar) {
    QList<const SavedMeeting*> pointers;
    pointers.reserve(meetings.size());
    for (const SavedMeeting& m : meetings)
        pointers.append(&m);
    return copied(runs(pointers, now, calendar));
}

QList<Group> copied(const QList<Run>& runs) {
    QList<Group> groups;
    groups.reserve(runs.size());
    for (const Run& run : runs) {
        Group g{run.title, {}};
        g.meetings.reserve(run.meetings.size());
        for (const SavedMeeting* m : run.meetings)
            g.meetings.append(*m);
        groups.append(std::move(g));
    }
    return groups;
}

// `ids` still holds the deleted id: of a, b, c, deleting b selects c, and deleting c selects b. An
// id not found selects the first.
std::optional<QString> selection(const QString& afterDeleting, const QStringList& ids) {
    if (ids.isEmpty())
        return std::nullopt;
    const qsizetype at = ids.indexOf(afterDeleting);
    if (at < 0)
        return ids.first();
    if (at + 1 < ids.size())
        return ids.at(at + 1);
    if (ids.size() == 1)
        return std::nullopt;
    // The deleted id is last of at least two here, so `at - 1` is in range.
    return ids.at(at - 1);
}

}  // namespace velmo::MeetingGroups
