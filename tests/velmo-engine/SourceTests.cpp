// Connected sources, faked by loopback servers: GitHub (code, pull requests, issues,
// repository and branch lists), Notion, Linear, Google Drive and Slack; refusals,
// failures that keep earlier data, muting and disconnecting.
#include "SilentHost.h"
#include "TestKit.h"

#include <filesystem>

using kit::Json;

namespace {

const std::string kCommit = "abcdef0123456789abcdef0123456789abcdef01";

struct FakeGitHub {
    kit::FakeService s;
    std::atomic<bool> lost{false};
    std::atomic<bool> limited{false}; // the rate limit is spent: every call answers 403
    // What stands between the engine and GitHub: when a status is set, every call gets
    // `instead` with it (a sign-in page, a block page, an error object), not GitHub's answer.
    std::mutex insteadMutex;
    int insteadStatus = 0;
    std::string instead, insteadType;
    void answerInstead(int status, const std::string& body, const std::string& type)
    {
        std::lock_guard lock(insteadMutex);
        insteadStatus = status;
        instead = body;
        insteadType = type;
    }
    FakeGitHub()
    {
        auto& srv = s.server();
        srv.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(insteadMutex);
                if (insteadStatus != 0) {
                    s.record(req);
                    res.status = insteadStatus;
                    res.set_content(instead, insteadType);
                    return httplib::Server::HandlerResponse::Handled;
                }
            }
            if (!limited)
                return httplib::Server::HandlerResponse::Unhandled;
            s.record(req);
            res.status = 403;
            res.set_header("X-RateLimit-Remaining", "0");
            res.set_header("X-RateLimit-Reset", "1700000000");
            res.set_content(R"({"message": "API rate limit exceeded"})", "application/json");
            return httplib::Server::HandlerResponse::Handled;
        });
        srv.Get("/user", [this](const httplib::Request& req, httplib::Response& res) {
            s.record(req);
            if (req.get_header_value("Authorization") != "Bearer gh-token") {
                res.status = 401;
                res.set_content(R"({"message": "Bad credentials", "documentation_url": "https://docs.github.com/rest"})",
                                "application/json");
                return;
            }
            res.set_content(R"({"login": "mina"})", "application/json");
        });
        srv.Get(R"(/repos/acme/handbook/commits/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            s.record(req);
            if (lost) {
                res.status = 404;
                res.set_content(R"({"message": "Not Found", "documentation_url": "https://docs.github.com/rest"})",
                                "application/json");
                return;
            }
            res.set_content(kCommit, "application/vnd.github.sha");
        });
        srv.Get(R"(/repos/acme/handbook/tarball/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            s.record(req);
            res.set_content(kit::tarGz({{"README.md", "# Handbook\n\nOn-call rotation changes every Monday at 10:00.\n"},
                                        {"src/retry.go", "package retry\n\n// Backoff doubles the wait up to 30 seconds.\nfunc Backoff(n int) int { return n * 2 }\n"},
                                        {"vendor/x/skip.go", "package x // on-call rotation"}},
                                       "acme-handbook-abcdef0"),
                            "application/x-gzip");
        });
        srv.Get("/repos/acme/handbook/issues", [this](const httplib::Request& req, httplib::Response& res) {
            s.record(req);
            if (lost) {
                res.status = 404;
                res.set_content(R"({"message": "Not Found", "documentation_url": "https://docs.github.com/rest"})",
                                "application/json");
                return;
            }
            res.set_content(Json::array({{{"number", 42}, {"title", "Flaky login test"}, {"body", "The login test times out on CI runners."},
                                          {"html_url", "https://github.com/acme/handbook/pull/42"}, {"state", "open"},
                                          {"user", {{"login", "jun"}}}, {"pull_request", {{"url", "x"}}},
                                          {"updated_at", "2024-05-01T10:00:00Z"}},
                                         {{"number", 7}, {"title", "Docs: VPN setup"}, {"body", "Describe the VPN profile."},
                                          {"html_url", "https://github.com/acme/handbook/issues/7"}, {"state", "closed"},
                                          {"updated_at", "2024-04-01T10:00:00Z"}}})
                                .dump(),
                            "application/json");
        });
        srv.Get("/user/repos", [this](const httplib::Request& req, httplib::Response& res) {
            s.record(req);
            res.set_header("X-GitHub-SSO", "partial-results; organizations=123");
            res.set_content(Json::array({{{"full_name", "acme/handbook"}, {"private", true}, {"default_branch", "main"},
                                          {"pushed_at", "2024-05-02T08:00:00Z"}}})
                                .dump(),
                            "application/json");
        });
        srv.Get("/organizations/123", [this](const httplib::Request& req, httplib::Response& res) {
            s.record(req);
            res.set_content(R"({"login": "acme-sso"})", "application/json");
        });
        srv.Get("/user/orgs", [this](const httplib::Request& req, httplib::Response& res) {
            s.record(req);
            res.set_content(R"([{"login": "strict-org"}])", "application/json");
        });
        srv.Get("/orgs/strict-org/repos", [this](const httplib::Request& req, httplib::Response& res) {
            s.record(req);
            res.status = 403;
            res.set_content(R"({"message": "Although you appear to have the correct authorization credentials, the organization has enabled OAuth App access restrictions"})",
                            "application/json");
        });
        srv.Get("/repos/acme/handbook", [this](const httplib::Request& req, httplib::Response& res) {
            s.record(req);
            res.set_content(R"({"default_branch": "main"})", "application/json");
        });
        srv.Get("/repos/acme/handbook/branches", [this](const httplib::Request& req, httplib::Response& res) {
            s.record(req);
            res.set_content(R"([{"name": "main"}, {"name": "release/2.0"}])", "application/json");
        });
        s.start();
    }
};

