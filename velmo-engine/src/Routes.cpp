#include "Routes.h"

#include "Engine.h"
#include "Log.h"

namespace velmo::engine {

namespace {

void send(httplib::Response& res, const Reply& r)
{
    res.status = r.status;
    res.set_content(r.body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

using Handler = std::function<Reply(const httplib::Request&)>;

httplib::Server::Handler wrap(const char* name, Handler fn)
{
    return [name, fn](const httplib::Request& req, httplib::Response& res) {
        try {
            send(res, fn(req));
        } catch (const BadRequest& e) {
            send(res, Reply{400, {{"error", e.what()}}});
        } catch (const std::exception& e) {
            log::info(std::string(name) + " failed: " + e.what());
            send(res, Reply{500, {{"error", "internal error"}, {"error_kind", "engine"}}});
        }
    };
}

Json body(const httplib::Request& req) { return json::parseBody(req.body); }

} // namespace

bool sameSecret(const std::string& a, const std::string& b)
{
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const size_t n = std::max(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= x ^ y;
    }
    return diff == 0;
}

void installRoutes(httplib::Server& s, Engine& e, const std::string& token)
{
    const std::string expected = "Bearer " + token;
    s.set_pre_routing_handler([expected](const httplib::Request& req, httplib::Response& res) {
        if (!sameSecret(req.get_header_value("Authorization"), expected)) {
            send(res, Reply{401, {{"error", "unauthorized"}}});
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty())
            send(res, Reply{res.status, {{"error", res.status == 404 ? "not found" : "request failed"}}});
    });

    s.Post("/ask", wrap("ask", [&e](const auto& req) { return e.ask(body(req)); }));
    s.Post("/answer", wrap("answer", [&e](const auto& req) { return e.answer(body(req)); }));
    s.Post("/sessions", wrap("sessions", [&e](const auto& req) { return e.newSession(body(req)); }));
    s.Post(R"(/sessions/([A-Za-z0-9-]+)/audio)", wrap("audio", [&e](const auto& req) {
               return e.hear(req.matches[1], req.body, req.get_header_value("X-Gap-Ms"),
                             req.get_header_value("X-Speaker"));
           }));
    s.Post(R"(/sessions/([A-Za-z0-9-]+)/utterances/([A-Za-z0-9-]+)/cards)",
           wrap("cards", [&e](const auto& req) {
               body(req);
               return e.cards(req.matches[1], req.matches[2]);
           }));
    s.Post(R"(/sessions/([A-Za-z0-9-]+)/voices)",
           wrap("voices", [&e](const auto& req) { return e.voices(req.matches[1], body(req)); }));
    s.Post(R"(/sessions/([A-Za-z0-9-]+)/names)",
           wrap("names", [&e](const auto& req) { return e.names(req.matches[1], body(req)); }));
    s.Post(R"(/sessions/([A-Za-z0-9-]+)/ledger)", wrap("ledger", [&e](const auto& req) {
               body(req);
               return e.sessionLedger(req.matches[1]);
           }));
    s.Post("/ledger", wrap("notes", [&e](const auto& req) { return e.ledger(body(req)); }));

    s.Post("/github/credentials", wrap("github", [&e](const auto& req) { return e.setGitHub(body(req)); }));
    s.Post("/ai/credentials", wrap("ai keys", [&e](const auto& req) { return e.setAiKeys(body(req)); }));
    s.Post("/notion/credentials", wrap("notion", [&e](const auto& req) { return e.setNotion(body(req)); }));
    s.Post("/linear/credentials", wrap("linear", [&e](const auto& req) { return e.setLinear(body(req)); }));
    s.Post("/gdrive/credentials", wrap("gdrive", [&e](const auto& req) { return e.setGDrive(body(req)); }));
    s.Post("/index/rebuild", wrap("rebuild", [&e](const auto& req) { return e.rebuild(body(req)); }));
    s.Post("/index/clear", wrap("clear", [&e](const auto& req) {
               body(req);
               return e.clear();
           }));
    s.Post("/index/refresh", wrap("refresh", [&e](const auto& req) {
               body(req);
               return e.refresh();
           }));
    s.Post("/index/check", wrap("check", [&e](const auto& req) {
               body(req);
               return e.check();
           }));
    s.Get("/index", wrap("index", [&e](const auto&) { return e.indexState(); }));
    s.Get("/config", wrap("config", [&e](const auto&) { return e.config(); }));
    s.Get("/github/repos", wrap("repos", [&e](const auto&) { return e.githubRepos(); }));
    s.Get("/github/branches", wrap("branches", [&e](const auto& req) {
              if (!req.has_param("repo"))
                  throw BadRequest("repo is missing");
              return e.githubBranches(req.get_param_value("repo"));
          }));
    s.Get("/gdrive/drives", wrap("drives", [&e](const auto&) { return e.gdriveDrives(); }));
    s.Get("/linear/teams", wrap("teams", [&e](const auto&) { return e.linearTeams(); }));
}

} // namespace velmo::engine
