/*
 * Reads one timed word; start and end are both doubles, so their positional order matters.
 */
#include "engine/replies/HeardWord.h"

#include "platform/Json.h"

namespace velmo {

HeardWord HeardWord::fromJson(const QJsonObject& o) {
    return HeardWord{json::requireString(o, QStringLiteral("text")), json::requireDouble(o, QStringLiteral("start")),
                     json::requireDouble(o, QStringLiteral("end"))};
}

}  // namespace velmo