// An engine that reaches the fake GitHub with a token.
struct GitHubEngine {
    FakeGitHub gh;
    kit::Engine e{[this] {
        kit::Engine::Setup s;
        s.env["VELMO_GITHUB_API_URL"] = gh.s.url();
        return s;
    }()};
    // Connects with the token and builds acme/handbook's main branch (two files).
    void buildHandbook()
    {
        CHECK_EQ(e.post("/github/credentials", {{"mode", "token"}, {"token", "gh-token"}}).json["connected"], Json(true));
        CHECK_EQ(e.post("/index/rebuild", {{"fresh", false}, {"repo", "acme/handbook"}, {"branch", "main"}}).json["started"],
                 Json(true));
        CHECK_EQ(e.waitForRefresh()["files"], Json(2));
    }
};

Json ask(kit::Engine& e, const std::string& q)
{
    return e.post("/ask", {{"text", q}, {"context", Json::array()}, {"sample", false}}).json;
}

} // namespace

ENGINE_TEST(Sources, gitHubRepositoryWithPullRequestsAndIssues)
{
    FakeGitHub gh;
    kit::Engine::Setup s;
    s.env["VELMO_GITHUB_API_URL"] = gh.s.url();
    kit::Engine e(s);
    CHECK_EQ(e.post("/github/credentials", {{"mode", "token"}, {"token", "wrong"}}).json["connected"], Json(false));
    CHECK_EQ(e.post("/github/credentials", {{"mode", "token"}, {"token", "gh-token"}}).json["connected"], Json(true));
    CHECK_EQ(e.get("/index").json["github_login"], Json("mina"));

    const auto repos = e.get("/github/repos");
    REQUIRE_EQ(repos.status, 200);
    CHECK_EQ(repos.json["repos"][0], Json({{"full_name", "acme/handbook"}, {"private", true}, {"default_branch", "main"},
                                          {"pushed_at", "2024-05-02T08:00:00Z"}}));
    CHECK_EQ(repos.json["needs_sso"], Json::array({"acme-sso"}));
    CHECK_EQ(repos.json["needs_approval"], Json::array({"strict-org"}));
    const auto branches = e.get("/github/branches?repo=acme%2Fhandbook");
    CHECK_EQ(branches.json, Json({{"branches", {"main", "release/2.0"}}, {"default", "main"}}));

    const auto rebuild = e.post("/index/rebuild", {{"fresh", false}, {"repo", "acme/handbook"}, {"branch", "main"}});
    CHECK_EQ(rebuild.json["started"], Json(true));
    const Json state = e.waitForRefresh();
    CHECK_EQ(state["refresh"]["state"], Json("done"));
    CHECK_EQ(state["repo"], Json("acme/handbook"));
    CHECK_EQ(state["branch"], Json("main"));
    CHECK_EQ(state["commit"], Json(kCommit));
    CHECK_EQ(state["files"], Json(2));
    CHECK_EQ(state["github_items"], Json(2));

    const Json code = ask(e, "When does the on-call rotation change?");
    REQUIRE(!code["cards"].empty());
    CHECK_EQ(code["cards"][0]["path"], Json("README.md"));
    CHECK_EQ(code["cards"][0]["github_url"].get<std::string>().rfind(
                 "https://github.com/acme/handbook/blob/" + kCommit + "/README.md#L", 0),
             size_t(0));
    CHECK(!code["cards"][0].contains("local_path"));
    const Json pull = ask(e, "login test times out on CI");
    REQUIRE(!pull["cards"].empty());
    CHECK_EQ(pull["cards"][0]["path"], Json("github/pull/42"));
    CHECK_EQ(pull["cards"][0]["kind"], Json("github"));
    CHECK_EQ(pull["cards"][0]["source"], Json("github"));
    CHECK_EQ(pull["cards"][0]["url"], Json("https://github.com/acme/handbook/pull/42"));

    // Nothing changed at GitHub.
    CHECK_EQ(e.postRaw("/index/check", "{}", "application/json").json["changed"], Json(false));

    // The repository disappears: its pull requests drop out, with a warning; code stays.
    gh.lost = true;
    e.postRaw("/index/refresh", "{}", "application/json");
    const Json lost = e.waitForRefresh();
    CHECK_EQ(lost["refresh"]["warnings"], Json::array({"github-lost"}));
    CHECK_EQ(lost["github_lost"], Json(true));
    CHECK_EQ(lost["github_items"], Json(0));
    CHECK(!ask(e, "on-call rotation Monday")["cards"].empty());
    CHECK(ask(e, "login test times out on CI")["cards"].empty());

    // Disconnecting removes what came from GitHub.
    e.post("/github/credentials", {{"mode", "none"}});
    CHECK(ask(e, "on-call rotation Monday")["cards"].empty());
    CHECK_EQ(e.get("/index").json["connected"], Json(false));
}

// A spent rate limit is not a refused login: GitHub stays connected through it, and a
// sync meanwhile keeps what came from GitHub (it would drop a source no longer connected).
ENGINE_TEST(Sources, aRateLimitIsNotARefusedLogin)
{
    GitHubEngine g;
    auto& [gh, e] = g;
    g.buildHandbook();
    CHECK(!ask(e, "on-call rotation Monday")["cards"].empty());

    gh.limited = true;
    // The app hands the login over again (a new engine start, the connect page).
    CHECK_EQ(e.post("/github/credentials", {{"mode", "token"}, {"token", "gh-token"}}).json["connected"], Json(true));
    CHECK_EQ(e.get("/index").json["connected"], Json(true));
    CHECK_EQ(e.get("/index").json["github_login"], Json("mina"));
    CHECK_EQ(e.post("/index/refresh", Json::object()).json["started"], Json(true));
    const Json state = e.waitForRefresh();
    CHECK_EQ(state["files"], Json(2));
    CHECK(!ask(e, "on-call rotation Monday")["cards"].empty());
}

