#pragma once
// The calendar used for every date shown to the user: a time zone and the first day of
// the week. Dates are formatted with ICU patterns in Korean.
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

    // `pattern` is an ICU date pattern; locale "ko_KR" with this calendar's time zone.
    QString format(const QString& pattern, const QDateTime& t) const;
};

}  // namespace velmo
