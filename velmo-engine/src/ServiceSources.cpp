#include "Http.h"
#include "RegularFile.h"
#include "Sources.h"
#include "Text.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <thread>

namespace velmo::engine {

namespace {

// One call with a single wait-and-retry when the service asks us to slow down.
http::Response call(http::Request r)
{
    auto res = http::send(r);
    if (res.status == 429) {
        int wait = std::atoi(res.header("Retry-After").c_str());
        wait = std::clamp(wait, 1, 5);
        // Within the budget of the app's request only: past it, the app would name the
        // engine for the service's slowness.
        if (const auto left = http::budgetLeft(); left && *left <= std::chrono::seconds(wait))
            return res;
        std::this_thread::sleep_for(std::chrono::seconds(wait));
        res = http::send(r);
    }
    return res;
}

// A request of `service` at `api` that brought no answer, named for who failed.
void fail(FetchResult& r, const http::Response& res, const ServiceAddress& api, const std::string& service)
{
    r.failWith(ServiceFailure::of(res, api.base, service));
    r.refused = ServiceFailure::refusedToken(res, service);
}

// Whether a failed request for one item of `service` (a page's blocks, a file's text) fails
// the whole source, which then keeps what it held: anything but the service's own word that
// the item may not be read (a page or other content in its place, another party's JSON, a
// refused token, a busy or failing service). Skipping the item would drop its passages.
bool failsTheSource(const http::Response& res, const std::string& service)
{
    return !ServiceFailure::ownErrorObject(res, service) || res.status == 401 || res.status == 429 ||
           res.status >= 500;
}

// A 2xx of `service` at `api` that is not the answer asked for (`otherwise` says what it
// lacks, when it is JSON that says nothing of itself): the service's unreadable answer, or
// a web page in its place, never a failure of the engine's own.
ServiceFailure unreadable(const http::Response& res, const ServiceAddress& api, const std::string& service,
                          const std::string& otherwise)
{
    return ServiceFailure::unreadable(res, api.base, service, ServiceFailure::whatWasRead(res.body, otherwise));
}

bool stopped(const StopFlag& stop, FetchResult& r)
{
    if (stop && stop()) {
        r.ok = false;
        r.errorKind = "engine";
        r.error = "stopped";
        return true;
    }
    return false;
}

// ISO date-times of the services compare by their first 19 characters.
bool later(const std::string& a, const std::string& b) { return a.substr(0, 19) > b.substr(0, 19); }

std::string richText(const Json& arr)
{
    std::string out;
    if (!arr.is_array())
        return out;
    for (const Json& t : arr)
        out += json::str(t, "plain_text");
    return out;
}

} // namespace

// --- Notion ---

namespace notion {

namespace {

http::Request request(const ServiceAddress& api, const std::string& method, const std::string& path,
                      const std::string& body = {})
{
    http::Request r;
    r.method = method;
    r.url = api.base + path;
    r.body = body;
    r.contentType = "application/json";
    r.timeoutSeconds = 20;
    r.headers = {{"Authorization", "Bearer " + api.token}, {"Notion-Version", "2022-06-28"}};
    return r;
}

std::string pageTitle(const Json& page)
{
    if (page.contains("properties") && page["properties"].is_object())
        for (const auto& [name, prop] : page["properties"].items())
            if (json::str(prop, "type") == "title" && prop.contains("title"))
                return richText(prop["title"]);
    return {};
}

std::string blockLine(const Json& block)
{
    const std::string type = json::str(block, "type");
    if (!block.contains(type) || !block[type].is_object())
        return {};
    const Json& body = block[type];
    const std::string t = body.contains("rich_text") ? richText(body["rich_text"]) : std::string();
    if (type == "heading_1")
        return "# " + t;
    if (type == "heading_2")
        return "## " + t;
    if (type == "heading_3")
        return "### " + t;
    if (type == "bulleted_list_item")
        return "- " + t;
    if (type == "numbered_list_item")
        return "1. " + t;
    if (type == "to_do")
        return std::string(json::flag(body, "checked") ? "- [x] " : "- [ ] ") + t;
    if (type == "code")
        return "```\n" + t + "\n```";
    if (type == "child_page")
        return "## " + json::str(body, "title");
    return t;
}

} // namespace

FetchResult fetch(const ServiceAddress& api, const Progress& progress, const StopFlag& stop)
{
    FetchResult r;
    std::vector<Json> pages;
    std::string cursor;
    for (int round = 0; round < 10 && pages.size() < 500; ++round) {
        if (stopped(stop, r))
            return r;
        Json body = {{"filter", {{"property", "object"}, {"value", "page"}}}, {"page_size", 100}};
        if (!cursor.empty())
            body["start_cursor"] = cursor;
        const auto res = call(request(api, "POST", "/v1/search", body.dump()));
        if (!res.ok()) {
            fail(r, res, api, "notion");
            return r;
        }
        const Json j = Json::parse(res.body, nullptr, false);
        if (!j.is_object() || !j.contains("results") || !j["results"].is_array()) {
            r.failWith(unreadable(res, api, "notion", "a search answer without its results"));
            return r;
        }
        for (const Json& p : j["results"])
            if (json::str(p, "object") == "page" && !json::flag(p, "archived"))
                pages.push_back(p);
        if (!json::flag(j, "has_more"))
            break;
        cursor = json::str(j, "next_cursor");
        if (cursor.empty())
            break;
    }
    long long done = 0;
    for (const Json& p : pages) {
        if (stopped(stop, r))
            return r;
        const std::string id = json::str(p, "id");
        if (id.empty())
            continue;
        Doc d;
        d.source = "notion";
        d.kind = "notion";
        d.path = "notion/" + id;
        d.title = text::sanitize(pageTitle(p));
        if (d.title.empty())
            d.title = "제목 없음";
        d.url = json::str(p, "url");
        d.byline = "Notion";
        d.form = Doc::Form::Markdown;
        std::string body = d.title + "\n";
        std::string blockCursor;
        for (int round = 0; round < 5; ++round) {
            std::string path = "/v1/blocks/" + http::encodeQuery(id) + "/children?page_size=100";
            if (!blockCursor.empty())
                path += "&start_cursor=" + http::encodeQuery(blockCursor);
            const auto res = call(request(api, "GET", path));
            if (!res.ok()) {
                if (failsTheSource(res, "notion")) {
                    fail(r, res, api, "notion");
                    return r;
                }
                break; // a page we may not read: keep its title
            }
            const Json j = Json::parse(res.body, nullptr, false);
            if (!j.is_object() || !j.contains("results") || !j["results"].is_array()) {
                // Not the blocks asked for (a web page in their place): the source fails and
                // keeps what it held, instead of the page becoming a title without its text.
                r.failWith(unreadable(res, api, "notion", "an answer without its blocks"));
                return r;
            }
            for (const Json& b : j["results"]) {
                const std::string line = blockLine(b);
                if (!line.empty())
                    body += text::sanitize(line) + "\n";
            }
            if (!json::flag(j, "has_more"))
                break;
            blockCursor = json::str(j, "next_cursor");
            if (blockCursor.empty())
                break;
        }
        d.text = body;
        r.docs.push_back(std::move(d));
        if (progress)
            progress(++done, (long long)pages.size());
    }
    r.ok = true;
    return r;
}

std::optional<bool> changedSince(const ServiceAddress& api, const std::string& isoTime)
{
    Json body = {{"sort", {{"direction", "descending"}, {"timestamp", "last_edited_time"}}}, {"page_size", 1}};
    const auto res = call(request(api, "POST", "/v1/search", body.dump()));
    if (!res.ok())
        return std::nullopt;
    const Json j = Json::parse(res.body, nullptr, false);
    if (!j.contains("results") || !j["results"].is_array())
        return std::nullopt;
    if (j["results"].empty())
        return false;
    return later(json::str(j["results"][0], "last_edited_time"), isoTime);
}

} // namespace notion

// --- Linear ---

namespace linear {

namespace {

struct GraphResult {
    http::Response res;
    Json data;
    std::string errorCode;
};

GraphResult graph(const ServiceAddress& api, const std::string& query, const Json& variables = Json::object())
{
    http::Request r;
    r.method = "POST";
    r.url = api.base + "/graphql";
    r.contentType = "application/json";
    r.timeoutSeconds = 25;
    r.body = Json{{"query", query}, {"variables", variables}}.dump();
    r.headers = {{"Authorization", "Bearer " + api.token}};
    GraphResult g;
    g.res = call(r);
    const Json j = Json::parse(g.res.body, nullptr, false);
    if (j.is_object() && j.contains("errors") && j["errors"].is_array() && !j["errors"].empty()) {
        const Json& e = j["errors"][0];
        if (e.contains("extensions") && e["extensions"].is_object())
            g.errorCode = json::str(e["extensions"], "code");
        if (g.errorCode.empty())
            g.errorCode = "ERROR";
    }
    if (j.is_object() && j.contains("data") && j["data"].is_object())
        g.data = j["data"];
    return g;
}

// The "nodes" list of `field` in a GraphQL answer's data: none when the answer does not hold
// it as a list, which is no list at all, never an empty one.
const Json* listIn(const Json& data, const char* field)
{
    if (!data.is_object() || !data.contains(field) || !data[field].is_object())
        return nullptr;
    const Json& connection = data[field];
    if (!connection.contains("nodes") || !connection["nodes"].is_array())
        return nullptr;
    return &connection["nodes"];
}

bool failed(FetchResult& r, const GraphResult& g, const ServiceAddress& api, const char* what)
{
    if (g.res.ok() && g.errorCode.empty() && g.data.is_object())
        return false;
    r.ok = false;
    r.error = std::string(what) + " failed" + (g.errorCode.empty() ? "" : " (" + g.errorCode + ")");
    if (!g.res.ok() && g.errorCode.empty() && !ServiceFailure::ownErrorObject(g.res, "linear")) {
        // No answer of Linear's at that status (a block page, another content): named as
        // what it is, and no word on the token.
        fail(r, g.res, api, "linear");
    } else if (g.res.status == 401 || g.errorCode == "AUTHENTICATION_ERROR") {
        r.refused = true;
        r.errorKind = "key";
    } else if (g.res.status == 403 || g.errorCode == "FORBIDDEN") {
        r.errorKind = "key"; // the workspace's administrator has to allow the connection
    } else if (!g.res.ok()) {
        fail(r, g.res, api, "linear");
    } else if (g.errorCode == "RATELIMITED") {
        r.errorKind = "busy";
    } else if (!g.errorCode.empty()) {
        // Linear's own answer, an error of another code: the service's refusal, named with
        // its host and the code.
        const auto url = http::parseUrl(api.base);
        r.failWith({"service", url ? url->host : std::string("?"), g.errorCode, r.error});
    } else {
        // A 2xx that is no GraphQL answer with its data: a sign-in page in its place, or
        // what cannot be read.
        r.failWith(unreadable(g.res, api, "linear", "an answer without its data"));
    }
    return true;
}

} // namespace

FetchResult fetch(const ServiceAddress& api, const std::vector<std::string>& mutedTeams, const Progress& progress,
                  const StopFlag& stop)
{
    FetchResult r;
    const std::set<std::string> muted(mutedTeams.begin(), mutedTeams.end());
    const char* query = R"(query($after: String) { issues(first: 100, after: $after, orderBy: updatedAt) {
      nodes { id identifier title description url updatedAt state { name } team { id name } assignee { name } }
      pageInfo { hasNextPage endCursor } } })";
    std::set<std::string> teams;
    Json after = nullptr;
    constexpr int kPages = 10;
    for (int page = 0; page < kPages; ++page) {
        if (stopped(stop, r))
            return r;
        const auto g = graph(api, query, {{"after", after}});
        if (failed(r, g, api, "linear issues"))
            return r;
        const Json* nodesAt = listIn(g.data, "issues");
        if (!nodesAt) {
            r.failWith(unreadable(g.res, api, "linear", "an answer without its issues"));
            return r;
        }
        const Json issues = g.data["issues"];
        const Json nodes = *nodesAt;
        for (const Json& n : nodes) {
            const Json team = n.value("team", Json::object());
            const std::string teamId = json::str(team, "id");
            if (muted.count(teamId))
                continue;
            teams.insert(teamId);
            const std::string ident = json::str(n, "identifier");
            Doc d;
            d.source = "linear";
            d.kind = "linear";
            d.path = "linear/" + (ident.empty() ? json::str(n, "id") : ident);
            d.title = text::sanitize(ident + " " + json::str(n, "title"));
            d.url = json::str(n, "url");
            const std::string state = n.contains("state") ? json::str(n["state"], "name") : std::string();
            d.byline = ident + " · " + json::str(team, "name") + (state.empty() ? "" : " · " + state);
            if (n.contains("assignee") && n["assignee"].is_object())
                d.byline += " · " + json::str(n["assignee"], "name");
            d.group = teamId;
            d.text = d.title + "\n\n" + text::sanitize(json::str(n, "description"));
            d.form = Doc::Form::Markdown;
            r.docs.push_back(std::move(d));
        }
        if (progress)
            progress(page + 1, kPages);
        const Json info = issues.value("pageInfo", Json::object());
        if (!json::flag(info, "hasNextPage"))
            break;
        after = json::str(info, "endCursor");
    }
    r.groups = (long long)teams.size();
    r.ok = true;
    return r;
}