// Only GitHub's own refusal of the token (its 401 in its own words) disconnects it. A
// sign-in page, a block page, an error object or a 404 in place of its answers is named with
// GitHub's host and what came; the connection holds, the repository is not taken for lost,
// and its code, pull requests and issues stay searchable.
ENGINE_TEST(Sources, gitHubIsConnectedUntilGitHubItselfRefusesTheToken)
{
    struct Row {
        const char* name;
        int status;
        const char* type;
        const char* body;
        const char* kind;   // the refresh's error_kind
        const char* detail; // a part of its error_detail
        bool connected;
    };
    const char* page = "<!DOCTYPE html><html><head><title>Sign in</title></head><body>Wi-Fi</body></html>";
    const char* blocked = "<html><body>Access denied: github is blocked by company policy</body></html>";
    const Row rows[] = {
        {"a sign-in page", 200, "text/html", page, "web_page", "a web page", true},
        {"an error object with 200", 200, "application/json", R"({"error": "captive"})", "unreadable", "an error: captive",
         true},
        {"a 404 page", 404, "text/html", page, "service", "404", true},
        // JSON of another party's (a gateway's, a filter's) with 404: not GitHub's own word
        // that the repository is gone.
        {"another's 404 JSON", 404, "application/json", R"({"error": "not found"})", "service", "404", true},
        {"a block page with 403", 403, "text/html", blocked, "web_page", "403", true},
        {"a block page with 401", 401, "text/html", blocked, "web_page", "401", true},
        {"GitHub's own refusal", 401, "application/json", R"({"message": "Bad credentials"})", "", "", false},
    };
    for (const Row& row : rows) {
        GitHubEngine g;
        auto& [gh, e] = g;
        g.buildHandbook();
        gh.answerInstead(row.status, row.body, row.type);
        // The app hands the token over again (a new engine start, the connect page).
        const bool connected =
            e.post("/github/credentials", {{"mode", "token"}, {"token", "gh-token"}}).json.value("connected", false);
        if (connected != row.connected)
            kit::fail(__FILE__, __LINE__, std::string(row.name) + ": connected reads " + (connected ? "true" : "false"),
                      false);
        const std::string log = e.log();
        if (row.connected) {
            if (log.find("github login not checked (") == std::string::npos ||
                log.find("github not connected") != std::string::npos || log.find("login refused") != std::string::npos)
                kit::fail(__FILE__, __LINE__, std::string(row.name) + ": the log reads\n" + log, false);
            if (e.get("/github/repos").status == 409)
                kit::fail(__FILE__, __LINE__, std::string(row.name) + ": the repositories answer 409", false);
            e.postRaw("/index/refresh", "{}", "application/json");
            const Json state = e.waitForRefresh();
            const Json& refresh = state["refresh"];
            if (refresh.value("error_kind", "") != row.kind || refresh.value("error_host", "") != "127.0.0.1" ||
                refresh.value("error_detail", "").find(row.detail) == std::string::npos)
                kit::fail(__FILE__, __LINE__, std::string(row.name) + ": the refresh reads " + refresh.dump(), false);
            if (state.value("github_lost", false) || state.value("github_items", 0) != 2)
                kit::fail(__FILE__, __LINE__, std::string(row.name) + ": " + state.dump(), false);
        } else if (log.find("github login refused (") == std::string::npos) {
            kit::fail(__FILE__, __LINE__, std::string(row.name) + ": the log reads\n" + log, false);
        }
        if (row.connected && (ask(e, "on-call rotation Monday")["cards"].empty() ||
                              ask(e, "login test times out on CI")["cards"].empty()))
            kit::fail(__FILE__, __LINE__, std::string(row.name) + ": passages were dropped", false);
    }
}

// An engine started while GitHub holds back hands the login over without a name; the
// next sync once GitHub answers learns it.
ENGINE_TEST(Sources, aLoginLearntLaterHasItsName)
{
    FakeGitHub gh;
    kit::Engine::Setup s;
    s.env["VELMO_GITHUB_API_URL"] = gh.s.url();
    kit::Engine e(s);
    gh.limited = true;
    CHECK_EQ(e.post("/github/credentials", {{"mode", "token"}, {"token", "gh-token"}}).json["connected"], Json(true));
    CHECK(!e.get("/index").json.contains("github_login"));
    gh.limited = false;
    CHECK_EQ(e.post("/index/rebuild", {{"fresh", false}, {"repo", "acme/handbook"}, {"branch", "main"}}).json["started"],
             Json(true));
    e.waitForRefresh();
    CHECK_EQ(e.get("/index").json["github_login"], Json("mina"));
}

// Clearing the search data takes the code fetched from GitHub with it: the next sync
// downloads the repository again (the settings' clearing page says so).
ENGINE_TEST(Sources, clearingDropsTheFetchedCode)
{
    GitHubEngine g;
    auto& [gh, e] = g;
    g.buildHandbook();
    CHECK_EQ(gh.s.seen("/repos/acme/handbook/tarball/").size(), size_t(1));

    CHECK_EQ(e.postRaw("/index/clear", "{}", "application/json").status, 200);
    CHECK_EQ(e.post("/index/refresh", Json::object()).json["started"], Json(true));
    CHECK_EQ(e.waitForRefresh()["files"], Json(2));
    CHECK_EQ(gh.s.seen("/repos/acme/handbook/tarball/").size(), size_t(2));
}

// The gh road takes the token `gh auth token` prints once gh has exited well, however its
// output and its exit are spaced; a gh that fails or never ends connects nothing.
ENGINE_TEST(Sources, gitHubThroughTheTerminalsGhLogin)
{
    struct Case {
        const char* name;
        const char* script;
        bool connected;
    };
    const Case cases[] = {
        {"prints and exits", "echo gh-token", true},
        {"closes its output, then exits", "echo gh-token; exec >&-; sleep 0.3", true},
        {"prints and fails", "echo gh-token; exit 1", false},
        {"prints another account's token", "echo other-token", false},
        {"never ends", "echo gh-token; exec sleep 60", false},
    };
    FakeGitHub gh;
    kit::TempDir bin;
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "gh-" + std::to_string(++n);
        const std::string program = bin.file(name);
        bin.write(name, std::string("#!/bin/sh\n[ \"$1 $2\" = \"auth token\" ] || exit 2\n") + c.script + "\n");
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        kit::Engine::Setup s;
        s.env["VELMO_GITHUB_API_URL"] = gh.s.url();
        s.env["VELMO_GH"] = program;
        kit::Engine e(s);
        const auto answer = e.post("/github/credentials", {{"mode", "gh"}});
        if (answer.json["connected"] != Json(c.connected))
            kit::fail(__FILE__, __LINE__, std::string(c.name) + ": connected is " + kit::show(answer.json["connected"]), false);
    }
}

