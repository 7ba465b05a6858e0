/*
 * Reads repositories, branches, code, issues and the signed-in login from GitHub's REST API and
 * turns them into Doc records, JSON lists or plain values. Requests go through get(), which adds
 * the headers and token, to http::send; the answer's status is checked first, then the shape of
 * its body. Failures become a ServiceFailure naming GitHub or whoever answered in its place. For
 * indexing, headCommit turns a branch into a commit, fetchCode unpacks the archive of that commit,
 * and fetchItems pages through issues and pull requests. The functions share no state: what they
 * need comes in as parameters.
 */
#include "Http.h"
#include "Log.h"
#include "Sources.h"
#include "Text.h"

#include <algorithm>
#include <set>

namespace velmo::engine::github {

namespace {

// This is 209715200 bytes, which still fits a 32-bit unsigned product. It bounds readTarGz, which
// runs once the whole answer is in memory.
constexpr size_t kMaxArchive = 200u * 1024 * 1024;

// `timeout` bounds silence, not the whole exchange: with wholeSeconds at 0, http::send allows
// three times as long, so the default 20 gives 60 seconds. `handedOn` lets a GET that carries the
// token follow a redirect to another host, with the Authorization header removed on the way.
// Without it such a redirect is not followed and the 3xx itself comes back as the answer.
http::Response get(const ServiceAddress& api, const std::string& path, int timeout = 20,
                   const std::string& accept = "application/vnd.github+json", bool handedOn = false,
                   int wholeSeconds = 0)
{
    http::Request r;
    r.url = api.base + path;
    r.timeoutSeconds = timeout;
    r.wholeSeconds = wholeSeconds;
    r.handedOn = handedOn;
    r.headers = {{"Accept", accept}, {"User-Agent", "velmo-engine"}, {"X-GitHub-Api-Version", "2022-11-28"}};
    // Without a token the header is left out altogether, so the request goes out anonymously
    // instead of with an empty credential.
    if (!api.token.empty())
        r.headers.insert({"Authorization", "Bearer " + api.token});
    return http::send(r);
}

// A path piece with "/" kept (branch names may hold slashes).
std::string pathPiece(const std::string& s)
{
    // Bytes are escaped one at a time, so "feature/a b#1" becomes "feature/a%20b%231". Left as it
    // was, the "#" would begin a fragment and cut the name short.
    std::string out;
    for (char c : s) {
        if (c == '/')
            out.push_back('/');
        else
            out += http::encodeQuery(std::string(1, c));
    }
    return out;
}

// A request that brought no answer, named for who failed.
void fail(FetchResult& r, const ServiceAddress& api, const http::Response& res)
{
    r.failWith(ServiceFailure::of(res, api.base, "github"));
    r.refused = ServiceFailure::refusedToken(res, "github");
}

// GitHub's own answer that the repository cannot be seen: its 404 in its own words, not a
// page, another party's JSON or anything else at that status.
bool lostRepository(const http::Response& res)
{
    return res.status == 404 && ServiceFailure::ownErrorObject(res, "github");
}

// A 2xx that is not the answer asked for: GitHub's unreadable answer, or a web page in its
// place (a network's sign-in page), never the engine's own failure.
ServiceFailure unreadable(const ServiceAddress& api, const http::Response& res, const std::string& otherwise)
{
    return ServiceFailure::unreadable(res, api.base, "github", ServiceFailure::whatWasRead(res.body, otherwise));
}

} // namespace

// Accepts exactly one "/" with something on both sides: "owner/name" passes, while "owner",
// "/name", "owner/" and "a/b/c" do not. The functions below join the name to request paths
// unescaped and do not run this check themselves, so it belongs before them.
bool validRepoName(const std::string& repo)
{
    const size_t slash = repo.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 >= repo.size() || repo.find('/', slash + 1) != std::string::npos)
        return false;
    // Two dots in a row could be read as a step up in the URL path, so they are refused wherever
    // they stand, even inside a name such as "a..b".
    if (repo.size() > 200 || repo.find("..") != std::string::npos)
        return false;
    for (char c : repo)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == '/'))
            return false;
    return true;
}