std::optional<Json> teams(const ServiceAddress& api, ServiceFailure* failure)
{
    const auto g = graph(api, "query { teams(first: 250) { nodes { id name } } }");
    FetchResult r;
    if (failed(r, g, api, "linear teams")) {
        if (failure)
            *failure = {r.errorKind, r.errorHost, r.errorDetail, r.error};
        return std::nullopt;
    }
    const Json* nodes = listIn(g.data, "teams");
    if (!nodes) {
        if (failure)
            *failure = unreadable(g.res, api, "linear", "an answer without its teams");
        return std::nullopt;
    }
    Json out = Json::array();
    for (const Json& n : *nodes)
        out.push_back({{"id", json::str(n, "id")}, {"name", json::str(n, "name")}});
    return out;
}

std::optional<bool> changedSince(const ServiceAddress& api, const std::string& isoTime)
{
    const auto g = graph(api, "query($t: DateTimeOrDuration) { issues(first: 1, filter: { updatedAt: { gt: $t } }) { nodes { id } } }",
                         {{"t", isoTime}});
    FetchResult r;
    if (failed(r, g, api, "linear check"))
        return std::nullopt;
    const Json* nodes = listIn(g.data, "issues");
    if (!nodes)
        return std::nullopt;
    return !nodes->empty();
}

} // namespace linear

