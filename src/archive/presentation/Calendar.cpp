#include "archive/presentation/Calendar.h"

#include <QLocale>

namespace velmo {

Calendar Calendar::current() { return Calendar{}; }

Calendar Calendar::inZone(const QTimeZone& zone, Qt::DayOfWeek firstWeekday) {
    Calendar c;
    c.timeZone = zone;
    c.firstWeekday = firstWeekday;
    return c;
}

QDateTime Calendar::startOfWeek(const QDateTime& t) const {
    const QDate d = day(t);
    const int back = (d.dayOfWeek() - static_cast<int>(firstWeekday) + 7) % 7;
    const QDateTime start = d.addDays(-back).startOfDay(timeZone);
    return start.isValid() ? start : t;
}

namespace {

// Korean's names for months, weekdays and the halves of the day, from Qt's own locale data:
// a date shown is made from a handful of fields, and opening the ICU formatter for them
// would load several megabytes of its tables into every process that shows one.
const QLocale& korean() {
    static const QLocale locale(QLocale::Korean, QLocale::SouthKorea);
    return locale;
}

QString number(int value, qsizetype width) { return QStringLiteral("%1").arg(value, int(width), 10, QLatin1Char('0')); }

// One field of a date pattern: `letter` repeated `count` times.
QString field(QChar letter, qsizetype count, const QDateTime& t) {
    const QDate d = t.date();
    const QTime time = t.time();
    switch (letter.unicode()) {
    case 'y': return count == 2 ? number(d.year() % 100, 2) : number(d.year(), count);
    case 'M':
    case 'L':
        return count >= 3 ? korean().monthName(d.month(), count == 3 ? QLocale::ShortFormat : QLocale::LongFormat)
                          : number(d.month(), count);
    case 'd': return number(d.day(), count);
    case 'E': return korean().dayName(d.dayOfWeek(), count >= 4 ? QLocale::LongFormat : QLocale::ShortFormat);
    case 'a': return time.hour() < 12 ? korean().amText() : korean().pmText();
    case 'h': return number(time.hour() % 12 == 0 ? 12 : time.hour() % 12, count);
    case 'H': return number(time.hour(), count);
    case 'm': return number(time.minute(), count);
    case 's': return number(time.second(), count);
    default: return QString(count, letter);
    }
}

}  // namespace

QString Calendar::format(const QString& pattern, const QDateTime& t) const {
    const QDateTime at = local(t);
    QString out;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            // Quoted text; '' is an apostrophe, inside quotes or out.
            if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('\'')) {
                out += c;
                i += 2;
                continue;
            }
            for (++i; i < pattern.size(); ++i) {
                if (pattern.at(i) != QLatin1Char('\'')) {
                    out += pattern.at(i);
                } else if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('\'')) {
                    out += pattern.at(i);
                    ++i;
                } else {
                    break;
                }
            }
            ++i;
            continue;
        }
        if (!(c >= QLatin1Char('a') && c <= QLatin1Char('z')) && !(c >= QLatin1Char('A') && c <= QLatin1Char('Z'))) {
            out += c;
            ++i;
            continue;
        }
        qsizetype n = 1;
        while (i + n < pattern.size() && pattern.at(i + n) == c)
            ++n;
        out += field(c, n, at);
        i += n;
    }
    return out;
}

}  // namespace velmo
