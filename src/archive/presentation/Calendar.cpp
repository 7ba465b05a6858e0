#include "archive/presentation/Calendar.h"

#include <map>
#include <memory>
#include <unicode/locid.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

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

std::unique_ptr<icu::TimeZone> icuZone(const QTimeZone& zone) {
    const QByteArray id = zone.id();
    std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id.constData())));
    if (*tz == icu::TimeZone::getUnknown()) {
        // A fixed offset zone Qt knows but ICU does not by name ("UTC+09:00").
        const int offset = zone.offsetFromUtc(QDateTime::currentDateTimeUtc());
        tz = std::make_unique<icu::SimpleTimeZone>(offset * 1000, icu::UnicodeString::fromUTF8(id.constData()));
    }
    return tz;
}

// Formatters are costly to make; each thread keeps one per pattern and zone.
icu::SimpleDateFormat* formatter(const QString& pattern, const QTimeZone& zone) {
    thread_local std::map<std::pair<QString, QByteArray>, std::unique_ptr<icu::SimpleDateFormat>> cache;
    auto key = std::make_pair(pattern, zone.id());
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second.get();
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString p(reinterpret_cast<const char16_t*>(pattern.utf16()), static_cast<int32_t>(pattern.size()));
    auto f = std::make_unique<icu::SimpleDateFormat>(p, icu::Locale("ko", "KR"), status);
    if (U_FAILURE(status))
        return nullptr;
    f->adoptTimeZone(icuZone(zone).release());
    if (cache.size() > 64)
        cache.clear();
    return cache.emplace(key, std::move(f)).first->second.get();
}

}  // namespace

QString Calendar::format(const QString& pattern, const QDateTime& t) const {
    icu::SimpleDateFormat* f = formatter(pattern, timeZone);
    if (!f)
        return {};
    icu::UnicodeString out;
    f->format(static_cast<UDate>(t.toMSecsSinceEpoch()), out);
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

}  // namespace velmo