ENGINE_TEST(Sources, notionPagesAndRefusedTokens)
{
    kit::FakeService notion;
    std::atomic<bool> refuse{false};
    notion.server().Post("/v1/search", [&](const httplib::Request& req, httplib::Response& res) {
        notion.record(req);
        if (refuse) {
            res.status = 401;
            res.set_content(R"({"object": "error", "status": 401, "code": "unauthorized", "message": "API token is invalid."})",
                            "application/json");
            return;
        }
        res.set_content(R"({"results": [{"object": "page", "id": "p1", "url": "https://notion.so/p1", "last_edited_time": "2024-05-01T00:00:00.000Z",
            "properties": {"Name": {"type": "title", "title": [{"plain_text": "Incident playbook"}]}}}], "has_more": false})",
                        "application/json");
    });
    notion.server().Get("/v1/blocks/p1/children", [&](const httplib::Request& req, httplib::Response& res) {
        notion.record(req);
        res.set_content(R"({"results": [
            {"type": "heading_2", "heading_2": {"rich_text": [{"plain_text": "Paging"}]}},
            {"type": "paragraph", "paragraph": {"rich_text": [{"plain_text": "Page the incident commander through PagerDuty within five minutes."}]}}
        ], "has_more": false})",
                        "application/json");
    });
    notion.start();
    kit::Engine::Setup s;
    s.env["VELMO_NOTION_API_URL"] = notion.url();
    kit::Engine e(s);
    e.post("/notion/credentials", {{"token", "secret_notion"}, {"workspace", "Acme"}});
    const Json state = e.waitForRefresh();
    CHECK_EQ(state["notion"]["connected"], Json(true));
    CHECK_EQ(state["notion"]["workspace"], Json("Acme"));
    CHECK_EQ(state["notion"]["pages"], Json(1));
    CHECK(state["notion"]["fetched_at"].is_string());
    const auto seen = notion.seen("/v1/search");
    REQUIRE(!seen.empty());
    CHECK_EQ(seen[0].header("Authorization"), std::string("Bearer secret_notion"));
    CHECK_EQ(seen[0].header("Notion-Version"), std::string("2022-06-28"));

    const Json hit = ask(e, "How fast do we page the incident commander?");
    REQUIRE(!hit["cards"].empty());
    CHECK_EQ(hit["cards"][0]["kind"], Json("notion"));
    CHECK_EQ(hit["cards"][0]["url"], Json("https://notion.so/p1"));
    CHECK_EQ(hit["cards"][0]["title"], Json("Incident playbook › Paging"));

    // A refused token: the pages stay searchable, the state says so for the app to renew.
    refuse = true;
    e.postRaw("/index/refresh", "{}", "application/json");
    const Json refused = e.waitForRefresh();
    CHECK_EQ(refused["refresh"]["state"], Json("failed"));
    CHECK_EQ(refused["refresh"]["error_kind"], Json("key"));
    CHECK_EQ(refused["notion"]["refused"], Json(true));
    CHECK(!ask(e, "page the incident commander")["cards"].empty());
    // A renewed token clears the refusal and syncs again.
    refuse = false;
    e.post("/notion/credentials", {{"token", "secret_notion_2"}, {"workspace", "Acme"}});
    const Json renewed = e.waitForRefresh();
    CHECK(!renewed["notion"].contains("refused"));
    CHECK_EQ(renewed["refresh"]["state"], Json("done"));
    // Disconnected: gone.
    e.post("/notion/credentials", {{"token", nullptr}, {"workspace", nullptr}});
    CHECK(ask(e, "page the incident commander")["cards"].empty());
    CHECK_EQ(e.get("/index").json["notion"], Json({{"connected", false}}));
}

ENGINE_TEST(Sources, linearTeamsCanBeMuted)
{
    kit::FakeService linear;
    linear.server().Post("/graphql", [&](const httplib::Request& req, httplib::Response& res) {
        linear.record(req);
        const Json q = Json::parse(req.body);
        const std::string query = q["query"];
        if (query.find("teams") != std::string::npos && query.find("issues") == std::string::npos) {
            res.set_content(R"({"data": {"teams": {"nodes": [{"id": "t-eng", "name": "Engineering"}, {"id": "t-ops", "name": "Ops"}]}}})",
                            "application/json");
            return;
        }
        res.set_content(R"({"data": {"issues": {"nodes": [
            {"id": "i1", "identifier": "ENG-12", "title": "Cache warmup on deploy", "description": "Warm the CDN cache right after each deploy.", "url": "https://linear.app/acme/issue/ENG-12", "updatedAt": "2024-05-01T00:00:00Z", "state": {"name": "In Progress"}, "team": {"id": "t-eng", "name": "Engineering"}, "assignee": {"name": "Mina"}},
            {"id": "i2", "identifier": "OPS-3", "title": "Rotate database credentials", "description": "Quarterly rotation of the database passwords.", "url": "https://linear.app/acme/issue/OPS-3", "updatedAt": "2024-05-01T00:00:00Z", "state": {"name": "Todo"}, "team": {"id": "t-ops", "name": "Ops"}}
        ], "pageInfo": {"hasNextPage": false, "endCursor": null}}}})",
                        "application/json");
    });
    linear.start();
    kit::Engine::Setup s;
    s.env["VELMO_LINEAR_API_URL"] = linear.url();
    kit::Engine e(s);
    const Json body = {{"token", "lin_oauth"}, {"workspace", "Acme"}, {"workspace_id", "w1"}, {"muted_teams", Json::array()}};
    e.post("/linear/credentials", body);
    const Json state = e.waitForRefresh();
    CHECK_EQ(state["linear"]["issues"], Json(2));
    CHECK_EQ(state["linear"]["teams"], Json(2));
    CHECK_EQ(linear.seen()[0].header("Authorization"), std::string("Bearer lin_oauth"));
    const Json hit = ask(e, "rotate the database credentials");
    REQUIRE(!hit["cards"].empty());
    CHECK_EQ(hit["cards"][0]["path"], Json("linear/OPS-3"));
    CHECK_EQ(hit["cards"][0]["byline"], Json("OPS-3 · Ops · Todo"));
    const auto teams = e.get("/linear/teams");
    CHECK_EQ(teams.json["teams"], Json::array({{{"id", "t-eng"}, {"name", "Engineering"}, {"issues", 1}},
                                               {{"id", "t-ops"}, {"name", "Ops"}, {"issues", 1}}}));
    // Muting a team takes its issues out of search at once.
    Json muted = body;
    muted["muted_teams"] = Json::array({"t-ops"});
    e.post("/linear/credentials", muted);
    CHECK(ask(e, "rotate the database credentials")["cards"].empty());
    CHECK(!ask(e, "warm the CDN cache")["cards"].empty());
}

