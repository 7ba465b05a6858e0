/*
 * Converts each retention choice to its stored text and its length in seconds, and reads the text
 * back.
 */
#include "archive/store/Retention.h"

namespace velmo {

QString rawValue(Retention r) {
    switch (r) {
    case Retention::days30: return QStringLiteral("days30");
    case Retention::days90: return QStringLiteral("days90");
    case Retention::year: return QStringLiteral("year");
    case Retention::forever: break;
    }
    return QStringLiteral("forever");
}

// Searches with rawValue, so both directions share one spelling; unknown or empty text gives
// nullopt.
std::optional<Retention> retentionFromRaw(const QString& raw) {
    for (Retention r : allRetentions())
        if (rawValue(r) == raw)
            return r;
    return std::nullopt;
}

// A choice left out here could be stored but not read back.
QList<Retention> allRetentions() { return {Retention::days30, Retention::days90, Retention::year, Retention::forever}; }

std::optional<qint64> retentionSeconds(Retention r) {
    switch (r) {
    // 30 days of 86400 seconds; a year counts as 365 days.
    case Retention::days30: return 2592000;
    case Retention::days90: return 7776000;
    case Retention::year: return 31536000;
    case Retention::forever: break;
    }
    return std::nullopt;
}

}  // namespace velmo
