#pragma once

#include "Http.h"
#include "JsonUtil.h"

#include <string>

namespace velmo::engine {

// Why a request to an outside service (the AI service, Notion, Linear, Google Drive,
// GitHub, Slack) brought no answer of the kind asked for, named for the party that failed:
// the engine's error kind, the host or proxy that failed and the detail the app's words
// take. The same for every road a request takes, so that none calls another's failure its
// own (a sign-in page is never the search engine's fault).
struct ServiceFailure {
    // "network" (no answer), "unresolved" (no name server knows the host), "key" (401/403
    // with the service's own error object), "credit" (402, likewise), "busy" (429, 5xx, a
    // spent rate limit), "connection_refused" (the host refused the connection),
    // "empty_reply" (the host closed the connection without answering), "silent" and
    // "proxy_silent" (the host, or the proxy, said nothing before the wait ended: `detail`
    // the seconds waited), "slow" (the host sent its answer too slowly to finish within the
    // bound on the whole exchange: `detail` likewise), "unasked" (the request's share of the
    // wait was spent before the host was asked), "handshake_reset" (the host reset the connection during the TLS
    // handshake), "certificate",
    // "proxy_certificate", "proxy_auth", "proxy_denied", "proxy_refused", "proxy_unusable"
    // (Response::failure), "service" (a status of no other kind: `detail` is it),
    // "web_page" (a web page in place of the answer; `detail` its status when it came with
    // one that is no success), "unreadable" (an answer that is not the one asked for:
    // `detail` says what it was); "" for none.
    std::string kind;
    std::string host;   // who failed: the service's host, or the proxy
    std::string detail; // the status, a certificate's reason, what was read
    std::string line;   // for the log, naming who failed

    bool failed() const { return !kind.empty(); }

    // The failure of `res`, a request to `url` of `service` (as the log names it: "the ai
    // service", "notion"): none for a 2xx from the host asked. A refusal of the key (401,
    // 403) or a demand for payment (402) is the service's only when it comes as its error
    // object (ownErrorObject): a filter's block page or anything else with that status is
    // named as what it is, with the status, and says nothing of the key.
    static ServiceFailure of(const http::Response& res, const std::string& url, const std::string& service);
    // Whether `res` is the service's own error object: JSON, not a page, an object holding
    // "error", "errors" or "message" (the forms the AI services, Google, Linear, Notion,
    // GitHub and Slack answer a refusal with).
    static bool errorObject(const http::Response& res);
    // Whether `res` is the error object of `service` itself, in the form that service alone
    // answers with: Notion's {"object":"error",…} ("notion"), Google's {"error":{"message":
    // …}} ("google drive"), GitHub's {"message":…} ("github"), Linear's GraphQL {"errors":
    // […]} ("linear"); errorObject for another. JSON
    // of another party's ({"error":"not found"} from a gateway or a filter) is none: only
    // the service's own word takes an item for gone.
    static bool ownErrorObject(const http::Response& res, const std::string& service);
    // Whether `service` itself refused the token: its own 401, in its own error object.
    static bool refusedToken(const http::Response& res, const std::string& service);
    // A 2xx from `host` whose body is not the answer asked for: a web page, or what `what`
    // says it was ("not JSON", "JSON without its results", an error object's message).
    static ServiceFailure unreadable(const std::string& contentType, const std::string& body, const std::string& host,
                                     const std::string& service, const std::string& what);
    static ServiceFailure unreadable(const http::Response& res, const std::string& url, const std::string& service,
                                     const std::string& what);
    // What a JSON body that is not the answer asked for was, for `unreadable`: its error's
    // message when it is an error object, "not JSON", or `otherwise`.
    static std::string whatWasRead(const std::string& body, const std::string& otherwise);

    // Whether an answer is a web page: what a network's sign-in page, a filtering proxy's
    // notice or a site at a mistyped address sends in place of the service's answer.
    static bool isWebPage(const std::string& contentType, const std::string& body);
};

} // namespace velmo::engine