ENGINE_TEST(Sources, googleDriveDocumentsAndAFailureThatKeepsEarlierData)
{
    kit::FakeService drive;
    std::atomic<bool> down{false};
    drive.server().Get("/drive/v3/files", [&](const httplib::Request& req, httplib::Response& res) {
        drive.record(req);
        if (down) {
            res.status = 503;
            return;
        }
        res.set_content(R"({"files": [
            {"id": "d1", "name": "Q3 budget", "mimeType": "application/vnd.google-apps.spreadsheet", "webViewLink": "https://docs.google.com/spreadsheets/d/d1", "driveId": "shared-1"},
            {"id": "d2", "name": "Hiring plan", "mimeType": "application/vnd.google-apps.document", "webViewLink": "https://docs.google.com/document/d/d2"}
        ]})",
                        "application/json");
    });
    drive.server().Get(R"(/drive/v3/files/(d1|d2)/export)", [&](const httplib::Request& req, httplib::Response& res) {
        drive.record(req);
        if (req.matches[1] == "d1")
            res.set_content("team,amount\nplatform,120000\ndesign,45000\n", "text/csv");
        else
            res.set_content("We hire two backend engineers in October.\n", "text/plain");
    });
    drive.server().Get("/drive/v3/drives", [&](const httplib::Request& req, httplib::Response& res) {
        drive.record(req);
        res.set_content(R"({"drives": [{"id": "shared-1", "name": "Finance"}]})", "application/json");
    });
    drive.start();
    kit::FakeService notion;
    notion.server().Post("/v1/search", [&](const httplib::Request& req, httplib::Response& res) {
        notion.record(req);
        res.set_content(R"({"results": [], "has_more": false})", "application/json");
    });
    notion.start();
    kit::Engine::Setup s;
    s.env["VELMO_GOOGLE_API_URL"] = drive.url();
    s.env["VELMO_NOTION_API_URL"] = notion.url();
    kit::Engine e(s);
    e.post("/gdrive/credentials", {{"token", "ya29.token"}, {"account", "mina@acme.com"}, {"account_id", "a1"},
                                   {"muted_drives", Json::array()}});
    const Json state = e.waitForRefresh();
    CHECK_EQ(state["gdrive"]["files"], Json(2));
    CHECK_EQ(state["gdrive"]["initial_done"], Json(true));
    CHECK_EQ(state["gdrive"]["account"], Json("mina@acme.com"));
    const Json hit = ask(e, "platform budget amount");
    REQUIRE(!hit["cards"].empty());
    CHECK_EQ(hit["cards"][0]["byline"], Json("Google Sheets"));
    CHECK_EQ(hit["cards"][0]["url"], Json("https://docs.google.com/spreadsheets/d/d1"));
    CHECK_EQ(e.get("/gdrive/drives").json["drives"], Json::array({{{"id", "shared-1"}, {"name", "Finance"}, {"files", 1}}}));

    // Drive fails while another source works: the refresh is done with a warning and the
    // documents fetched before stay searchable.
    e.post("/notion/credentials", {{"token", "secret_n"}, {"workspace", "Acme"}});
    e.waitForRefresh();
    down = true;
    e.postRaw("/index/refresh", "{}", "application/json");
    const Json partial = e.waitForRefresh();
    CHECK_EQ(partial["refresh"]["state"], Json("done"));
    CHECK_EQ(partial["refresh"]["warnings"], Json::array({"gdrive"}));
    CHECK_EQ(partial["gdrive"]["error_kind"], Json("busy"));
    CHECK(!ask(e, "hire backend engineers October")["cards"].empty());
    // Even a rebuild from scratch keeps them while Drive cannot be reached.
    e.post("/index/rebuild", {{"fresh", true}});
    CHECK_EQ(e.waitForRefresh()["refresh"]["warnings"], Json::array({"gdrive"}));
    CHECK(!ask(e, "hire backend engineers October")["cards"].empty());
}

