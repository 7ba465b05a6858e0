/*
 * Reads one drive, or an array of them through the shared list decoder.
 */
#include "engine/replies/GDriveDrive.h"

#include "engine/link/EngineDecoder.h"
#include "platform/Json.h"

namespace velmo {

GDriveDrive GDriveDrive::fromJson(const QJsonObject& o) {
    // Values bind by position, so they must follow the field order; id and name swapped would
    // still compile.
    return GDriveDrive{json::requireString(o, QStringLiteral("id")), json::requireString(o, QStringLiteral("name")),
              json::requireInt(o, QStringLiteral("files"))};
}

QList<GDriveDrive> GDriveDrive::listFromJson(const QJsonArray& array) {
    return EngineDecoder::objectList<GDriveDrive>(array, QStringLiteral("drives"));
}

}  // namespace velmo
