/*
 * Reads one team, or an array of them through the shared list decoder.
 */
#include "engine/replies/LinearTeam.h"

#include "engine/link/EngineDecoder.h"
#include "platform/Json.h"

namespace velmo {

LinearTeam LinearTeam::fromJson(const QJsonObject& o) {
    // Values bind by position; id and name are both strings, so a swap would go unnoticed.
    return LinearTeam{json::requireString(o, QStringLiteral("id")), json::requireString(o, QStringLiteral("name")),
              json::requireInt(o, QStringLiteral("issues"))};
}

QList<LinearTeam> LinearTeam::listFromJson(const QJsonArray& array) {
    return EngineDecoder::objectList<LinearTeam>(array, QStringLiteral("teams"));
}

}  // namespace velmo
