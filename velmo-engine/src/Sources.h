#pragma once

#include "Doc.h"
#include "JsonUtil.h"
#include "ServiceFailure.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmo::engine {

using Progress = std::function<void(long long done, long long total)>;
using StopFlag = std::function<bool()>;
// Whether the index already holds the file at this relative path with this size and
// modification time: such a file is handed over unread.
using KnownFile = std::function<bool(const std::string& path, long long size, long long time)>;

// What one source's fetch brought.
struct FetchResult {
    bool ok = false;          // finished: its documents replace the source's earlier ones
    std::vector<Doc> docs;
    std::string errorKind;    // why it failed: "key", "network", "busy", "credit", "engine", or
                              // another kind of ServiceFailure's, naming who failed:
    std::string errorHost;    // the service's host or the proxy that failed
    std::string errorDetail;  // the status, what was read in place of the answer, ...
    std::string error;
    bool refused = false;     // the service refused the token
    bool lost = false;        // the repository can no longer be seen
    std::string commit;       // commit of fetched code
    std::string latest;       // when the newest fetched item changed (ISO text), where known
    long long groups = 0;     // teams, drives or channels fetched
    // The index already holds this source as it is now: nothing to read or write.
    bool unchanged = false;
    // Instead of docs: reads the documents one at a time, handing each to the callback,
    // so that a large folder never sits in memory whole; count is how many it will give.
    // A file `known` names (it may be empty) is not opened: its document comes unread.
    // Returns false when the reading failed part way.
    std::function<bool(const std::function<void(Doc&&)>& each, const KnownFile& known)> stream;
    long long count = 0;
    // Of a local folder listed for streaming: what folderSignature gives for it now.
    std::string signature;

    // Failed, as `failure` says.
    void failWith(const ServiceFailure& failure)
    {
        ok = false;
        errorKind = failure.kind;
        errorHost = failure.host;
        errorDetail = failure.detail;
        error = failure.line;
    }
};

// --- files on this computer ---

// Whether a file of this name is worth indexing as text.
bool indexableName(const std::string& relativePath);
bool skippedFolder(const std::string& name);

struct GitInfo {
    std::string githubRepo; // owner/name of an origin on github.com
    std::string branch;
    std::string commit;
};
GitInfo readGitInfo(const std::string& root);

// Reads the text files below root (symbolic links are not followed) into documents of
// the given source; paths are relative to root. With localPaths the cards can open the
// files; with git.githubRepo they also link to GitHub.
FetchResult readFolder(const std::string& root, const std::string& source, bool localPaths, const GitInfo& git,
                       const Progress& progress, const StopFlag& stop);
// The same documents, listed now (with the folder's signature) and read one at a time by
// the result's stream.
FetchResult streamFolder(const std::string& root, const std::string& source, bool localPaths, const GitInfo& git,
                         const Progress& progress, const StopFlag& stop);
// Changes whenever a file that readFolder would read is added, removed or modified.
std::string folderSignature(const std::string& root);

// --- gzip'd tar archives (GitHub tarballs) ---

struct TarEntry {
    std::string path; // without the archive's top folder
    std::string data;
};
// Unpacks regular files; stops with an error past maxBytes of unpacked data.
bool readTarGz(const std::string& gz, std::vector<TarEntry>& out, std::string* error, size_t maxBytes);

Doc::Form formFor(const std::string& path);

// --- outside services ---

struct ServiceAddress {
    std::string base;  // API address, without a trailing slash
    std::string token; // in memory only
};

// GitHub REST API.
namespace github {
struct Login {
    bool ok = false;
    std::string login;
    std::string errorKind;
    // GitHub itself refused the token (its own 401): the only answer that disconnects it.
    bool refused = false;
    ServiceFailure failure; // what came in place of the login, named with GitHub's host
};
Login whoAmI(const ServiceAddress& api);
// With the commit the index already holds, an unchanged branch head is not fetched again.
FetchResult fetchCode(const ServiceAddress& api, const std::string& repo, const std::string& branch,
                      const Progress& progress, const StopFlag& stop, const std::string& indexedCommit = {});
FetchResult fetchItems(const ServiceAddress& api, const std::string& repo, const Progress& progress,
                       const StopFlag& stop);
// The branch's head commit, or none with what came instead in `failure`; `lost` only when
// GitHub itself answers that it cannot show the repository (its own 404).
std::optional<std::string> headCommit(const ServiceAddress& api, const std::string& repo, const std::string& branch,
                                      ServiceFailure* failure, bool* lost = nullptr);
std::optional<std::string> latestItemUpdate(const ServiceAddress& api, const std::string& repo);
// {"repos":[...], "needs_approval":[...], "needs_sso":[...]}, or why not.
std::optional<Json> repos(const ServiceAddress& api, ServiceFailure* failure);
std::optional<Json> branches(const ServiceAddress& api, const std::string& repo, ServiceFailure* failure);
bool validRepoName(const std::string& repo);
bool validBranchName(const std::string& branch);
} // namespace github

namespace notion {
FetchResult fetch(const ServiceAddress& api, const Progress& progress, const StopFlag& stop);
// Whether a page was edited after the given ISO time; nothing when it cannot tell.
std::optional<bool> changedSince(const ServiceAddress& api, const std::string& isoTime);
} // namespace notion

namespace linear {
FetchResult fetch(const ServiceAddress& api, const std::vector<std::string>& mutedTeams, const Progress& progress,
                  const StopFlag& stop);
std::optional<Json> teams(const ServiceAddress& api, ServiceFailure* failure); // [{id,name}]
std::optional<bool> changedSince(const ServiceAddress& api, const std::string& isoTime);
} // namespace linear

namespace gdrive {
FetchResult fetch(const ServiceAddress& api, const std::vector<std::string>& mutedDrives, const Progress& progress,
                  const StopFlag& stop);
std::optional<Json> drives(const ServiceAddress& api, ServiceFailure* failure); // [{id,name}]
std::optional<bool> changedSince(const ServiceAddress& api, const std::string& isoTime);
} // namespace gdrive

namespace slack {
// The bot token of the Slack configuration file ("bot_token"), if the file holds one.
std::optional<std::string> readToken(const std::string& configFile);
FetchResult fetch(const ServiceAddress& api, const Progress& progress, const StopFlag& stop);
} // namespace slack

// Current time as an ISO-8601 UTC text with whole seconds ("2024-05-01T09:30:00Z").
std::string isoNow();
// The same instant in the form "yyyy-MM-dd'T'HH:mm:ssZ" with a numeric offset.
std::string builtAtNow();

} // namespace velmo::engine