// A page or anything but the service's own refusal in place of one item's text (a Drive
// file's export, a Notion page's blocks) fails the source, named with the host and what came,
// and the source keeps every passage it held: the item is not dropped, nor cut to its title.
// JSON of another party's with 404 ({"error": …} from a gateway or a filter) is no service's
// word either; only the service's own error object says the item may not be read, and only
// then does the item's text leave search.
ENGINE_TEST(Sources, aPageInPlaceOfAnItemKeepsTheSourcesPassages)
{
    struct Row {
        const char* name;
        const char* service; // "gdrive", "notion"
        int status;
        const char* type;
        const char* body;
        const char* kind;   // "" for the service's own word: the refresh is done, the item's text gone
        const char* detail; // a part of error_detail
    };
    const char* blocked = "<html><body>Access denied: blocked by company policy</body></html>";
    const Row rows[] = {
        {"Drive, a block page with 403", "gdrive", 403, "text/html", blocked, "web_page", "403"},
        {"Drive, a 404 page", "gdrive", 404, "text/html", blocked, "service", "404"},
        {"Drive, a failing service", "gdrive", 500, "text/html", blocked, "busy", ""},
        {"Drive, another's 404 JSON", "gdrive", 404, "application/json", R"({"error": "Not Found"})", "service", "404"},
        {"Drive, Google's own 404", "gdrive", 404, "application/json",
         R"({"error": {"code": 404, "message": "File not found: d2.", "errors": [{"reason": "notFound"}]}})", "", ""},
        {"Notion, a block page with 403", "notion", 403, "text/html", blocked, "web_page", "403"},
        {"Notion, plain text with 401", "notion", 401, "text/plain", "Access denied", "unreadable", "401: not JSON"},
        {"Notion, another's 404 JSON", "notion", 404, "application/json", R"({"error": "not_found"})", "service", "404"},
        {"Notion, Notion's own 404", "notion", 404, "application/json",
         R"({"object": "error", "status": 404, "code": "object_not_found", "message": "Could not find block with ID: p1."})",
         "", ""},
    };
    for (const Row& row : rows) {
        const std::string service = row.service;
        std::atomic<bool> blocking{false};
        kit::FakeService fake;
        auto& srv = fake.server();
        srv.Get("/drive/v3/files", [&](const httplib::Request& req, httplib::Response& res) {
            fake.record(req);
            res.set_content(R"({"files": [{"id": "d2", "name": "Hiring plan", "mimeType": "application/vnd.google-apps.document", "webViewLink": "https://docs.google.com/document/d/d2"}]})",
                            "application/json");
        });
        srv.Get("/drive/v3/files/d2/export", [&](const httplib::Request& req, httplib::Response& res) {
            fake.record(req);
            if (blocking) {
                res.status = row.status;
                res.set_content(row.body, row.type);
                return;
            }
            res.set_content("We hire two backend engineers in October.\n", "text/plain");
        });
        srv.Post("/v1/search", [&](const httplib::Request& req, httplib::Response& res) {
            fake.record(req);
            res.set_content(R"({"results": [{"object": "page", "id": "p1", "url": "https://notion.so/p1", "last_edited_time": "2024-05-01T00:00:00.000Z",
                "properties": {"Name": {"type": "title", "title": [{"plain_text": "Incident playbook"}]}}}], "has_more": false})",
                            "application/json");
        });
        srv.Get("/v1/blocks/p1/children", [&](const httplib::Request& req, httplib::Response& res) {
            fake.record(req);
            if (blocking) {
                res.status = row.status;
                res.set_content(row.body, row.type);
                return;
            }
            res.set_content(R"({"results": [{"type": "paragraph", "paragraph": {"rich_text": [{"plain_text": "Page the incident commander through PagerDuty within five minutes."}]}}], "has_more": false})",
                            "application/json");
        });
        fake.start();
        kit::Engine::Setup s;
        s.env[service == "gdrive" ? "VELMO_GOOGLE_API_URL" : "VELMO_NOTION_API_URL"] = fake.url();
        kit::Engine e(s);
        if (service == "gdrive")
            e.post("/gdrive/credentials", {{"token", "ya29.token"}, {"account", "mina@acme.com"}, {"account_id", "a1"},
                                           {"muted_drives", Json::array()}});
        else
            e.post("/notion/credentials", {{"token", "secret_n"}, {"workspace", "Acme"}});
        e.waitForRefresh();
        const std::string question = service == "gdrive" ? "hire backend engineers October" : "incident commander PagerDuty";
        REQUIRE(!ask(e, question)["cards"].empty());
        blocking = true;
        e.postRaw("/index/refresh", "{}", "application/json");
        const Json state = e.waitForRefresh();
        const Json& refresh = state["refresh"];
        if (std::string(row.kind).empty()) {
            // The service's own word: the item may not be read, and its text leaves search.
            if (refresh.value("state", "") == "failed")
                kit::fail(__FILE__, __LINE__, std::string(row.name) + ": the refresh reads " + refresh.dump(), false);
            const std::string text = service == "gdrive" ? "two backend engineers" : "PagerDuty";
            if (ask(e, question)["cards"].dump().find(text) != std::string::npos)
                kit::fail(__FILE__, __LINE__, std::string(row.name) + ": the item's text is still found", false);
            continue;
        }
        if (refresh.value("state", "") != "failed" || refresh.value("error_kind", "") != row.kind ||
            refresh.value("error_detail", "").find(row.detail) == std::string::npos ||
            (std::string(row.kind) != "busy" && refresh.value("error_host", "") != "127.0.0.1"))
            kit::fail(__FILE__, __LINE__, std::string(row.name) + ": the refresh reads " + refresh.dump(), false);
        if (ask(e, question)["cards"].empty())
            kit::fail(__FILE__, __LINE__, std::string(row.name) + ": the passages were dropped", false);
    }
}