// --- Google Drive ---

namespace gdrive {

namespace {

http::Request request(const ServiceAddress& api, const std::string& path, int timeout = 25)
{
    http::Request r;
    r.url = api.base + path;
    r.timeoutSeconds = timeout;
    r.headers = {{"Authorization", "Bearer " + api.token}};
    return r;
}

const char* kTypes = "(mimeType='application/vnd.google-apps.document' or "
                     "mimeType='application/vnd.google-apps.spreadsheet' or "
                     "mimeType='application/vnd.google-apps.presentation' or mimeType='text/plain' or "
                     "mimeType='text/markdown')";

} // namespace

FetchResult fetch(const ServiceAddress& api, const std::vector<std::string>& mutedDrives, const Progress& progress,
                  const StopFlag& stop)
{
    FetchResult r;
    const std::set<std::string> muted(mutedDrives.begin(), mutedDrives.end());
    std::vector<Json> files;
    std::string pageToken;
    const std::string q = std::string("trashed=false and ") + kTypes;
    for (int round = 0; round < 5 && files.size() < 300; ++round) {
        if (stopped(stop, r))
            return r;
        std::string path = "/drive/v3/files?q=" + http::encodeQuery(q) +
                           "&fields=" + http::encodeQuery("nextPageToken,files(id,name,mimeType,modifiedTime,webViewLink,driveId,size)") +
                           "&pageSize=100&supportsAllDrives=true&includeItemsFromAllDrives=true&corpora=allDrives" +
                           "&orderBy=" + http::encodeQuery("modifiedTime desc");
        if (!pageToken.empty())
            path += "&pageToken=" + http::encodeQuery(pageToken);
        const auto res = call(request(api, path));
        if (!res.ok()) {
            fail(r, res, api, "google drive");
            return r;
        }
        const Json j = Json::parse(res.body, nullptr, false);
        if (!j.is_object() || !j.contains("files") || !j["files"].is_array()) {
            r.failWith(unreadable(res, api, "google drive", "a list without its files"));
            return r;
        }
        for (const Json& f : j["files"]) {
            if (muted.count(json::str(f, "driveId")))
                continue;
            files.push_back(f);
        }
        pageToken = json::str(j, "nextPageToken");
        if (pageToken.empty())
            break;
    }
    std::set<std::string> drives;
    long long done = 0;
    for (const Json& f : files) {
        if (stopped(stop, r))
            return r;
        const std::string id = json::str(f, "id");
        const std::string mime = json::str(f, "mimeType");
        std::string path;
        std::string byline;
        if (mime == "application/vnd.google-apps.document") {
            path = "/drive/v3/files/" + http::encodeQuery(id) + "/export?mimeType=text%2Fplain";
            byline = "Google Docs";
        } else if (mime == "application/vnd.google-apps.spreadsheet") {
            path = "/drive/v3/files/" + http::encodeQuery(id) + "/export?mimeType=text%2Fcsv";
            byline = "Google Sheets";
        } else if (mime == "application/vnd.google-apps.presentation") {
            path = "/drive/v3/files/" + http::encodeQuery(id) + "/export?mimeType=text%2Fplain";
            byline = "Google Slides";
        } else {
            if (std::atoll(json::str(f, "size", "0").c_str()) > 512 * 1024)
                continue;
            path = "/drive/v3/files/" + http::encodeQuery(id) + "?alt=media&supportsAllDrives=true";
            byline = "Google Drive";
        }
        const auto res = call(request(api, path, 40));
        // A redirect not followed (the document's text offered by another host, where the
        // key does not go) or a page in the text's place is no text: the source fails and
        // keeps what it held.
        if (!res.ok() && failsTheSource(res, "google drive")) {
            fail(r, res, api, "google drive");
            return r;
        }
        if (progress)
            progress(++done, (long long)files.size());
        if (res.ok() && ServiceFailure::isWebPage(res.header("Content-Type"), res.body)) {
            // A sign-in page in place of the document's text: the source fails and keeps what
            // it held, instead of the page becoming the document.
            r.failWith(ServiceFailure::unreadable(res, api.base, "google drive", "a web page"));
            return r;
        }
        if (!res.ok() || res.body.find('\0') != std::string::npos)
            continue;
        Doc d;
        d.source = "gdrive";
        d.kind = "gdrive";
        d.path = "gdrive/" + id;
        d.title = text::sanitize(json::str(f, "name"));
        d.url = json::str(f, "webViewLink");
        d.byline = byline;
        d.group = json::str(f, "driveId", "my-drive");
        drives.insert(d.group);
        d.text = text::sanitize(res.body.size() > 512 * 1024 ? res.body.substr(0, 512 * 1024) : res.body);
        d.form = mime == "text/markdown" ? Doc::Form::Markdown : Doc::Form::Prose;
        r.docs.push_back(std::move(d));
    }
    r.groups = (long long)drives.size();
    r.ok = true;
    return r;
}

std::optional<Json> drives(const ServiceAddress& api, ServiceFailure* failure)
{
    Json out = Json::array();
    std::string pageToken;
    for (int round = 0; round < 5; ++round) {
        std::string path = "/drive/v3/drives?pageSize=100";
        if (!pageToken.empty())
            path += "&pageToken=" + http::encodeQuery(pageToken);
        const auto res = call(request(api, path, 10));
        if (!res.ok()) {
            if (failure)
                *failure = ServiceFailure::of(res, api.base, "google drive");
            return std::nullopt;
        }
        const Json j = Json::parse(res.body, nullptr, false);
        // Only a list of drives is one: a web page, an error, or an object without its
        // "drives" in its place lists no drives at all.
        if (!j.is_object() || j.contains("error") || !j.contains("drives") || !j["drives"].is_array()) {
            if (failure)
                *failure = unreadable(res, api, "google drive", "a list without its drives");
            return std::nullopt;
        }
        for (const Json& d : j["drives"])
            out.push_back({{"id", json::str(d, "id")}, {"name", json::str(d, "name")}});
        pageToken = json::str(j, "nextPageToken");
        if (pageToken.empty())
            break;
    }
    return out;
}

std::optional<bool> changedSince(const ServiceAddress& api, const std::string& isoTime)
{
    const std::string q = "trashed=false and modifiedTime > '" + isoTime.substr(0, 19) + "' and " + kTypes;
    const auto res = call(request(api, "/drive/v3/files?pageSize=1&supportsAllDrives=true&includeItemsFromAllDrives=true&corpora=allDrives&q=" +
                                           http::encodeQuery(q),
                                  15));
    if (!res.ok())
        return std::nullopt;
    const Json j = Json::parse(res.body, nullptr, false);
    if (!j.contains("files") || !j["files"].is_array())
        return std::nullopt;
    return !j["files"].empty();
}

} // namespace gdrive