// Follows part of git's own rules for reference names: "feature/x" passes, while "-x", "/x",
// "a//b" and "a..b" do not.
bool validBranchName(const std::string& b)
{
    if (b.empty() || b.size() > 255 || b.front() == '-' || b.front() == '/' || b.back() == '/' ||
        b.find("..") != std::string::npos || b.find("//") != std::string::npos)
        return false;
    // The loop variable is unsigned so that bytes from 128 up, as in UTF-8 names, pass. As signed
    // chars they would be negative and fall under the test for blanks and control characters.
    for (unsigned char c : b)
        if (c <= 32 || c == 127 || c == '~' || c == '^' || c == ':' || c == '?' || c == '*' || c == '[' || c == '\\')
            return false;
    return true;
}

Login whoAmI(const ServiceAddress& api)
{
    Login out;
    const auto res = get(api, "/user", 10);
    if (!res.ok()) {
        out.failure = ServiceFailure::of(res, api.base, "github");
        out.errorKind = out.failure.kind;
        out.refused = ServiceFailure::refusedToken(res, "github");
        return out;
    }
    // The last argument turns exceptions off: a body that is not JSON gives a discarded value
    // instead of throwing. The other parses here rely on the same, as a discarded value is neither
    // an array nor an object.
    const Json j = Json::parse(res.body, nullptr, false);
    out.login = json::str(j, "login");
    out.ok = !out.login.empty();
    if (!out.ok) {
        out.failure = unreadable(api, res, "an answer without the login");
        out.errorKind = out.failure.kind;
    }
    return out;
}

// Asks for the media type that answers with the bare hash as text, and falls back to reading JSON.
// `failure` and `lost` may be null and are written only when no commit is returned. `lost` stays
// untouched when a successful answer cannot be read, so the caller must set it to false
// beforehand.
std::optional<std::string> headCommit(const ServiceAddress& api, const std::string& repo, const std::string& branch,
                                      ServiceFailure* failure, bool* lost)
{
    const auto res = get(api, "/repos/" + repo + "/commits/" + pathPiece(branch), 15, "application/vnd.github.sha");
    if (!res.ok()) {
        if (failure)
            *failure = ServiceFailure::of(res, api.base, "github");
        if (lost)
            *lost = lostRepository(res);
        return std::nullopt;
    }
    const auto isSha = [](const std::string& v) {
        // Only a full hash of 40 lower-case hexadecimal digits counts; fetchCode puts it unescaped
        // into the archive's path and the documents' links.
        return v.size() == 40 && v.find_first_not_of("0123456789abcdef") == std::string::npos;
    };
    std::string sha = text::trim(res.body);
    if (!isSha(sha)) {
        // A fake or proxy may answer with the JSON form.
        const Json j = Json::parse(res.body, nullptr, false);
        sha = json::str(j, "sha");
    }
    if (!isSha(sha)) {
        // A sign-in page, an error object or anything else in place of the commit.
        if (failure)
            *failure = unreadable(api, res, "an answer without the commit");
        return std::nullopt;
    }
    return sha;
}

