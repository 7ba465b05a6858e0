/*
 * Reads one note item with its kind, its text and the utterances behind it.
 */
#include "engine/replies/LedgerItem.h"

#include "engine/link/EngineDecoder.h"
#include "platform/Json.h"

namespace velmo {

using namespace json;

LedgerItem LedgerItem::fromJson(const QJsonObject& o) {
    LedgerItem item;
    item.kind = requireString(o, QStringLiteral("kind"));
    item.text = requireString(o, QStringLiteral("text"));
    item.utteranceIds = EngineDecoder::requireStringList(o, QStringLiteral("utteranceIds"));
    // Owner and due date stay as the engine's own words; neither is matched to a person or parsed
    // as a date.
    item.owner = optString(o, QStringLiteral("owner"));
    item.due = optString(o, QStringLiteral("due"));
    return item;
}

}  // namespace velmo
