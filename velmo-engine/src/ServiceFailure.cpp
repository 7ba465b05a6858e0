#include "ServiceFailure.h"

#include "Text.h"

namespace velmo::engine {

namespace {

std::string hostOf(const std::string& url)
{
    const auto parsed = http::parseUrl(url);
    return parsed ? parsed->host : std::string("?");
}

// The log's words for a failure that is not a lost connection, naming who failed.
std::string failureLine(const http::Response& res)
{
    const std::string who = res.party.empty() ? std::string("?") : res.party;
    if (res.failure == "certificate")
        return "the certificate of " + who + " was refused (" + res.reason + ")";
    if (res.failure == "proxy_certificate")
        return "the certificate of the proxy " + who + " was refused (" + res.reason + ")";
    if (res.failure == "proxy_auth")
        return "the proxy " + who + " asks for a password (407)";
    if (res.failure == "proxy_denied")
        return res.reason.empty() ? "the proxy " + who + " hung up before the connection was made"
                                  : "the proxy " + who + " refused the connection (" + res.reason + ")";
    if (res.failure == "proxy_refused")
        return "the proxy " + who + " refused the connection or cannot be reached (" + res.transportError + ")";
    if (res.failure == "proxy_unusable")
        return res.reason.empty() ? "the proxy " + who + " is of a kind that cannot be used" : res.transportError;
    if (res.failure == "connection_refused")
        return who + " refused the connection (" + res.transportError + ")";
    if (res.failure == "empty_reply")
        return who + " closed the connection without answering (" + res.transportError + ")";
    if (res.failure == "silent")
        return who + " answered nothing within " + res.reason + " s (" + res.transportError + ")";
    if (res.failure == "slow")
        return who + " sent too slowly: not its whole answer within " + res.reason + " s (" + res.transportError + ")";
    if (res.failure == "unasked")
        return res.transportError;
    if (res.failure == "proxy_silent")
        return "the proxy " + who + " answered nothing within " + res.reason + " s (" + res.transportError + ")";
    if (res.failure == "handshake_reset")
        return who + " reset the connection during the TLS handshake (" + res.transportError + ")";
    return res.transportError;
}

} // namespace

ServiceFailure ServiceFailure::of(const http::Response& res, const std::string& url, const std::string& service)
{
    ServiceFailure f;
    const std::string host = hostOf(url);
    // Only the host the request was made for speaks for it: an answer from another (a
    // redirect followed) is none.
    if (res.ok() && res.answeredBy == host)
        return f;
    f.kind = res.ok() ? "network" : http::errorKind(res);
    f.line = res.status ? service + " " + host + " answered " + std::to_string(res.status)
                        : service + " " + host + " unreachable (" + res.transportError + ")";
    // A status of none of the named kinds (a wrong path's 404, another 4xx, a redirect not
    // followed) is the service's own answer: named with its host and status, never taken
    // for a failure of the search engine.
    if (f.kind == "engine" && res.status != 0) {
        f.kind = "service";
        f.host = host;
        f.detail = std::to_string(res.status);
        f.line = service + " " + host + " answered " + std::to_string(res.status);
    }
    // A refusal of the key or a demand for payment that is not the service's own error
    // object (a filtering proxy's block page, another content) is named as what it is.
    if ((f.kind == "key" || f.kind == "credit") && !ownErrorObject(res, service)) {
        const std::string status = std::to_string(res.status);
        if (isWebPage(res.header("Content-Type"), res.body)) {
            f.kind = "web_page";
            f.detail = status;
            f.line = service + " " + host + " answered " + status +
                     " with a web page, not its answer (a page of the network may be in the way)";
        } else {
            f.kind = "unreadable";
            f.detail = status + ": " + (res.body.empty() ? std::string("nothing") : whatWasRead(res.body, "JSON without an error"));
            f.line = service + " " + host + " answered what cannot be read (" + f.detail + ")";
        }
        f.host = host;
    }
    // A name no one knows is no lost connection: the address is the trouble.
    if (res.unresolved) {
        f.kind = "unresolved";
        f.host = host;
        f.line = "no name server knows the address of " + service + " " + host;
    }
    // A refused certificate or a proxy is named with the party that failed, which is the
    // proxy, not the service, when the proxy failed.
    if (!res.failure.empty()) {
        f.kind = res.failure;
        f.host = res.party;
        f.detail = res.reason;
        f.line = failureLine(res);
    }
    return f;
}

ServiceFailure ServiceFailure::unreadable(const std::string& contentType, const std::string& body,
                                          const std::string& host, const std::string& service, const std::string& what)
{
    ServiceFailure f;
    f.host = host;
    if (isWebPage(contentType, body)) {
        f.kind = "web_page";
        f.detail = "a web page";
        f.line = service + " " + host +
                 " answered with a web page, not its answer (a sign-in page of the network may be in the way)";
    } else {
        f.kind = "unreadable";
        f.detail = what;
        f.line = service + " " + host + " answered what cannot be read (" + what + ")";
    }
    return f;
}

ServiceFailure ServiceFailure::unreadable(const http::Response& res, const std::string& url, const std::string& service,
                                          const std::string& what)
{
    return unreadable(res.header("Content-Type"), res.body, hostOf(url), service, what);
}

std::string ServiceFailure::whatWasRead(const std::string& body, const std::string& otherwise)
{
    const Json j = Json::parse(body, nullptr, false);
    if (j.is_discarded())
        return "not JSON";
    if (j.is_object() && j.contains("error")) {
        const Json& e = j["error"];
        std::string message = e.is_string() ? e.get<std::string>() : json::str(e, "message");
        message = text::clip(text::trim(text::sanitize(message)), 200);
        return message.empty() ? std::string("an error") : "an error: " + message;
    }
    return otherwise;
}

bool ServiceFailure::errorObject(const http::Response& res)
{
    if (isWebPage(res.header("Content-Type"), res.body))
        return false;
    const Json j = Json::parse(res.body, nullptr, false);
    // GitHub, Google, Linear and Slack name their refusals under "error", "errors" or
    // "message"; Notion's error object says what it is: {"object":"error","code":…}.
    return j.is_object() && (j.contains("error") || j.contains("errors") || j.contains("message") ||
                             (j.contains("object") && j["object"] == "error"));
}

bool ServiceFailure::ownErrorObject(const http::Response& res, const std::string& service)
{
    if (!errorObject(res))
        return false;
    const Json j = Json::parse(res.body, nullptr, false);
    if (service == "notion")
        return j.contains("object") && j["object"] == "error";
    if (service == "google drive")
        return j.contains("error") && j["error"].is_object() && j["error"].contains("message") &&
               j["error"]["message"].is_string();
    if (service == "github")
        return j.contains("message") && j["message"].is_string();
    if (service == "linear")
        return j.contains("errors") && j["errors"].is_array();
    return true;
}

bool ServiceFailure::refusedToken(const http::Response& res, const std::string& service)
{
    return res.status == 401 && ownErrorObject(res, service);
}

bool ServiceFailure::isWebPage(const std::string& contentType, const std::string& body)
{
    if (text::lowerAscii(contentType).find("html") != std::string::npos)
        return true;
    const std::string head = text::lowerAscii(text::trim(body.substr(0, 1024)));
    return text::startsWith(head, "<!doctype html") || text::startsWith(head, "<html") ||
           head.find("<html") != std::string::npos || head.find("<head") != std::string::npos;
}

} // namespace velmo::engine
