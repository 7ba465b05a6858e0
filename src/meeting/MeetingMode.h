#pragma once
// The kind of a meeting: in person (the microphone alone) or remote (the microphone and
// the meeting application's audio). The raw value is what records and settings store.
#include <QString>
#include <optional>

namespace velmo {

enum class MeetingMode { inPerson, remote };

inline QString rawValue(MeetingMode m) {
    return m == MeetingMode::inPerson ? QStringLiteral("inperson") : QStringLiteral("remote");
}

// Exactly "inperson" or "remote"; anything else is no mode.
inline std::optional<MeetingMode> meetingModeFromRaw(const QString& raw) {
    if (raw == QLatin1String("inperson"))
        return MeetingMode::inPerson;
    if (raw == QLatin1String("remote"))
        return MeetingMode::remote;
    return std::nullopt;
}

}  // namespace velmo
