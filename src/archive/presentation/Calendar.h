#pragma once
// The calendar used for every date shown to the user: a time zone and the first day of
// the week. Dates are formatted in Korean from date patterns ("M월 d일 EEEE", "a h:mm").
#include <QDateTime>
#include <QTimeZone>

namespace velmo {

struct Calendar {
    QTimeZone timeZone = QTimeZone::systemTimeZone();
    Qt::DayOfWeek firstWeekday = Qt::Sunday;

    // The user's calendar (system time zone, weeks from Sunday).
    static Calendar current();
    static Calendar inZone(const QTimeZone& zone, Qt::DayOfWeek firstWeekday = Qt::Sunday);

    QDateTime local(const QDateTime& t) const { return t.toTimeZone(timeZone); }
    QDate day(const QDateTime& t) const { return local(t).date(); }
    bool sameDay(const QDateTime& a, const QDateTime& b) const { return day(a) == day(b); }
    // Midnight starting the week that holds `t`.
    QDateTime startOfWeek(const QDateTime& t) const;

    // `t` in this calendar's time zone, in Korean. `pattern` takes the date pattern letters
    // y, M (L), d, E, a, h, H, m and s, repeated for width or a longer name, and 'quoted'
    // text ('' is an apostrophe); other letters stand as they are.
    QString format(const QString& pattern, const QDateTime& t) const;
};

}  // namespace velmo
