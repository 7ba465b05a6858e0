#pragma once
// What is known about the permission to hear other applications' sound, learnt by
// listening: a tap that heard something counts as granted, one that stayed silent as silent.
#include <QString>
#include <optional>

namespace velmo {

enum class CallAudioState { unknown, granted, silent };

inline QString rawValue(CallAudioState s) {
    switch (s) {
    case CallAudioState::granted:
        return QStringLiteral("granted");
    case CallAudioState::silent:
        return QStringLiteral("silent");
    case CallAudioState::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

// Exactly one of the three words, case-sensitive.
inline std::optional<CallAudioState> callAudioStateFromRaw(const QString& raw) {
    if (raw == QLatin1String("unknown"))
        return CallAudioState::unknown;
    if (raw == QLatin1String("granted"))
        return CallAudioState::granted;
    if (raw == QLatin1String("silent"))
        return CallAudioState::silent;
    return std::nullopt;
}

}  // namespace velmo
