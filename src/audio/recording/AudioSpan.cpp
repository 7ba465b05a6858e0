/*
 * Maps a span to a JSON object and back; both directions must keep the same two keys, start and
 * end.
 */
#include "audio/recording/AudioSpan.h"

#include "platform/Json.h"

namespace velmo {

QJsonObject AudioSpan::toJson() const {
    return QJsonObject{{QStringLiteral("start"), start}, {QStringLiteral("end"), end}};
}

AudioSpan AudioSpan::fromJson(const QJsonObject& o) {
    return AudioSpan{json::requireInt(o, QStringLiteral("start")), json::requireInt(o, QStringLiteral("end"))};
}

}  // namespace velmo
