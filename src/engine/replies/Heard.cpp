/*
 * Decodes the reply to one utterance. Only text and fired are required; everything else is
 * optional, so one type carries plain speech, skipped audio and failures alike.
 */
#include "engine/replies/Heard.h"

#include "engine/link/EngineDecoder.h"
#include "platform/Json.h"

namespace velmo {

using namespace json;

Heard Heard::fromJson(const QJsonObject& o) {
    Heard h;
    h.utteranceId = optString(o, QStringLiteral("utteranceId"));
    h.text = requireString(o, QStringLiteral("text"));
    h.fired = requireBool(o, QStringLiteral("fired"));
    h.pLookup = optDouble(o, QStringLiteral("pLookup"));
    h.pEnd = optDouble(o, QStringLiteral("pEnd"));
    h.ending = optBool(o, QStringLiteral("ending"));
    h.skipped = optString(o, QStringLiteral("skipped"));
    h.mergedFrom = optString(o, QStringLiteral("mergedFrom"));
    h.voice = optString(o, QStringLiteral("voice"));
    h.person = optString(o, QStringLiteral("person"));
    // Set only when the key is there, so a reply without word timings differs from one that sent a
    // list.
    if (auto words = optArray(o, QStringLiteral("words")))
        h.words = EngineDecoder::objectList<HeardWord>(*words, QStringLiteral("words"));
    // Error details sit beside the normal fields, so a reply reporting an error still has to carry
    // text and fired.
    h.error = optString(o, QStringLiteral("error"));
    h.errorKind = optString(o, QStringLiteral("errorKind"));
    h.errorHost = optString(o, QStringLiteral("errorHost"));
    h.errorDetail = optString(o, QStringLiteral("errorDetail"));
    h.keyState = optString(o, QStringLiteral("keyState"));
    return h;
}

}  // namespace velmo
