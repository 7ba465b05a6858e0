/*
 * Builds one voice entry from a session listing. Four keys are read as required; person and near
 * stay unset when the session has linked or suggested nobody.
 */
#include "engine/replies/EngineVoice.h"

#include "engine/link/EngineDecoder.h"
#include "platform/Json.h"

namespace velmo {

using namespace json;

EngineVoice EngineVoice::fromJson(const QJsonObject& o) {
    EngineVoice v;
    v.voice = requireString(o, QStringLiteral("voice"));
    v.channel = requireString(o, QStringLiteral("channel"));
    v.vector = EngineDecoder::floatList(requireArray(o, QStringLiteral("vector")), QStringLiteral("vector"));
    // The number is read as a double and narrowed to the float field, so equality compares the
    // rounded value.
    v.seconds = static_cast<float>(requireDouble(o, QStringLiteral("seconds")));
    v.person = optString(o, QStringLiteral("person"));
    v.near = optString(o, QStringLiteral("near"));
    return v;
}

}  // namespace velmo
