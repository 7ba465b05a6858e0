#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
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
// scheme http or https in any case, no user information, a host name of at most 253
// characters in parts of 1 to 63 letters, digits, "-" and "_" separated by "." (none
// beginning or ending with "-"; one ending in a number is an IPv4 address of four numbers
// from 0 to 255) or an IPv6 address in brackets, a port from 1 to 65535, and a path that
// begins with "/". Anything else is no address.
std::optional<Url> parseUrl(const std::string& text);
bool isLoopback(const std::string& host);
// A secret may only travel encrypted, or to this computer.
bool mayCarrySecrets(const Url& url);
// Why a secret may not travel to `text`, an address the engine is given (whose path the
// requests' paths are added to): "" when it may, "malformed" when it is no address by
// parseUrl's rule or its path holds what a URL path may not (a blank, a query, a
// fragment), "not https" when it is an address of another scheme or plain http to another
// computer. The app judges the addresses it hands over by the same rule.
std::string addressProblem(const std::string& text);
// The same, with why an address is malformed ("malformed: it holds a user name or password,
// which is not taken"), for the log.
std::string addressProblemWhy(const std::string& text);
// An address as the log shows it: the user information, which may be a password, as "…@",
// and nothing after the path.
std::string shownAddress(const std::string& text);

struct Request {
    std::string method = "GET";
    std::string url; // absolute
    httplib::Headers headers;
    std::string body;
    std::string contentType;
    httplib::MultipartFormDataItems form; // sent as multipart/form-data when not empty
    // Silence: nothing received for this long ends the exchange.
    int timeoutSeconds = 20;
    // The whole exchange, answered or not: a host that keeps sending a byte now and then is
    // not waited on for ever. 0: three times `timeoutSeconds`.
    int wholeSeconds = 0;
    // A keyed GET whose answer the service hands to another host of its own, asked there
    // without the key (GitHub's repository archive, served from its download host): the one
    // keyed request that is followed to another host.
    bool handedOn = false;
    // The moment by which the whole exchange ends, answered or not (send() sets it from the
    // Budget of the thread that asks), when it comes before `wholeSeconds` are over. A call
    // with less than a usable wait left of it is not made (Response::failure "unasked").
    std::optional<std::chrono::steady_clock::time_point> deadline;
};

// What one of the app's requests lets the engine spend waiting on outside services: the
// app waits on the engine longer than that, so that a service that is slow or silent is
// named by the engine as the one that failed, and the engine answers before the app gives
// up on it. Held by the thread that answers the request; every send() on that thread ends
// by the budget's end, whatever its own bound.
class Budget {
public:
    explicit Budget(std::chrono::milliseconds length);
    ~Budget();
    Budget(const Budget&) = delete;
    Budget& operator=(const Budget&) = delete;

private:
    std::optional<std::chrono::steady_clock::time_point> m_outer;
};
// The time left of the calling thread's budget; none when it has none.
std::optional<std::chrono::milliseconds> budgetLeft();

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
    // a password: 407), "proxy_denied" (the proxy answered the tunnel's CONNECT with another
    // refusal, its status in `reason`, or hung up on it: `reason` empty), "proxy_refused" (the
    // proxy refused the connection, or no name server knows it), "proxy_unusable" (a proxy of
    // a kind libcurl cannot use, or the desktop's settings that cannot be followed: then
    // `reason` is the answer's `blocker`), "connection_refused" (the service's host turned
    // the connection away), "empty_reply" (it closed the connection without a status),
    // "silent" (the host took the request and said nothing before the wait ended: `reason`
    // is the seconds waited), "slow" (the host began its answer but sent it too slowly to
    // finish within the bound on the whole exchange: `reason` likewise), "proxy_silent" (the
    // proxy said nothing before the tunnel to the https host was made: the host was never
    // reached), "unasked" (what was left of the request's share of the wait was spent before
    // the call, by the engine's work or calls before it: the host was never asked, `party` is
    // it); "" otherwise.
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
// NO_PROXY), else the desktop's (desktopProxy), this computer always directly. Nothing is sent to an address a secret may not
// travel to. A redirect is followed to the same host when it stays on https (or on this
// computer); to another host only for a GET without a body that carries no key (no
// Authorization or Cookie header, no key or token in its query), or one `handedOn`, to
// https (or this computer) and without the Authorization header: another host's answer is
// never taken for the service's. A redirect that would send the request again as
// another (a POST turned into a GET without its body: 301, 302 and 303) is not followed
// either: any redirect not followed is the answer, its 3xx as it came.
Response send(const Request& request);

// What the desktop's proxy settings say, as far as the engine must know before it asks
// libproxy: read as libproxy's own plug-ins read them (GNOME's through GSettings in a
// GNOME or MATE session, KDE's through kreadconfig5 in a KDE one).
struct DesktopProxySettings {
    enum class Mode { none, manual, pac, wpad };
    std::string desktop; // "GNOME", "KDE"; "" when the session's settings are neither
    Mode mode = Mode::none; // none also for KDE's "use the environment's variables"
    std::string pac; // the PAC file's address (Mode::pac)
    static DesktopProxySettings read();
};

// Which of libproxy's plug-ins are installed: those that read GNOME's and KDE's settings,
// and one that runs a PAC file.
struct ProxyPlugins {
    bool gnome = false;
    bool kde = false;
    bool pacRunner = false;
    static ProxyPlugins installed();
};

// The desktop's proxy for a request: `proxy` ("" for none), or `unusable` naming one that
// cannot be used ("pac+http://…", "wpad://", "GNOME's proxy settings"), `why` (for the log)
// and `blocker`, what keeps it from being followed as the app reads it: "gnome_plugin" and
// "kde_plugin" (libproxy's plug-in that reads those settings is not installed),
// "pac_runner" (no PAC runner is), "pac_address" (a PAC file at an address libproxy cannot
// fetch). libproxy (`ask`) is asked only when the settings name a proxy it can follow; it
// never answers from the environment, whose variables the rule above has read already.
struct DesktopProxyAnswer {
    std::string proxy;
    std::string unusable;
    std::string why;
    std::string blocker;
};
DesktopProxyAnswer desktopProxy(const DesktopProxySettings& settings, const ProxyPlugins& plugins,
                                const std::function<std::string()>& ask);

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
