/*
 * Turns one notes entry into a JSON object and back; both directions spell the same five member
 * names, so a rename must be made in both.
 */
#include "archive/records/LedgerEntry.h"

#include "platform/Json.h"

namespace velmo {

QJsonObject LedgerEntry::toJson() const {
    QJsonObject o{{QStringLiteral("kind"), kind}, {QStringLiteral("text"), text}, {QStringLiteral("done"), done}};
    json::putOptional(o, QStringLiteral("owner"), owner);
    json::putOptional(o, QStringLiteral("due"), due);
    return o;
}

LedgerEntry LedgerEntry::fromJson(const QJsonObject& o) {
    LedgerEntry e;
    e.kind = json::requireString(o, QStringLiteral("kind"));
    e.text = json::requireString(o, QStringLiteral("text"));
    e.owner = json::optString(o, QStringLiteral("owner"));
    e.due = json::optString(o, QStringLiteral("due"));
    // Required, so an entry lacking it throws instead of passing for one not done.
    e.done = json::requireBool(o, QStringLiteral("done"));
    return e;
}

}  // namespace velmo
