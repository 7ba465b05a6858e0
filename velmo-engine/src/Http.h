#pragma once

#include <httplib.h>

#include <optional>
#include <string>

namespace velmo::engine::http {

struct Url {
    std::string scheme; // "http" or "https"
    std::string host;
    int port = 0;
    std::string path; // without a trailing "/"; may be empty
    std::string origin() const;
};

// An address read by the rule the app reads its own by: surrounding blanks dropped, the
// scheme http or https in any case, a host of letters, digits, ".", "-" and "_" (or an IPv6
// address in brackets), no user information, a port from 1 to 65535, and a path that
// begins with "/". Anything else is no address.
std::optional<Url> parseUrl(const std::string& text);
bool isLoopback(const std::string& host);
// A secret may only travel encrypted, or to this computer.
bool mayCarrySecrets(const Url& url);
// Why a secret may not travel to `text`: "" when it may, "malformed" when it is no
// address by parseUrl's rule, "not https" when it is an address of another scheme or plain
// http to another computer. The app judges the addresses it hands over by the same rule.
std::string addressProblem(const std::string& text);

struct Request {
    std::string method = "GET";
    std::string url; // absolute
    httplib::Headers headers;
    std::string body;
    std::string contentType;
    httplib::MultipartFormDataItems form; // sent as multipart/form-data when not empty
    int timeoutSeconds = 20;
};

struct Response {
    int status = 0; // 0: no HTTP answer (see transportError)
    std::string body;
    httplib::Headers headers;
    std::string transportError;
    bool stopped = false; // ended by stopAll(), not by the service or the network
    bool unresolved = false; // no name server knows the service's host name
    // Why no answer came when it is more than a lost connection: "certificate" (the
    // service's TLS certificate was refused; `reason` is libcurl's why), "proxy_certificate"
    // (the proxy's, likewise), "proxy_auth" (the proxy asks for
    // a password: 407), "proxy_refused" (the proxy refused the connection, or no name server
    // knows it), "proxy_unusable" (a proxy of a kind libcurl cannot use); "" otherwise.
    // `party` is who failed: the service's host, or the proxy as host[:port] (never its
    // user or password).
    std::string failure;
    std::string party;
    std::string reason;
    std::string answeredBy; // the host whose answer this is, after the redirects followed
    bool ok() const { return status >= 200 && status < 300; }
    std::string header(const std::string& name) const;
};

// Sends `request` with libcurl, through the proxy the environment names as libcurl reads
// it (http_proxy, https_proxy or HTTPS_PROXY, all_proxy or ALL_PROXY, no_proxy or
// NO_PROXY), this computer always directly. Nothing is sent to an address a secret may not
// travel to. A redirect is followed to the same host when it stays on https (or on this
// computer); to another host only for a GET without a body, to https (or this computer)
// and without the Authorization header. A redirect that would send the request again as
// another (a POST turned into a GET without its body: 301, 302 and 303) is not followed
// either: any redirect not followed is the answer, its 3xx as it came.
Response send(const Request& request);

// The engine is stopping: every outside call still out ends at once (stopped, with no
// answer), and every later one ends before it starts. A stopping engine waits for no
// service and no name server.
void stopAll();

// The engine's error kind for a failed outside call: "network" without an answer,
// "key" for 401/403, "credit" for 402, "busy" for 429, 5xx and a 403 that names a spent
// rate limit (X-RateLimit-Remaining: 0, or Retry-After), "engine" otherwise.
std::string errorKind(const Response& response);

// Percent-encodes a query value.
std::string encodeQuery(const std::string& value);

} // namespace velmo::engine::http
