#include "Http.h"

#include "Text.h"

#include <arpa/inet.h>
#include <cctype>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <system_error>
#include <thread>

namespace velmo::engine::http {

std::string Url::origin() const
{
    const bool defaultPort = (scheme == "https" && port == 443) || (scheme == "http" && port == 80);
    return scheme + "://" + host + (defaultPort ? "" : ":" + std::to_string(port));
}

std::optional<Url> parseUrl(const std::string& textIn)
{
    const std::string t = text::trim(textIn);
    Url u;
    size_t rest;
    if (text::startsWith(t, "https://")) {
        u.scheme = "https";
        u.port = 443;
        rest = 8;
    } else if (text::startsWith(t, "http://")) {
        u.scheme = "http";
        u.port = 80;
        rest = 7;
    } else {
        return std::nullopt;
    }
    const size_t slash = t.find('/', rest);
    std::string hostPort = t.substr(rest, slash == std::string::npos ? std::string::npos : slash - rest);
    u.path = slash == std::string::npos ? "" : t.substr(slash);
    if (hostPort.empty() || hostPort.find('@') != std::string::npos)
        return std::nullopt;
    if (hostPort.front() == '[') {
        const size_t close = hostPort.find(']');
        if (close == std::string::npos)
            return std::nullopt;
        u.host = hostPort.substr(1, close - 1);
        if (close + 1 < hostPort.size()) {
            if (hostPort[close + 1] != ':')
                return std::nullopt;
            u.port = std::atoi(hostPort.c_str() + close + 2);
        }
    } else {
        const size_t colon = hostPort.rfind(':');
        if (colon != std::string::npos) {
            u.host = hostPort.substr(0, colon);
            const std::string p = hostPort.substr(colon + 1);
            if (p.empty() || p.find_first_not_of("0123456789") != std::string::npos)
                return std::nullopt;
            u.port = std::atoi(p.c_str());
        } else {
            u.host = hostPort;
        }
    }
    if (u.host.empty() || u.port <= 0 || u.port > 65535)
        return std::nullopt;
    for (char c : u.host)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '_'))
            return std::nullopt;
    while (!u.path.empty() && u.path.back() == '/')
        u.path.pop_back();
    return u;
}

bool isLoopback(const std::string& host)
{
    // Compared as parsed addresses: "127.example.com" is a name anyone can point anywhere.
    if (text::lowerAscii(host) == "localhost")
        return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6) ||
               (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    return false;
}

bool mayCarrySecrets(const Url& url) { return url.scheme == "https" || isLoopback(url.host); }

std::string Response::header(const std::string& name) const
{
    for (const auto& [k, v] : headers)
        if (text::lowerAscii(k) == text::lowerAscii(name))
            return v;
    return {};
}

namespace {

// Whether the name servers say that no address has `host`. An address written as
// numbers has itself; a name server that does not answer says nothing either way.
bool unknownName(const std::string& host)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0) {
        ::freeaddrinfo(found);
        return false;
    }
    hints.ai_flags = 0;
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc == 0)
        ::freeaddrinfo(found);
    return rc == EAI_NONAME || rc == EAI_NODATA;
}

Response exchange(const Request& request)
{
    Response out;
    auto url = parseUrl(request.url);
    if (!url) {
        out.transportError = "bad address";
        return out;
    }
    // Everything after the origin, query included, is the path of the request.
    std::string path = "/";
    {
        const size_t schemeEnd = request.url.find("://");
        const size_t slash = request.url.find('/', schemeEnd + 3);
        if (slash != std::string::npos)
            path = request.url.substr(slash);
    }
    httplib::Client client(url->origin());
    client.set_connection_timeout(std::min(request.timeoutSeconds, 10), 0);
    client.set_read_timeout(request.timeoutSeconds, 0);
    client.set_write_timeout(request.timeoutSeconds, 0);
    client.set_follow_location(true);
    client.set_keep_alive(false);
    auto res = [&]() -> httplib::Result {
        if (request.method == "GET")
            return client.Get(path, request.headers);
        if (!request.form.empty())
            return client.Post(path, request.headers, request.form);
        return client.Post(path, request.headers, request.body,
                           request.contentType.empty() ? "application/json" : request.contentType);
    }();
    if (!res) {
        out.transportError = httplib::to_string(res.error());
        // httplib says only that it could not connect, for a name no one knows as for a
        // refused connection: the name servers are asked once more which it was.
        if (res.error() == httplib::Error::Connection && unknownName(url->host)) {
            out.unresolved = true;
            out.transportError = "no address for " + url->host;
        }
        return out;
    }
    out.status = res->status;
    out.body = std::move(res->body);
    out.headers = res->headers;
    return out;
}

// The stop switch, and the calls waiting on their exchange.
std::mutex g_callsMutex;
std::condition_variable g_callsChanged;
bool g_stopped = false;

Response stoppedResponse()
{
    Response out;
    out.transportError = "stopped";
    out.stopped = true;
    return out;
}

} // namespace

Response send(const Request& request)
{
    // The exchange runs on a thread of its own, which the caller waits for unless the
    // engine stops first. A name lookup (getaddrinfo) cannot be interrupted and may wait
    // on a name server that never answers for its whole time-out, and a service may be
    // slow to answer: at a stop the caller returns at once and the exchange is left to
    // end with the process. Everything the exchange uses is its own.
    struct Call {
        Request request;
        Response response;
        bool done = false;
    };
    auto call = std::make_shared<Call>();
    {
        std::lock_guard lock(g_callsMutex);
        if (g_stopped)
            return stoppedResponse();
    }
    call->request = request;
    std::thread worker;
    try {
        worker = std::thread([call] {
            Response response = exchange(call->request);
            std::lock_guard lock(g_callsMutex);
            call->response = std::move(response);
            call->done = true;
            g_callsChanged.notify_all();
        });
    } catch (const std::system_error&) {
        return exchange(request); // no thread to spare: the call waits as it is
    }
    std::unique_lock lock(g_callsMutex);
    g_callsChanged.wait(lock, [&] { return call->done || g_stopped; });
    if (!call->done) {
        worker.detach();
        return stoppedResponse();
    }
    lock.unlock();
    worker.join();
    return std::move(call->response);
}

void stopAll()
{
    std::lock_guard lock(g_callsMutex);
    g_stopped = true;
    g_callsChanged.notify_all();
}

std::string errorKind(const Response& r)
{
    if (r.status == 0)
        return "network";
    // A service that is only holding back (GitHub answers a spent rate limit, and its
    // secondary limits, with 403) has not refused the key: the login stays good.
    if (r.status == 403 && (r.header("X-RateLimit-Remaining") == "0" || !r.header("Retry-After").empty()))
        return "busy";
    if (r.status == 401 || r.status == 403)
        return "key";
    if (r.status == 402)
        return "credit";
    if (r.status == 429 || r.status >= 500)
        return "busy";
    return "engine";
}

std::string encodeQuery(const std::string& value)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

} // namespace velmo::engine::http
