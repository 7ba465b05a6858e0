/*
 * Reads one repository; only the push time may be missing.
 */
#include "engine/replies/GitHubRepo.h"

#include "platform/Json.h"

namespace velmo {

using namespace json;

GitHubRepo GitHubRepo::fromJson(const QJsonObject& o) {
    // Values bind by position, so this order must match the field declarations.
    return GitHubRepo{requireString(o, QStringLiteral("fullName")), requireBool(o, QStringLiteral("private")),
                      requireString(o, QStringLiteral("defaultBranch")), optString(o, QStringLiteral("pushedAt"))};
}

}  // namespace velmo
