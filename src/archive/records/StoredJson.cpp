/*
 * Converts dates and 32-bit floats between memory and the archive's JSON. Dates are checked
 * character by character and turned into seconds since 1970 by plain arithmetic, independent of
 * the local time zone. The require and opt functions build on this and throw a JsonError naming
 * the key when a value does not fit.
 */
#include "archive/records/StoredJson.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace velmo::stored {

namespace {

// Reads without checking the length, so the caller must make sure that at + count stays within the
// string; parseDate does so by its size test.
bool digits(const QString& s, int at, int count, int& value) {
    value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = s.at(at + i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        value = value * 10 + (c.unicode() - '0');
    }
    return true;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d) {
    // The year is counted from March, which puts the leap day at its end. January and February
    // therefore belong to the year before.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the year is 1969, era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 -
    // 719468 gives 0.
    return era * 146097 + static_cast<qint64>(doe) - 719468;
}

}  // namespace

QDateTime parseDate(const QString& s) {
    // yyyy-MM-ddTHH:mm:ss followed by Z or ±HH:mm; nothing else (no fractions).
    if (s.size() != 20 && s.size() != 25)
        return {};
    int year, month, day, hour, minute, second;
    if (!digits(s, 0, 4, year) || s.at(4) != QLatin1Char('-') || !digits(s, 5, 2, month) ||
        s.at(7) != QLatin1Char('-') || !digits(s, 8, 2, day) || s.at(10) != QLatin1Char('T') ||
        !digits(s, 11, 2, hour) || s.at(13) != QLatin1Char(':') || !digits(s, 14, 2, minute) ||
        s.at(16) != QLatin1Char(':') || !digits(s, 17, 2, second))
        return {};
    int offsetSeconds = 0;
    if (s.size() == 20) {
        if (s.at(19) != QLatin1Char('Z'))
            return {};
    } else {
        const QChar sign = s.at(19);
        int oh, om;
        if ((sign != QLatin1Char('+') && sign != QLatin1Char('-')) || !digits(s, 20, 2, oh) ||
            s.at(22) != QLatin1Char(':') || !digits(s, 23, 2, om) || oh > 23 || om > 59)
            return {};
        // Subtracted further down to reach UTC: 14:06:07+09:00 has an offset of 32400 seconds and
        // becomes 05:06:07Z.
        offsetSeconds = (oh * 3600 + om * 60) * (sign == QLatin1Char('-') ? -1 : 1);
    }
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59)
        return {};
    // Needs the month check above. Year 0000 is refused here as well, since QDate has no such year
    // and reports 0 days.
    if (day > QDate(year, month, 1).daysInMonth())
        return {};
    const qint64 secs = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds;
    return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
}

QString formatDate(const QDateTime& date) {
    // Whole seconds, rounded down (also before 1970).
    const qint64 ms = date.toMSecsSinceEpoch();
    // Plain division rounds towards zero and would turn -1 ms into second 0; this gives -1, and
    // exactly -1000 ms also gives -1.
    const qint64 secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    return json::formatDate(QDateTime::fromSecsSinceEpoch(secs, Qt::UTC));
}

QDateTime requireDate(const QJsonObject& o, const QString& key) {
    const QDateTime d = parseDate(json::requireString(o, key));
    if (!d.isValid())
        throw json::JsonError(QStringLiteral("\"%1\" is not a date").arg(key));
    return d;
}

// Only an absent value gives nullopt; a text that is present but not a date throws.
std::optional<QDateTime> optDate(const QJsonObject& o, const QString& key) {
    const std::optional<QString> text = json::optString(o, key);
    if (!text)
        return std::nullopt;
    const QDateTime d = parseDate(*text);
    if (!d.isValid())
        throw json::JsonError(QStringLiteral("\"%1\" is not a date").arg(key));
    return d;
}

double floatForJson(float f) {
    if (!std::isfinite(f))
        return static_cast<double>(f);  // the writer refuses it
    char buf[32];
    // Widening 0.1f directly would give 0.10000000149011612. The shortest text that identifies the
    // float, read back as a double, gives 0.1. One byte of the buffer is held back for the
    // terminator.
    auto r = std::to_chars(buf, buf + sizeof buf - 1, f);
    *r.ptr = '\0';
    return std::strtod(buf, nullptr);
}

QJsonArray floatArray(const QList<float>& values) {
    QJsonArray a;
    for (float f : values)
        a.append(floatForJson(f));
    return a;
}

static float toFloat(double d, const QString& key) {
    const float f = static_cast<float>(d);
    // Catches doubles beyond the float range, such as 1e39. Digits that a float cannot hold are
    // rounded away without an error.
    if (!std::isfinite(f))
        throw json::JsonError(QStringLiteral("\"%1\" is not a 32-bit number").arg(key));
    return f;
}

QList<float> requireFloatArray(const QJsonObject& o, const QString& key) {
    const QJsonArray a = json::requireArray(o, key);
    QList<float> out;
    out.reserve(a.size());
    for (const QJsonValue& v : a)
        out.append(toFloat(json::toDoubleStrict(v, key), key));
    return out;
}

float requireFloat(const QJsonObject& o, const QString& key) { return toFloat(json::requireDouble(o, key), key); }

}  // namespace velmo::stored