// The branch is resolved to a commit first and the archive is asked for by that commit. Should the
// branch move in between, the files, r.commit and the links still belong together.
FetchResult fetchCode(const ServiceAddress& api, const std::string& repo, const std::string& branch,
                      const Progress& progress, const StopFlag& stop, const std::string& indexedCommit)
{
    FetchResult r;
    ServiceFailure failure;
    bool lost = false;
    auto commit = headCommit(api, repo, branch, &failure, &lost);
    if (!commit) {
        r.failWith(failure);
        r.lost = lost;
        return r;
    }
    // Set before the download, so a result that fails later can carry the new commit too. Check
    // `ok` before recording it as indexed.
    r.commit = *commit;
    // An empty indexedCommit cannot equal a 40-digit hash, so it leads to a full fetch. On a match
    // `docs` stays empty with `ok` set: look at `unchanged` before taking that for a repository
    // without files.
    if (*commit == indexedCommit) {
        r.ok = true;
        r.unchanged = true;
        return r;
    }
    // GitHub hands the archive to its download host, which is asked without the token; what
    // comes is read only as an archive.
    // The archive may be large (up to kMaxArchive): half an hour for the whole of it.
    const auto res = get(api, "/repos/" + repo + "/tarball/" + *commit, 120, "application/vnd.github+json", true, 1800);
    if (!res.ok()) {
        fail(r, api, res);
        r.lost = lostRepository(res);
        return r;
    }
    std::vector<TarEntry> entries;
    std::string error;
    if (!readTarGz(res.body, entries, &error, kMaxArchive)) {
        // A sign-in page in place of the archive is GitHub's unreadable answer; an archive
        // too large to unpack is the engine's refusal.
        if (ServiceFailure::isWebPage(res.header("Content-Type"), res.body)) {
            r.failWith(unreadable(api, res, "a web page"));
            return r;
        }
        r.errorKind = "engine";
        r.error = error;
        return r;
    }
    long long done = 0;
    const long long total = (long long)entries.size();
    for (auto& e : entries) {
        // Asked between entries, not during the download. Documents gathered so far stay in the
        // result, which is returned without `ok` being set.
        if (stop && stop()) {
            r.errorKind = "engine";
            r.error = "stopped";
            return r;
        }
        // Counts archive entries, including those skipped below. With 250 entries the reports come
        // at 100, 200 and 250.
        if (progress && (++done % 100 == 0 || done == total))
            progress(done, total);
        // A file of exactly 524288 bytes is still taken; one byte more leaves it out.
        bool skip = !indexableName(e.path) || e.data.size() > 512 * 1024 || e.data.empty();
        size_t start = 0;
        // Tests each folder of the path in turn: for "src/lib/a.js" first "src", then "lib". The
        // file name has no "/" after it and ends the loop; indexableName has already judged it.
        while (!skip) {
            const size_t slash = e.path.find('/', start);
            if (slash == std::string::npos)
                break;
            if (skippedFolder(e.path.substr(start, slash - start)))
                skip = true;
            start = slash + 1;
        }
        // A zero byte marks the content as binary, which also leaves out UTF-16 text with ASCII
        // letters. The scan of the whole content comes last, so skipped files do not pay for it.
        if (skip || e.data.find('\0') != std::string::npos)
            continue;
        Doc d;
        d.source = "repo";
        d.kind = "code";
        d.path = e.path;
        const size_t slash = e.path.rfind('/');
        d.title = slash == std::string::npos ? e.path : e.path.substr(slash + 1);
        d.text = text::sanitize(e.data);
        d.form = formFor(e.path);
        // Pinned to the commit, not the branch, so the link keeps showing the text that was
        // indexed. It holds only while e.path is relative to the repository's root.
        d.githubUrl = "https://github.com/" + repo + "/blob/" + *commit + "/" + e.path;
        r.docs.push_back(std::move(d));
    }
    r.ok = true;
    return r;
}