ENGINE_TEST(Sources, slackChannelsWithTheTokenFile)
{
    kit::FakeService slack;
    slack.server().Get("/api/auth.test", [&](const httplib::Request& req, httplib::Response& res) {
        slack.record(req);
        res.set_content(R"({"ok": true, "url": "https://acme.slack.com/"})", "application/json");
    });
    slack.server().Get("/api/conversations.list", [&](const httplib::Request& req, httplib::Response& res) {
        slack.record(req);
        res.set_content(R"({"ok": true, "channels": [{"id": "C1", "name": "deploys", "is_member": true}, {"id": "C2", "name": "random", "is_member": false}]})",
                        "application/json");
    });
    slack.server().Get("/api/conversations.history", [&](const httplib::Request& req, httplib::Response& res) {
        slack.record(req);
        const double now = double(std::time(nullptr)) - 3600;
        res.set_content(Json({{"ok", true},
                              {"has_more", false},
                              {"messages", Json::array({{{"ts", std::to_string(now)}, {"user", "U1"},
                                                         {"text", "Freeze window starts Friday 18:00 for the holiday release"}}})}})
                            .dump(),
                        "application/json");
    });
    slack.start();
    kit::TempDir home;
    home.write(".config/slack/config.json", R"({"bot_token": " xoxb-test-token \n", "other": 1})");
    kit::Engine::Setup s;
    s.args = {"--index-dir", "index", "--data-dir", "data", "--slack", "--exit-on-stdin-eof"};
    s.env["VELMO_SLACK_API_URL"] = slack.url() + "/api";
    s.env["HOME"] = home.path();
    kit::Engine e(s);
    const Json keys = e.get("/config").json["keys"];
    REQUIRE_EQ(keys.size(), size_t(3));
    CHECK_EQ(keys[2], Json({{"name", "slack"}, {"path", "~/.config/slack/config.json"}, {"state", "ok"}, {"in_app", false}}));
    e.postRaw("/index/refresh", "{}", "application/json");
    const Json state = e.waitForRefresh();
    CHECK_EQ(state["refresh"]["state"], Json("done"));
    CHECK_EQ(slack.seen("/api/auth.test")[0].header("Authorization"), std::string("Bearer xoxb-test-token"));
    CHECK(slack.seen("/api/conversations.history").size() == 1); // only the channel the bot is in
    const Json hit = ask(e, "when does the freeze window start");
    REQUIRE(!hit["cards"].empty());
    CHECK_EQ(hit["cards"][0]["kind"], Json("slack"));
    CHECK(hit["cards"][0]["url"].get<std::string>().rfind("https://acme.slack.com/archives/C1/p", 0) == 0);
}

// Slack answers 200 with {"ok": false, "error": <code>}: that is Slack's answer, named for it
// with its host and its code (a sign-in that is over, rights missing, a rate limit, Slack's
// own trouble, or a status of no named kind), never the engine's failure; a 200 that is not
// Slack's JSON is its unreadable answer or a web page. Whether the workspace's sign-in or a
// channel's history answers so, the sync fails and keeps what it had: only a channel the bot
// may not read is left out while the rest is read.
ENGINE_TEST(Sources, slacksOwnAnswersAreNamedForSlackWithTheirCode)
{
    struct Row {
        const char* name;
        const char* where;  // the method that answers `body`: "auth.test" or "conversations.history"
        const char* body;
        const char* type;
        const char* state;  // the refresh's
        const char* kind;   // error_kind ("" when done)
        const char* detail; // error_detail
    };
    const char* page = "<!DOCTYPE html><html><head><title>로그인</title></head><body>Wi-Fi</body></html>";
    const Row rows[] = {
        {"a token Slack no longer takes", "auth.test", R"({"ok": false, "error": "invalid_auth"})", "application/json",
         "failed", "key", "invalid_auth"},
        {"no token", "auth.test", R"({"ok": false, "error": "not_authed"})", "application/json", "failed", "key",
         "not_authed"},
        {"a workspace gone", "auth.test", R"({"ok": false, "error": "account_inactive"})", "application/json", "failed",
         "key", "account_inactive"},
        {"a revoked token", "auth.test", R"({"ok": false, "error": "token_revoked"})", "application/json", "failed",
         "key", "token_revoked"},
        {"rights missing", "auth.test", R"({"ok": false, "error": "missing_scope", "needed": "channels:read"})",
         "application/json", "failed", "key", "missing_scope"},
        {"rate limited", "auth.test", R"({"ok": false, "error": "ratelimited"})", "application/json", "failed", "busy",
         "ratelimited"},
        {"a code of no named kind", "auth.test", R"({"ok": false, "error": "invalid_arguments"})", "application/json",
         "failed", "service", "invalid_arguments"},
        {"no code", "auth.test", R"({"ok": false})", "application/json", "failed", "service", "ok: false"},
        {"a sign-in page", "auth.test", page, "text/html", "failed", "web_page", "a web page"},
        {"not JSON", "auth.test", "upstream says hello", "text/plain", "failed", "unreadable", "not JSON"},
        {"the history's rights missing", "conversations.history",
         R"({"ok": false, "error": "missing_scope", "needed": "channels:history"})", "application/json", "failed", "key",
         "missing_scope"},
        {"the history rate limited", "conversations.history", R"({"ok": false, "error": "ratelimited"})",
         "application/json", "failed", "busy", "ratelimited"},
        {"a sign-in page for the history", "conversations.history", page, "text/html", "failed", "web_page",
         "a web page"},
        {"a channel the bot may not read", "conversations.history", R"({"ok": false, "error": "not_in_channel"})",
         "application/json", "done", "", ""},
    };
    for (const Row& row : rows) {
        const std::string where = row.where;
        kit::FakeService slack;
        slack.server().set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
            slack.record(req);
            if (req.path == "/api/" + where)
                res.set_content(row.body, row.type);
            else if (req.path == "/api/auth.test")
                res.set_content(R"({"ok": true, "url": "https://acme.slack.com/"})", "application/json");
            else if (req.path == "/api/conversations.list")
                res.set_content(
                    R"({"ok": true, "channels": [{"id": "C1", "name": "deploys", "is_member": true}, {"id": "C2", "name": "ops", "is_member": true}]})",
                    "application/json");
            else
                res.set_content(
                    Json({{"ok", true},
                          {"has_more", false},
                          {"messages", Json::array({{{"ts", std::to_string(double(std::time(nullptr)) - 3600)},
                                                     {"user", "U1"},
                                                     {"text", "Freeze window starts Friday 18:00"}}})}})
                        .dump(),
                    "application/json");
            return httplib::Server::HandlerResponse::Handled;
        });
        slack.start();
        kit::TempDir home;
        home.write(".config/slack/config.json", R"({"bot_token": "xoxb-test-token"})");
        kit::Engine::Setup s;
        s.args = {"--index-dir", "index", "--data-dir", "data", "--slack", "--exit-on-stdin-eof"};
        s.env["VELMO_SLACK_API_URL"] = slack.url() + "/api";
        s.env["HOME"] = home.path();
        kit::Engine e(s);
        e.postRaw("/index/refresh", "{}", "application/json");
        const Json refresh = e.waitForRefresh()["refresh"];
        const bool named = refresh.value("state", "") == row.state && refresh.value("error_kind", "") == row.kind &&
                           refresh.value("error_detail", "") == row.detail &&
                           refresh.value("error_host", "") == (*row.kind ? "127.0.0.1" : "");
        if (!named)
            kit::fail(__FILE__, __LINE__, std::string(row.name) + ": " + refresh.dump(), false);
        if (*row.kind && std::string(row.type) == "application/json" &&
            e.log().find(std::string("slack 127.0.0.1 answered ") + row.detail) == std::string::npos)
            kit::fail(__FILE__, __LINE__, std::string(row.name) + ": the log does not name Slack's code", false);
    }
}

