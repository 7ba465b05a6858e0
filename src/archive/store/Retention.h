#pragma once
// How long meetings stay on disk; stored under the user-defaults key "meetingRetention".
#include <QList>
#include <QString>
#include <optional>

namespace velmo {

enum class Retention { days30, days90, year, forever };

QString rawValue(Retention r);
std::optional<Retention> retentionFromRaw(const QString& raw);
QList<Retention> allRetentions();
// Seconds a meeting is kept, or nullopt for forever.
std::optional<qint64> retentionSeconds(Retention r);

}  // namespace velmo
