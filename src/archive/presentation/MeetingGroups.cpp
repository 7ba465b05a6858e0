#include "archive/presentation/MeetingGroups.h"

#include <algorithm>

namespace velmo::MeetingGroups {

const QSet<QString>& open() {
    static const QSet<QString> titles{QStringLiteral("오늘"), QStringLiteral("어제"), QStringLiteral("이번 주"),
                                      QStringLiteral("지난주")};
    return titles;
}

const QSet<QString>& full() {
    static const QSet<QString> titles{QStringLiteral("오늘"), QStringLiteral("어제"), QStringLiteral("이번 주")};
    return titles;
}

QList<Group> group(const QList<SavedMeeting>& meetings, const QDateTime& now, const Calendar& calendar) {
    const QDateTime weekStart = calendar.startOfWeek(now);
    const QDateTime lastWeekStart = weekStart.addSecs(-604800);
    const int thisYear = calendar.day(now).year();
    const QDate today = calendar.day(now);
    const QDate yesterday = calendar.day(now.addSecs(-86400));

    QList<const SavedMeeting*> sorted;
    sorted.reserve(meetings.size());
    for (const SavedMeeting& m : meetings)
        sorted.append(&m);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SavedMeeting* a, const SavedMeeting* b) { return a->start > b->start; });

    QList<Group> groups;
    for (const SavedMeeting* m : std::as_const(sorted)) {
        const QDate day = calendar.day(m->start);
        QString title;
        if (day == today)
            title = QStringLiteral("오늘");
        else if (day == yesterday)
            title = QStringLiteral("어제");
        else if (m->start >= weekStart)
            title = QStringLiteral("이번 주");
        else if (m->start >= lastWeekStart)
            title = QStringLiteral("지난주");
        else if (day.year() == thisYear)
            title = SavedMeeting::format(QStringLiteral("M월"), m->start, calendar);
        else
            title = SavedMeeting::format(QStringLiteral("yyyy년"), m->start, calendar);
        if (!groups.isEmpty() && groups.last().title == title)
            groups.last().meetings.append(*m);
        else
            groups.append(Group{title, {*m}});
    }
    return groups;
}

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
    return ids.at(at - 1);
}

}  // namespace velmo::MeetingGroups
