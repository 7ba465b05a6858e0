/*
 * Writes a voice entry as a JSON object and reads it back under the same four field names, so both
 * directions must change together; reading demands the key and takes the other three as optional.
 */
#include "archive/records/VoiceEntry.h"

#include "platform/Json.h"

namespace velmo {

QJsonObject VoiceEntry::toJson() const {
    QJsonObject o{{QStringLiteral("key"), key}};
    json::putOptional(o, QStringLiteral("name"), name);
    json::putOptional(o, QStringLiteral("person"), person);
    json::putOptional(o, QStringLiteral("same"), same);
    return o;
}

VoiceEntry VoiceEntry::fromJson(const QJsonObject& o) {
    VoiceEntry v;
    v.key = json::requireString(o, QStringLiteral("key"));
    v.name = json::optString(o, QStringLiteral("name"));
    v.person = json::optString(o, QStringLiteral("person"));
    v.same = json::optString(o, QStringLiteral("same"));
    return v;
}

}  // namespace velmo
