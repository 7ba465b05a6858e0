/*
 * Turns the cards reply into a Found, leaving the decoding of each card to Card's own list reader.
 */
#include "engine/replies/Found.h"

#include "platform/Json.h"

namespace velmo {

using namespace json;

Found Found::fromJson(const QJsonObject& o) {
    Found f;
    f.cards = Card::listFromJson(requireArray(o, QStringLiteral("cards")));
    f.shown = requireBool(o, QStringLiteral("shown"));
    // Kept as an optional, so an absent flag stays distinct from false.
    f.lowConfidence = optBool(o, QStringLiteral("lowConfidence"));
    f.errorKind = optString(o, QStringLiteral("errorKind"));
    return f;
}

}  // namespace velmo
