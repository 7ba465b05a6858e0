#pragma once
// The side of a two-channel recording an utterance came from: the microphone (the user)
// or the meeting audio (the other participants). Travels as its raw value.
#include <QString>
#include <optional>

namespace velmo {

enum class Speaker { me, them };

inline QString rawValue(Speaker s) { return s == Speaker::me ? QStringLiteral("me") : QStringLiteral("them"); }

// Exactly "me" or "them", case-sensitive; anything else is no speaker.
inline std::optional<Speaker> speakerFromRaw(const QString& raw) {
    if (raw == QLatin1String("me"))
        return Speaker::me;
    if (raw == QLatin1String("them"))
        return Speaker::them;
    return std::nullopt;
}

}  // namespace velmo
