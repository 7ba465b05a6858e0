/*
 * Decodes the reply to a question. The cards and both flags are read as required fields, while
 * bestP and the error texts stay unset when absent, which leaves the default to the reader.
 */
#include "engine/replies/AskResponse.h"

#include "platform/Json.h"

namespace velmo {

using namespace json;

AskResponse AskResponse::fromJson(const QJsonObject& o) {
    AskResponse r;
    r.cards = Card::listFromJson(requireArray(o, QStringLiteral("cards")));
    r.bestP = optDouble(o, QStringLiteral("bestP"));
    r.shown = requireBool(o, QStringLiteral("shown"));
    r.lowConfidence = requireBool(o, QStringLiteral("lowConfidence"));
    r.error = optString(o, QStringLiteral("error"));
    r.errorKind = optString(o, QStringLiteral("errorKind"));
    r.errorHost = optString(o, QStringLiteral("errorHost"));
    r.errorDetail = optString(o, QStringLiteral("errorDetail"));
    return r;
}

}  // namespace velmo
