/*
 * Reads the branch names and the default branch, both as required keys.
 */
#include "engine/replies/GitHubBranches.h"

#include "engine/link/EngineDecoder.h"
#include "platform/Json.h"

namespace velmo {

GitHubBranches GitHubBranches::fromJson(const QJsonObject& o) {
    GitHubBranches b;
    b.branches = EngineDecoder::requireStringList(o, QStringLiteral("branches"));
    // The field cannot share the key's name, which is a C++ keyword.
    b.defaultBranch = json::requireString(o, QStringLiteral("default"));
    return b;
}

}  // namespace velmo