ENGINE_TEST(Sources, serviceAddressesMustBeSafeForTokens)
{
    kit::Engine::Setup s;
    s.env["VELMO_NOTION_API_URL"] = "http://192.0.2.9/notion";
    kit::Engine e(s);
    CHECK(e.log().find("VELMO_NOTION_API_URL refused (not https") != std::string::npos);
}

// A service's address answering 200 with what is not its answer (a network's sign-in page,
// or JSON of another shape): the refresh and the listings name it as that service's
// unreadable answer, with its host, never as the engine's failure; a web page says so.
ENGINE_TEST(Sources, anAnswerThatIsNotTheServicesIsNamedWithItsHost)
{
    struct Row {
        const char* name;
        const char* service;   // "notion", "linear", "gdrive", "github"
        const char* body;      // what every path answers with 200
        const char* type;
        const char* kind;      // error_kind
        const char* detail;    // error_detail
    };
    const char* page = "<!DOCTYPE html><html><head><title>로그인</title></head><body>Wi-Fi</body></html>";
    const Row rows[] = {
        {"Notion, a sign-in page", "notion", page, "text/html", "web_page", "a web page"},
        {"Notion, JSON of another shape", "notion", R"({"object": "list"})", "application/json", "unreadable",
         "a search answer without its results"},
        {"Linear, a sign-in page", "linear", page, "text/html", "web_page", "a web page"},
        {"Linear, a page sent as JSON", "linear", page, "application/json", "web_page", "a web page"},
        {"Google Drive, a sign-in page", "gdrive", page, "text/html", "web_page", "a web page"},
        {"Google Drive, an error object", "gdrive", R"({"error": {"message": "Sign in first"}})", "application/json",
         "unreadable", "an error: Sign in first"},
        {"GitHub, a sign-in page", "github", page, "text/html", "web_page", "a web page"},
    };
    for (const Row& row : rows) {
        const std::string service = row.service;
        kit::FakeService fake;
        fake.server().set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
            fake.record(req);
            // GitHub says who the login is, so that the token is taken; the rest is the page.
            if (service == "github" && req.path == "/user")
                res.set_content(R"({"login": "mina"})", "application/json");
            else
                res.set_content(row.body, row.type);
            return httplib::Server::HandlerResponse::Handled;
        });
        fake.start();
        kit::Engine::Setup s;
        s.env[service == "notion"   ? "VELMO_NOTION_API_URL"
              : service == "linear" ? "VELMO_LINEAR_API_URL"
              : service == "gdrive" ? "VELMO_GOOGLE_API_URL"
                                    : "VELMO_GITHUB_API_URL"] = fake.url();
        kit::Engine e(s);
        auto named = [&](const Json& reply, const std::string& where) {
            if (reply.value("error_kind", "") != row.kind || reply.value("error_host", "") != "127.0.0.1" ||
                reply.value("error_detail", "") != row.detail)
                kit::fail(__FILE__, __LINE__, std::string(row.name) + ", " + where + ": " + reply.dump(), false);
        };
        if (service == "github") {
            CHECK_EQ(e.post("/github/credentials", {{"mode", "token"}, {"token", "gh-token"}}).json["connected"], Json(true));
            const auto repos = e.get("/github/repos");
            CHECK_EQ(repos.status, 502);
            named(repos.json, "the repositories");
            const auto branches = e.get("/github/branches?repo=acme%2Fhandbook");
            CHECK_EQ(branches.status, 502);
            named(branches.json, "the branches");
        } else {
            if (service == "notion")
                e.post("/notion/credentials", {{"token", "secret_notion"}, {"workspace", "Acme"}});
            else if (service == "linear")
                e.post("/linear/credentials", {{"token", "lin_oauth"}, {"workspace", "Acme"}, {"workspace_id", "w1"},
                                               {"muted_teams", Json::array()}});
            else
                e.post("/gdrive/credentials", {{"token", "ya29.token"}, {"account", "mina@acme.com"},
                                               {"account_id", "a1"}, {"muted_drives", Json::array()}});
            const Json state = e.waitForRefresh();
            CHECK_EQ(state["refresh"]["state"], Json("failed"));
            named(state["refresh"], "the refresh");
            if (service != "notion") {
                const auto listed = e.get(service == "linear" ? "/linear/teams" : "/gdrive/drives");
                CHECK_EQ(listed.status, 502);
                named(listed.json, "the listing");
            }
        }
        const std::string log = e.log();
        if (log.find("127.0.0.1 answered") == std::string::npos)
            kit::fail(__FILE__, __LINE__, std::string(row.name) + ": the log does not name the host", false);
    }
}

// Google Drive and Linear taking each request and saying nothing: a listing the app asked
// for ends within the share of the wait the request gave the engine, naming the service's
// host and the time waited (the app waits longer, and names the engine only when the engine
// itself says nothing).
ENGINE_TEST(Sources, aSilentServiceIsNamedWithinTheListingsShare)
{
    velmo::test::SilentHost silent;
    kit::Engine::Setup s;
    s.env["VELMO_GOOGLE_API_URL"] = silent.url();
    s.env["VELMO_LINEAR_API_URL"] = silent.url();
    kit::Engine e(s);
    e.post("/gdrive/credentials", {{"token", "ya29.token"}, {"account", "mina@acme.com"}, {"account_id", "a1"},
                                   {"muted_drives", Json::array()}});
    e.post("/linear/credentials", {{"token", "lin_oauth"}, {"workspace", "Acme"}, {"workspace_id", "w1"},
                                   {"muted_teams", Json::array()}});
    for (const char* path : {"/gdrive/drives", "/linear/teams"}) {
        httplib::Client c("127.0.0.1", e.port());
        c.set_read_timeout(60, 0);
        const auto res = c.Get(path, {{"Authorization", "Bearer " + e.token()}, {"X-Service-Wait-Ms", "600"}});
        REQUIRE(res);
        CHECK_EQ(res->status, 502);
        const Json reply = Json::parse(res->body, nullptr, false);
        if (reply.value("error_kind", "") != "silent" || reply.value("error_host", "") != "127.0.0.1" ||
            reply.value("error_detail", "").empty())
            kit::fail(__FILE__, __LINE__, std::string(path) + ": " + res->body, false);
    }
}