// Reads at most 5 pages of 100, so the 500 most recently updated items, closed ones included.
// GitHub's issues list holds pull requests as well, which is why one request serves both. A
// failure on a later page fails the whole result, though items from earlier pages remain in
// `docs`.
FetchResult fetchItems(const ServiceAddress& api, const std::string& repo, const Progress& progress,
                       const StopFlag& stop)
{
    FetchResult r;
    constexpr int kPages = 5;
    for (int page = 1; page <= kPages; ++page) {
        if (stop && stop()) {
            r.errorKind = "engine";
            r.error = "stopped";
            return r;
        }
        const auto res = get(api, "/repos/" + repo + "/issues?state=all&sort=updated&direction=desc&per_page=100&page=" +
                                      std::to_string(page));
        if (!res.ok()) {
            fail(r, api, res);
            r.lost = lostRepository(res);
            return r;
        }
        const Json list = Json::parse(res.body, nullptr, false);
        if (!list.is_array()) {
            r.failWith(unreadable(api, res, "an answer that is not a list of issues"));
            return r;
        }
        // The list is sorted newest first, so the first item of page 1 holds the latest update.
        // latestItemUpdate asks with the same state and order, which keeps the two values
        // comparable.
        if (page == 1 && !list.empty())
            r.latest = json::str(list[0], "updated_at");
        for (const Json& item : list) {
            const long long number = json::num(item, "number");
            if (number <= 0)
                continue;
            // The key must be known to exist before it is read, because operator[] on a const Json
            // does not add a missing one. Plain issues lack it.
            const bool pull = item.contains("pull_request") && !item["pull_request"].is_null();
            Doc d;
            d.source = "github";
            d.kind = "github";
            d.path = std::string(pull ? "github/pull/" : "github/issues/") + std::to_string(number);
            d.title = "#" + std::to_string(number) + " " + text::sanitize(json::str(item, "title"));
            d.url = json::str(item, "html_url");
            std::string who;
            if (item.contains("user") && item["user"].is_object())
                who = json::str(item["user"], "login");
            d.byline = std::string(pull ? "PR" : "Issue") + " #" + std::to_string(number) + " · " +
                       json::str(item, "state") + (who.empty() ? "" : " · " + who);
            d.text = d.title + "\n\n" + text::sanitize(json::str(item, "body"));
            d.form = Doc::Form::Markdown;
            r.docs.push_back(std::move(d));
        }
        // Counts pages against the limit, not against what exists: 130 items report 1 of 5 and 2
        // of 5, and then the loop ends.
        if (progress)
            progress(page, kPages);
        // A page that is not full is the last. With exactly 100 items a second page is asked for
        // and comes back empty.
        if (list.size() < 100)
            break;
    }
    r.ok = true;
    return r;
}

// A cheap check for changes that reads one item. An empty string means the repository has no
// items, while nullopt means the question was not answered; callers must keep the two apart.
std::optional<std::string> latestItemUpdate(const ServiceAddress& api, const std::string& repo)
{
    const auto res = get(api, "/repos/" + repo + "/issues?state=all&sort=updated&direction=desc&per_page=1", 15);
    if (!res.ok())
        return std::nullopt;
    const Json list = Json::parse(res.body, nullptr, false);
    if (!list.is_array())
        return std::nullopt;
    if (list.empty())
        return std::string();
    return json::str(list[0], "updated_at");
}

