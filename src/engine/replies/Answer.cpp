/*
 * Decodes the engine's answer reply key by key through the json helpers; the cited numbers go
 * through EngineDecoder, and an absent "extractive" reads as false.
 */
#include "engine/replies/Answer.h"

#include "engine/link/EngineDecoder.h"
#include "platform/Json.h"

namespace velmo {

using namespace json;

Answer Answer::fromJson(const QJsonObject& o) {
    Answer a;
    a.answer = optString(o, QStringLiteral("answer"));
    if (auto cited = optArray(o, QStringLiteral("cited")))
        a.cited = EngineDecoder::intList(*cited, QStringLiteral("cited"));
    a.dropped = optString(o, QStringLiteral("dropped"));
    a.error = optString(o, QStringLiteral("error"));
    a.extractive = optBool(o, QStringLiteral("extractive")).value_or(false);
    return a;
}

}  // namespace velmo
