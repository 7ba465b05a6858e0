/*
 * Reads an optional answer for each source and the overall `changed` flag, which goes through the
 * requiring helper because the decision to refresh rests on it.
 */
#include "engine/index/IndexCheck.h"

#include "platform/Json.h"

namespace velmo {

using namespace json;

IndexCheck IndexCheck::fromJson(const QJsonObject& o) {
    IndexCheck c;
    c.code = optBool(o, QStringLiteral("code"));
    c.github = optBool(o, QStringLiteral("github"));
    c.notion = optBool(o, QStringLiteral("notion"));
    c.linear = optBool(o, QStringLiteral("linear"));
    c.gdrive = optBool(o, QStringLiteral("gdrive"));
    c.changed = requireBool(o, QStringLiteral("changed"));
    return c;
}

}  // namespace velmo
