/*
 * Connects the HTTP server to the engine. A request is first judged by its head (token, then body
 * length); then its route's handler, built by wrap, parses the body if needed, calls one Engine
 * method and sends the Reply as JSON. Exceptions from a handler become error replies in wrap, and
 * statuses set by httplib itself get their text from the error handler. The size limits and the
 * token comparison are separate functions, so each check uses the same rule.
 */
#include "Routes.h"

#include "Engine.h"
#include "Http.h"
#include "Log.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace velmo::engine {

namespace {

void send(httplib::Response& res, const Reply& r)
{
    res.status = r.status;
    // dump throws on invalid UTF-8 by default. The replace handler puts in a substitute character
    // instead, which matters because send also runs inside the catch clauses of wrap, where a
    // throw would escape.
    res.set_content(r.body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

using Handler = std::function<Reply(const httplib::Request&)>;

// The name is kept as a bare pointer, so it must outlive the server; the string literals used
// below do. It only labels log lines and need not match the path.
httplib::Server::Handler wrap(const char* name, Handler fn)
{
    return [name, fn](const httplib::Request& req, httplib::Response& res) {
        // What the app lets this request spend on outside services, when it says.
        std::optional<http::Budget> budget;
        // Without a usable header no budget is made. When there is one, it lives until the handler
        // returns, as it is declared outside the try block.
        if (const auto ms = serviceWaitMs(req.get_header_value(kServiceWaitHeader)))
            budget.emplace(std::chrono::milliseconds(*ms));
        try {
            send(res, fn(req));
        } catch (const BadRequest& e) {
            // Clauses are tried in order, so this one must stay ahead of the general one. The
            // message goes back to the caller, whereas other exceptions are described only in the
            // log and answered with a fixed text.
            send(res, Reply{400, {{"error", e.what()}}});
        } catch (const std::exception& e) {
            log::info(std::string(name) + " failed: " + e.what());
            send(res, Reply{500, {{"error", "internal error"}, {"error_kind", "engine"}}});
        }
    };
}

Json body(const httplib::Request& req) { return json::parseBody(req.body); }

// What went wrong in the transport, for statuses httplib sets itself.
std::string transportError(int status, const httplib::Request& req)
{
    const std::string& path = req.path;
    switch (status) {
    case 400: return "malformed request";
    case 404: return "not found";
    case 411: return "length required";
    // Works out the limit again from the same path and content type as the admission check, so the
    // message names the limit that was applied.
    case 413: return "body too large (limit " + limitText(bodyLimit(path, req.get_header_value("Content-Type"))) + ")";
    case 414: return "address too long";
    case 415: return "unsupported content encoding";
    default: return "request failed";
    }
}

} // namespace

// Digits only, so a sign, a blank or a fraction gives nothing. "0" is a valid value and differs
// from a missing header.
std::optional<long long> serviceWaitMs(const std::string& value)
{
    // Nine digits allow at most 999999999, so stoll below cannot overflow and throw.
    if (value.empty() || value.size() > 9 || value.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoll(value);
}

size_t bodyLimit(const std::string& path)
{
    return path == "/ask" || path == "/answer" ? kQuestionBodyLimit : kBodyLimit;
}

size_t bodyLimit(const std::string& path, const std::string& contentType)
{
    // Compares only the beginning, so a type followed by "; charset=utf-8" counts as a form too.
    const bool form = contentType.rfind("application/x-www-form-urlencoded", 0) == 0;
    // The smaller of the two, so that a form never gets more room than its path allows.
    return form ? std::min(kFormBodyLimit, bodyLimit(path)) : bodyLimit(path);
}

// Whole megabytes are given as MB, the rest as KB rounded up: 2097152 gives "2 MB", 1572864 gives
// "1536 KB" and 1500 gives "2 KB".
std::string limitText(size_t bytes)
{
    constexpr size_t mb = 1024 * 1024;
    if (bytes >= mb && bytes % mb == 0)
        return std::to_string(bytes / mb) + " MB";
    return std::to_string((bytes + 1023) / 1024) + " KB";
}

// Searches the raw text of a head that may still be arriving. The name is compared without regard
// to case, the value exactly, apart from blanks and tabs around it.
bool headCarries(std::string_view head, std::string_view name, const std::string& value)
{
    // Complete header lines only: the request line and a line still arriving are skipped.
    size_t at = head.find("\r\n");
    while (at != std::string_view::npos) {
        const size_t start = at + 2;
        const size_t end = head.find("\r\n", start);
        if (end == std::string_view::npos)
            break;
        const std::string_view line = head.substr(start, end - start);
        const size_t colon = line.find(':');
        // The colon must stand right where the name ends, so a longer or shorter header name is
        // ruled out before the letters are compared. It also ensures the line is long enough for
        // std::equal to read.
        if (colon == name.size() &&
            std::equal(name.begin(), name.end(), line.begin(),
                       [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); })) {
            std::string_view v = line.substr(colon + 1);
            while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
                v.remove_prefix(1);
            while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
                v.remove_suffix(1);
            // The first header of this name decides, whether it matches or not; later ones are not
            // looked at.
            return sameSecret(std::string(v), value);
        }
        // The line break that ends this line is also the one the next line starts after.
        at = end;
    }
    return false;
}

// Goes through the longer of the two to its end and gathers the differences, so the time taken
// does not tell where the first wrong character is.
bool sameSecret(const std::string& a, const std::string& b)
{
    // Different lengths count as a difference from the start. Without this, a text would equal
    // itself with NUL bytes added, since missing characters are read as 0 below.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const size_t n = std::max(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= x ^ y;
    }
    return diff == 0;
}

// The handlers hold the engine by reference, so it must live as long as the server can call them.
// The expected header value is copied into each check.
void installRoutes(HttpServer& s, Engine& e, const std::string& token)
{
    const std::string expected = "Bearer " + token;
    // Applies to every path alike; the narrower limits of questions and forms are enforced only in
    // the admission check below.
    s.set_payload_max_length(kBodyLimit);
    // Decided on the head alone, before any body is read.
    s.setAdmission([expected](const httplib::Request& req) -> std::optional<HttpServer::Refusal> {
        // Comes first, so a caller without the token gets 401 whatever else is wrong with the
        // request.
        if (!sameSecret(req.get_header_value("Authorization"), expected))
            return HttpServer::Refusal{401, "unauthorized"};
        // A chunked body has no length to check before it is read.
        if (req.has_header("Transfer-Encoding"))
            return HttpServer::Refusal{411, "length required"};
        // A missing header reads as 0 and passes. A number too large for the type becomes its
        // maximum, which is over the limit and refused.
        const unsigned long long length = std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10);
        if (length > bodyLimit(req.path, req.get_header_value("Content-Type")))
            return HttpServer::Refusal{413, transportError(413, req)};
        return std::nullopt;
    });
    // Gets the bytes of the head and not a parsed request, hence headCarries; the expected value
    // is the one the admission check uses.
    s.setTrusted([expected](std::string_view head) { return headCarries(head, "Authorization", expected); });
    s.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
        // A reply that already has a body, such as an error sent by wrap, keeps its own message.
        if (res.body.empty())
            send(res, Reply{res.status, {{"error", transportError(res.status, req)}}});
    });

    s.Post("/ask", wrap("ask", [&e](const auto& req) { return e.ask(body(req)); }));
    s.Post("/answer", wrap("answer", [&e](const auto& req) { return e.answer(body(req)); }));
    s.Post("/sessions", wrap("sessions", [&e](const auto& req) { return e.newSession(body(req)); }));
    s.Post(R"(/sessions/([A-Za-z0-9-]+)/audio)", wrap("audio", [&e](const auto& req) {
               // The audio is handed over as raw bytes and is not parsed as JSON. The two headers
               // go along as text, empty when missing.
               return e.hear(req.matches[1], req.body, req.get_header_value("X-Gap-Ms"),
                             req.get_header_value("X-Speaker"));
           }));
    s.Post(R"(/sessions/([A-Za-z0-9-]+)/utterances/([A-Za-z0-9-]+)/cards)",
           wrap("cards", [&e](const auto& req) {
               // The result is not used, but the parsing still counts: if it throws, wrap answers
               // with an error and the engine is not called. The other routes that drop the body
               // work the same way.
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
              // Only a missing parameter is refused here, with status 400; an empty "repo=" counts
              // as present and reaches the engine.
              if (!req.has_param("repo"))
                  throw BadRequest("repo is missing");
              return e.githubBranches(req.get_param_value("repo"));
          }));
    s.Get("/gdrive/drives", wrap("drives", [&e](const auto&) { return e.gdriveDrives(); }));
    s.Get("/linear/teams", wrap("teams", [&e](const auto&) { return e.linearTeams(); }));
}

} // namespace velmo::engine