// --- Slack ---

namespace slack {

namespace {

http::Response slackGet(const ServiceAddress& api, const std::string& method, const std::string& query)
{
    http::Request r;
    r.url = api.base + "/" + method + (query.empty() ? "" : "?" + query);
    r.timeoutSeconds = 20;
    r.headers = {{"Authorization", "Bearer " + api.token}};
    return call(r);
}

// Slack answers 200 with {"ok": false, "error": <code>}: that is Slack's own answer, named for
// Slack with its host and its code, never as the engine's failure: a token it no longer takes
// (the sign-in is over), a token without the rights asked for, a rate limit or Slack's own
// trouble, or else a status of Slack's of no named kind.
bool slackFailed(FetchResult& r, const ServiceAddress& api, const http::Response& res, const Json& j, const char* what)
{
    if (res.ok() && json::flag(j, "ok"))
        return false;
    r.ok = false;
    if (!res.ok()) {
        fail(r, res, api, "slack");
        return true;
    }
    if (!j.is_object() || !j.contains("ok")) {
        // No answer of Slack's at all: a sign-in page in its place, or what cannot be read.
        r.failWith(unreadable(res, api, "slack", "an answer without its \"ok\""));
        return true;
    }
    const std::string err = text::clip(text::trim(text::sanitize(json::str(j, "error"))), 100);
    static const std::set<std::string> signedOut = {"invalid_auth", "not_authed", "token_revoked", "token_expired",
                                                    "account_inactive"};
    static const std::set<std::string> noRights = {"missing_scope", "no_permission", "not_allowed_token_type",
                                                   "ekm_access_denied", "access_denied"};
    static const std::set<std::string> holding = {"ratelimited", "fatal_error", "internal_error",
                                                  "service_unavailable", "request_timeout"};
    if (signedOut.count(err))
        r.errorKind = "key", r.refused = true;
    else if (noRights.count(err))
        r.errorKind = "key";
    else if (holding.count(err))
        r.errorKind = "busy";
    else
        r.errorKind = "service";
    const auto host = http::parseUrl(api.base);
    r.errorHost = host ? host->host : std::string();
    r.errorDetail = err.empty() ? std::string("ok: false") : err;
    r.error = std::string(what) + " failed: slack " + r.errorHost + " answered " + r.errorDetail;
    return true;
}

// Slack's codes for one channel the bot may not read: that channel is left out, the rest
// of the workspace is read.
bool channelUnreadable(const FetchResult& r)
{
    return r.errorKind == "service" &&
           (r.errorDetail == "channel_not_found" || r.errorDetail == "not_in_channel" || r.errorDetail == "is_archived");
}

std::string dayOf(double ts, std::string* clock)
{
    const std::time_t t = std::time_t(ts);
    std::tm tm{};
    localtime_r(&t, &tm);
    char day[16], hm[8];
    std::strftime(day, sizeof day, "%Y-%m-%d", &tm);
    std::strftime(hm, sizeof hm, "%H:%M", &tm);
    if (clock)
        *clock = hm;
    return day;
}

} // namespace

std::optional<std::string> readToken(const std::string& configFile)
{
    // The app reads the same file under the same limit.
    const std::optional<std::string> data = regularFile::read(configFile, 4 * 1024 * 1024);
    if (!data)
        return std::nullopt;
    const Json j = Json::parse(*data, nullptr, false);
    const std::string token = text::trim(json::str(j, "bot_token"));
    if (token.empty())
        return std::nullopt;
    for (unsigned char c : token)
        if (c < 33 || c > 126)
            return std::nullopt;
    return token;
}

FetchResult fetch(const ServiceAddress& api, const Progress& progress, const StopFlag& stop)
{
    FetchResult r;
    auto authRes = slackGet(api, "auth.test", "");
    Json auth = Json::parse(authRes.body, nullptr, false);
    if (slackFailed(r, api, authRes, auth, "slack auth"))
        return r;
    std::string teamUrl = json::str(auth, "url");
    if (!teamUrl.empty() && teamUrl.back() != '/')
        teamUrl.push_back('/');

    std::vector<Json> channels;
    std::string cursor;
    for (int round = 0; round < 3; ++round) {
        std::string q = "types=public_channel%2Cprivate_channel&exclude_archived=true&limit=200";
        if (!cursor.empty())
            q += "&cursor=" + http::encodeQuery(cursor);
        auto res = slackGet(api, "conversations.list", q);
        Json j = Json::parse(res.body, nullptr, false);
        if (slackFailed(r, api, res, j, "slack channels"))
            return r;
        if (!j.contains("channels") || !j["channels"].is_array()) {
            r.ok = false;
            r.failWith(unreadable(res, api, "slack", "an answer without its channels"));
            return r;
        }
        for (const Json& c : j["channels"])
            if (json::flag(c, "is_member") && channels.size() < 30)
                channels.push_back(c);
        cursor = j.contains("response_metadata") ? json::str(j["response_metadata"], "next_cursor") : std::string();
        if (cursor.empty())
            break;
    }
    const double oldest = double(std::time(nullptr)) - 90.0 * 86400.0;
    long long done = 0;
    for (const Json& c : channels) {
        if (stopped(stop, r))
            return r;
        const std::string id = json::str(c, "id");
        const std::string name = json::str(c, "name", id);
        std::map<std::string, std::vector<std::pair<double, std::string>>> days; // day -> (ts, line)
        std::map<std::string, std::string> firstTs;
        std::string hcursor;
        for (int round = 0; round < 5; ++round) {
            std::string q = "channel=" + http::encodeQuery(id) + "&limit=200&oldest=" + std::to_string(static_cast<long long>(oldest));
            if (!hcursor.empty())
                q += "&cursor=" + http::encodeQuery(hcursor);
            auto res = slackGet(api, "conversations.history", q);
            Json j = Json::parse(res.body, nullptr, false);
            if (slackFailed(r, api, res, j, "slack history")) {
                // Any other failure fails the whole fetch: a channel left unread would lose
                // what was kept of it, and an empty channel is no answer.
                if (!channelUnreadable(r))
                    return r;
                r.errorKind.clear();
                r.errorHost.clear();
                r.errorDetail.clear();
                r.error.clear();
                break; // a channel we may not read
            }
            if (!j.contains("messages") || !j["messages"].is_array()) {
                r.ok = false;
                r.failWith(unreadable(res, api, "slack", "an answer without its messages"));
                return r;
            }
            for (const Json& m : j["messages"]) {
                const std::string tsText = json::str(m, "ts");
                const std::string msg = text::sanitize(json::str(m, "text"));
                if (tsText.empty() || msg.empty() || !json::str(m, "subtype").empty())
                    continue;
                std::string clock;
                const double ts = std::atof(tsText.c_str());
                const std::string day = dayOf(ts, &clock);
                days[day].push_back({ts, clock + " " + json::str(m, "user", "?") + ": " + msg});
                if (!firstTs.count(day) || std::atof(firstTs[day].c_str()) > ts)
                    firstTs[day] = tsText;
            }
            hcursor = j.contains("response_metadata") ? json::str(j["response_metadata"], "next_cursor") : std::string();
            if (hcursor.empty() || !json::flag(j, "has_more"))
                break;
        }
        for (auto& [day, msgs] : days) {
            std::sort(msgs.begin(), msgs.end());
            Doc d;
            d.source = "slack";
            d.kind = "slack";
            d.path = "slack/" + name + "/" + day;
            d.title = "#" + name + " · " + day;
            d.byline = "#" + name;
            d.group = id;
            std::string ts = firstTs[day];
            ts.erase(std::remove(ts.begin(), ts.end(), '.'), ts.end());
            if (!teamUrl.empty())
                d.url = teamUrl + "archives/" + id + "/p" + ts;
            for (const auto& [t, line] : msgs)
                d.text += line + "\n";
            d.form = Doc::Form::Prose;
            r.docs.push_back(std::move(d));
        }
        if (progress)
            progress(++done, (long long)channels.size());
    }
    r.groups = (long long)channels.size();
    r.ok = true;
    return r;
}

} // namespace slack

} // namespace velmo::engine
