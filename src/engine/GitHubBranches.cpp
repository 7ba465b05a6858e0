/*
 * Reads a repository's branch names and its default branch from a JSON object, through helpers
 * that require both keys.
 */
#include "engine/GitHubBranches.h"

#include "engine/EngineDecoder.h"
#include "platform/Json.h"

namespace velmo {

GitHubBranches GitHubBranches::fromJson(const QJsonObject& o) {
    GitHubBranches b;
    b.branches = EngineDecoder::requireStringList(o, QStringLiteral("branches"));
    b.defaultBranch = json::requireString(o, QStringLiteral("default"));
    return b;
}

}  // namespace velmo
