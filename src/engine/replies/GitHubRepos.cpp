/*
 * Reads the repository list, with GitHubRepo decoding each entry, and two lists of organisation
 * names. All three keys are read as required.
 */
#include "engine/replies/GitHubRepos.h"

#include "engine/link/EngineDecoder.h"

namespace velmo {

GitHubRepos GitHubRepos::fromJson(const QJsonObject& o) {
    GitHubRepos r;
    r.repos = EngineDecoder::requireObjectList<GitHubRepo>(o, QStringLiteral("repos"));
    r.needsApproval = EngineDecoder::requireStringList(o, QStringLiteral("needsApproval"));
    r.needsSso = EngineDecoder::requireStringList(o, QStringLiteral("needsSso"));
    return r;
}

}  // namespace velmo
