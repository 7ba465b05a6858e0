/*
 * Decodes meeting notes, with LedgerItem reading each item. The items key is required even when
 * error fields are filled in.
 */
#include "engine/replies/Ledger.h"

#include "engine/link/EngineDecoder.h"
#include "platform/Json.h"

namespace velmo {

using namespace json;

Ledger Ledger::fromJson(const QJsonObject& o) {
    Ledger l;
    l.items = EngineDecoder::requireObjectList<LedgerItem>(o, QStringLiteral("items"));
    l.title = optString(o, QStringLiteral("title"));
    l.summary = EngineDecoder::optStringList(o, QStringLiteral("summary"));
    l.error = optString(o, QStringLiteral("error"));
    l.errorKind = optString(o, QStringLiteral("errorKind"));
    l.errorHost = optString(o, QStringLiteral("errorHost"));
    l.errorDetail = optString(o, QStringLiteral("errorDetail"));
    // Unlike the other optional keys, absent and false become the same here, so the field can be a
    // plain bool.
    l.extractive = optBool(o, QStringLiteral("extractive")).value_or(false);
    return l;
}

}  // namespace velmo