// Returns an object with three lists: the repositories, the organisations that restrict access and
// those that want single sign-on. Failing to read a repository page gives nullopt, even after
// earlier pages were read. The later questions about organisations only add to the answer and
// cannot fail it.
std::optional<Json> repos(const ServiceAddress& api, ServiceFailure* failure)
{
    Json out = {{"repos", Json::array()}, {"needs_approval", Json::array()}, {"needs_sso", Json::array()}};
    // Several pages may name the same organisation; the set keeps one of each, so it is looked up
    // once.
    std::set<std::string> ssoOrgIds;
    for (int page = 1; page <= 3; ++page) {
        const auto res = get(api, "/user/repos?per_page=100&sort=pushed&page=" + std::to_string(page), 20);
        if (!res.ok()) {
            if (failure)
                *failure = ServiceFailure::of(res, api.base, "github");
            return std::nullopt;
        }
        // "partial-results; organizations=21955855,20582480": orgs that want single sign-on first.
        const std::string sso = res.header("X-GitHub-SSO");
        const size_t at = sso.find("organizations=");
        if (at != std::string::npos) {
            // 14 is the length of "organizations=". For "21955855,20582480" the first comma is at
            // 8, so the next piece starts at 9 and runs to the end at 17; `pos` then becomes 18
            // and the loop stops.
            std::string ids = sso.substr(at + 14);
            size_t pos = 0;
            while (pos < ids.size()) {
                size_t comma = ids.find(',', pos);
                if (comma == std::string::npos)
                    comma = ids.size();
                const std::string id = text::trim(ids.substr(pos, comma - pos));
                // Only digits are let through, since the id becomes part of a request path below.
                if (!id.empty() && id.find_first_not_of("0123456789") == std::string::npos)
                    ssoOrgIds.insert(id);
                pos = comma + 1;
            }
        }
        const Json list = Json::parse(res.body, nullptr, false);
        // A sign-in page in place of the list lists no repositories: it is no answer.
        if (!list.is_array()) {
            if (failure)
                *failure = unreadable(api, res, "an answer that is not a list of repositories");
            return std::nullopt;
        }
        for (const Json& item : list) {
            Json repo = {{"full_name", json::str(item, "full_name")},
                         {"private", json::flag(item, "private")},
                         {"default_branch", json::str(item, "default_branch", "main")}};
            std::string pushed = json::str(item, "pushed_at");
            // Drops fractions of a second: "2024-05-01T10:20:30.123Z" has its dot at index 19 and
            // becomes "2024-05-01T10:20:30Z". A time already in that form is 20 characters long
            // and stays as it is.
            if (pushed.size() > 20 && pushed[19] == '.')
                pushed = pushed.substr(0, 19) + "Z";
            if (!pushed.empty())
                repo["pushed_at"] = pushed;
            if (!repo["full_name"].get<std::string>().empty())
                out["repos"].push_back(repo);
        }
        if (list.size() < 100)
            break;
    }
    for (const auto& id : ssoOrgIds) {
        // The status is not tested: when the answer yields no login, the bare id is listed, so the
        // organisation still shows up.
        const auto res = get(api, "/organizations/" + id, 10);
        const Json org = Json::parse(res.body, nullptr, false);
        const std::string login = json::str(org, "login");
        out["needs_sso"].push_back(login.empty() ? id : login);
    }
    // Organisations whose administrators restrict third-party access answer 403 for their
    // repository list.
    const auto orgsRes = get(api, "/user/orgs?per_page=100", 15);
    if (orgsRes.ok()) {
        const Json orgs = Json::parse(orgsRes.body, nullptr, false);
        int asked = 0;
        if (orgs.is_array())
            for (const Json& org : orgs) {
                const std::string login = json::str(org, "login");
                // Organisations without a login are not counted, because the left side decides
                // first. The first ten others are asked, which bounds the extra requests.
                if (login.empty() || ++asked > 10)
                    continue;
                const auto res = get(api, "/orgs/" + login + "/repos?per_page=1", 10);
                // The status alone is not enough, as GitHub also answers 403 for spent rate
                // limits; the body must speak of a restriction too.
                if (res.status == 403 && res.body.find("restriction") != std::string::npos)
                    out["needs_approval"].push_back(login);
            }
    }
    return out;
}

std::optional<Json> branches(const ServiceAddress& api, const std::string& repo, ServiceFailure* failure)
{
    const auto info = get(api, "/repos/" + repo, 15);
    if (!info.ok()) {
        if (failure)
            *failure = ServiceFailure::of(info, api.base, "github");
        return std::nullopt;
    }
    const Json repoJson = Json::parse(info.body, nullptr, false);
    if (!repoJson.is_object()) {
        if (failure)
            *failure = unreadable(api, info, "an answer that is not a repository");
        return std::nullopt;
    }
    // The default branch comes from the repository's own record, not from the list. The list stops
    // at 3 pages of 100, so in a repository with more branches the default may be missing from
    // "branches".
    Json out = {{"branches", Json::array()}, {"default", json::str(repoJson, "default_branch", "main")}};
    for (int page = 1; page <= 3; ++page) {
        const auto res = get(api, "/repos/" + repo + "/branches?per_page=100&page=" + std::to_string(page), 15);
        if (!res.ok()) {
            if (failure)
                *failure = ServiceFailure::of(res, api.base, "github");
            // Names from earlier pages are dropped with this, so a caller does not mistake a
            // partial list for the full one.
            return std::nullopt;
        }
        const Json list = Json::parse(res.body, nullptr, false);
        if (!list.is_array()) {
            if (failure)
                *failure = unreadable(api, res, "an answer that is not a list of branches");
            return std::nullopt;
        }
        for (const Json& b : list) {
            const std::string name = json::str(b, "name");
            if (!name.empty())
                out["branches"].push_back(name);
        }
        if (list.size() < 100)
            break;
    }
    return out;
}

} // namespace velmo::engine::github
