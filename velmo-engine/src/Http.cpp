#include "Http.h"

#include "Log.h"
#include "Text.h"

#include <curl/curl.h>
#include <gio/gio.h>
#include <proxy.h>

#include <dlfcn.h>

#include <arpa/inet.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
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
    const std::string shownHost = host.find(':') == std::string::npos ? host : "[" + host + "]";
    return scheme + "://" + shownHost + (defaultPort ? "" : ":" + std::to_string(port));
}

namespace {

// A dotted-decimal IPv4 address: four numbers from 0 to 255, without leading zeros.
bool dottedQuad(const std::string& host)
{
    in_addr v4{};
    return ::inet_pton(AF_INET, host.c_str(), &v4) == 1;
}

// A number as a resolver takes a part of an IPv4 address: decimal digits, or "0x" and
// hexadecimal ones.
bool numericPart(const std::string& part)
{
    if (part.size() > 2 && (part[0] == '0') && (part[1] == 'x' || part[1] == 'X'))
        return part.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos;
    return !part.empty() && part.find_first_not_of("0123456789") == std::string::npos;
}

// What is wrong with a host name, "" when nothing is: it is at most 253 characters (one
// trailing "." aside), made of parts of 1 to 63 letters, digits, "-" and "_" separated by
// ".", none beginning or ending with "-" (what a name server can hold); and one whose last
// part is a number is an IPv4 address as four numbers from 0 to 255 (the resolver would
// read "127.1" or "0x7f.0.0.1" as some address, each reader its own way).
std::string hostNameProblem(std::string host)
{
    if (!host.empty() && host.back() == '.')
        host.pop_back();
    if (host.empty())
        return "it names no host";
    if (host.size() > 253)
        return "its host name is longer than 253 characters";
    std::string last;
    size_t start = 0;
    while (true) {
        const size_t dot = host.find('.', start);
        const std::string part = host.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (part.empty())
            return "its host name has an empty part";
        if (part.size() > 63)
            return "a part of its host name is longer than 63 characters";
        for (char c : part)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'))
                return "its host name holds a character other than letters, digits, \".\", \"-\" and \"_\"";
        if (part.front() == '-' || part.back() == '-')
            return "a part of its host name begins or ends with \"-\"";
        last = part;
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    if (numericPart(last) && !dottedQuad(host))
        return "its host is a number but not an address of four numbers from 0 to 255";
    return {};
}

// Whether `path` ("" or beginning with "/") holds only what a URL path may: letters,
// digits, "-._~!$&'()*+,;=:@/", "%" with two hexadecimal digits, and bytes of letters beyond
// ASCII. A query or a fragment has no place in an address that paths are added to.
bool validPath(const std::string& path)
{
    static const std::string allowed = "-._~!$&'()*+,;=:@/";
    for (size_t i = 0; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if ((std::isalnum(c) && c < 0x80) || c >= 0x80)
            continue;
        if (c == '%' && i + 2 < path.size() && std::isxdigit(static_cast<unsigned char>(path[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(path[i + 2]))) {
            i += 2;
            continue;
        }
        if (allowed.find(char(c)) == std::string::npos)
            return false;
    }
    return true;
}

// Why `text` is no address by parseUrl's rule ("" when it is one); with `configured`, by
// the rule of an address given to the engine, whose path requests' paths are added to.
std::string malformedWhy(const std::string& textIn, bool configured)
{
    const std::string t = text::trim(textIn);
    const size_t schemeEnd = t.find("://");
    if (schemeEnd == std::string::npos)
        return "it is not scheme://host";
    const std::string scheme = text::lowerAscii(t.substr(0, schemeEnd));
    if (scheme != "https" && scheme != "http")
        return "its scheme is neither http nor https";
    const size_t rest = schemeEnd + 3;
    const size_t slash = t.find('/', rest);
    const std::string hostPort = t.substr(rest, slash == std::string::npos ? std::string::npos : slash - rest);
    const std::string path = slash == std::string::npos ? "" : t.substr(slash);
    if (hostPort.empty())
        return "it names no host";
    // Before anything else: such an address may look whole once its user information is
    // left out.
    if (hostPort.find('@') != std::string::npos)
        return "it holds a user name or password, which is not taken";
    std::string host;
    std::string portText;
    bool portNamed = false;
    if (hostPort.front() == '[') {
        const size_t close = hostPort.find(']');
        if (close == std::string::npos)
            return "its IPv6 address has no closing \"]\"";
        host = hostPort.substr(1, close - 1);
        in6_addr v6{};
        if (::inet_pton(AF_INET6, host.c_str(), &v6) != 1)
            return "its host is not an IPv6 address";
        if (close + 1 < hostPort.size()) {
            if (hostPort[close + 1] != ':')
                return "its IPv6 address is followed by something other than a port";
            portNamed = true;
            portText = hostPort.substr(close + 2);
        }
    } else {
        const size_t colon = hostPort.find(':');
        host = hostPort.substr(0, colon);
        if (colon != std::string::npos) {
            portNamed = true;
            portText = hostPort.substr(colon + 1);
        }
        if (const std::string problem = hostNameProblem(host); !problem.empty())
            return problem;
    }
    if (portNamed) {
        const bool digits = !portText.empty() && portText.size() <= 5 &&
                            portText.find_first_not_of("0123456789") == std::string::npos;
        const int port = digits ? std::atoi(portText.c_str()) : 0;
        if (port < 1 || port > 65535)
            return "its port is not a number from 1 to 65535";
    }
    if (configured && !validPath(path))
        return "its path holds a blank, a query or another character a path may not";
    return {};
}

} // namespace

std::optional<Url> parseUrl(const std::string& textIn)
{
    if (!malformedWhy(textIn, false).empty())
        return std::nullopt;
    const std::string t = text::trim(textIn);
    Url u;
    const size_t schemeEnd = t.find("://");
    u.scheme = text::lowerAscii(t.substr(0, schemeEnd));
    u.port = u.scheme == "https" ? 443 : 80;
    const size_t rest = schemeEnd + 3;
    const size_t slash = t.find('/', rest);
    const std::string hostPort = t.substr(rest, slash == std::string::npos ? std::string::npos : slash - rest);
    u.path = slash == std::string::npos ? "" : t.substr(slash);
    size_t portAt = std::string::npos;
    if (hostPort.front() == '[') {
        const size_t close = hostPort.find(']');
        u.host = hostPort.substr(1, close - 1);
        if (close + 1 < hostPort.size())
            portAt = close + 2;
    } else {
        const size_t colon = hostPort.find(':');
        u.host = hostPort.substr(0, colon);
        if (colon != std::string::npos)
            portAt = colon + 1;
    }
    if (portAt != std::string::npos)
        u.port = std::atoi(hostPort.c_str() + portAt);
    u.host = text::lowerAscii(u.host);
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

std::string addressProblem(const std::string& textIn)
{
    const auto url = parseUrl(textIn);
    if (url && malformedWhy(textIn, true).empty())
        return mayCarrySecrets(*url) ? "" : "not https";
    // An address of another scheme is one a secret may not travel to, not a malformed one.
    const std::string t = text::trim(textIn);
    const size_t schemeEnd = t.find("://");
    if (schemeEnd != std::string::npos && schemeEnd > 0) {
        const std::string scheme = text::lowerAscii(t.substr(0, schemeEnd));
        const bool letters = scheme.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789+.-") == std::string::npos;
        if (letters && scheme != "http" && scheme != "https")
            return "not https";
    }
    return "malformed";
}

std::string addressProblemWhy(const std::string& textIn)
{
    const std::string problem = addressProblem(textIn);
    if (problem != "malformed")
        return problem;
    const std::string why = malformedWhy(textIn, true);
    return why.empty() ? problem : problem + ": " + why;
}

std::string shownAddress(const std::string& textIn)
{
    std::string t = text::trim(textIn);
    const size_t schemeEnd = t.find("://");
    const size_t rest = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
    size_t end = t.find('/', rest);
    if (end == std::string::npos)
        end = t.size();
    // The user information, whatever it holds, is never shown: it may be a password.
    const size_t at = end > rest ? t.rfind('@', end - 1) : std::string::npos;
    if (at != std::string::npos && at >= rest)
        t.replace(rest, at + 1 - rest, "…@");
    // Nor what follows the path, which may hold a key: that there is something is shown.
    const size_t cut = t.find_first_of("?#", rest);
    if (cut != std::string::npos)
        t = t.substr(0, cut + 1) + "…";
    return t;
}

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

struct Received {
    std::string body;
    httplib::Headers headers;
};

size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto* r = static_cast<Received*>(user);
    const size_t n = size * count;
    const std::string line = text::trim(std::string_view(data, n));
    if (text::startsWith(line, "HTTP/")) {
        // A new answer begins (after a "100 Continue"): only the last counts.
        r->headers.clear();
        return n;
    }
    const size_t colon = line.find(':');
    if (colon != std::string::npos && colon > 0)
        r->headers.emplace(text::trim(line.substr(0, colon)), text::trim(line.substr(colon + 1)));
    return n;
}

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    static_cast<Received*>(user)->body.append(data, size * count);
    return size * count;
}

// The hosts reached directly whatever proxy the environment names: its own list (as
// libcurl reads it: no_proxy, else NO_PROXY) and this computer.
std::string directHosts()
{
    const char* lower = std::getenv("no_proxy");
    const char* upper = std::getenv("NO_PROXY");
    const std::string given = text::trim(lower ? lower : upper ? upper : "");
    std::string out;
    size_t i = 0;
    while (i < given.size()) {
        const size_t end = given.find_first_of(", \t", i);
        const std::string token = given.substr(i, end == std::string::npos ? std::string::npos : end - i);
        if (token == "*")
            return "*";
        if (!token.empty())
            out += (out.empty() ? "" : ",") + token;
        if (end == std::string::npos)
            break;
        i = end + 1;
    }
    return out + (out.empty() ? "" : ",") + "localhost,127.0.0.0/8,::1";
}

// Whether the environment names any proxy, as libcurl reads it (set, even if empty).
bool environmentNamesProxy()
{
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        if (std::getenv(name))
            return true;
    return false;
}

// libproxy's answer for `url` (its first proxy): "" for none. libproxy's "socks://" is a
// SOCKS proxy of any version: the fifth.
std::string libproxyAnswer(const std::string& url)
{
    // One factory for the process: it loads libproxy's modules once, and serialises the
    // lookups of several threads itself.
    static pxProxyFactory* const factory = px_proxy_factory_new();
    if (!factory)
        return {};
    char** proxies = px_proxy_factory_get_proxies(factory, url.c_str());
    std::string first = proxies && proxies[0] ? proxies[0] : "";
    px_proxy_factory_free_proxies(proxies);
    if (first == "direct://")
        return {};
    if (text::startsWith(first, "socks://"))
        first = "socks5://" + first.substr(8);
    return first;
}

std::string envOr(const char* name, const std::string& fallback = {})
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : fallback;
}

// The first line kreadconfig5 prints for a key of KDE's proxy settings, as libproxy's KDE
// plug-in reads them; `fallback` when it cannot be run.
std::string kdeSetting(const char* key, const char* fallback)
{
    const std::string command = std::string("kreadconfig5 --file kioslaverc --group 'Proxy Settings' --key '") + key +
                                "' --default '" + fallback + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return fallback;
    std::string out;
    char buffer[512];
    while (out.size() < 4096 && std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    const int status = ::pclose(pipe);
    if (status != 0)
        return fallback;
    return text::trim(out.substr(0, out.find('\n')));
}

} // namespace

DesktopProxySettings DesktopProxySettings::read()
{
    DesktopProxySettings out;
    const std::string session = envOr("DESKTOP_SESSION");
    // The sessions libproxy's own plug-ins follow, tested as they test them.
    if (std::getenv("GNOME_DESKTOP_SESSION_ID") || session == "gnome" || session == "mate") {
        out.desktop = "GNOME";
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        GSettingsSchema* schema =
            source ? g_settings_schema_source_lookup(source, "org.gnome.system.proxy", TRUE) : nullptr;
        if (!schema)
            return out;
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        gchar* mode = g_settings_get_string(settings, "mode");
        gchar* pac = g_settings_get_string(settings, "autoconfig-url");
        const std::string m = mode ? mode : "";
        out.pac = pac ? pac : "";
        out.mode = m == "manual" ? Mode::manual : m == "auto" ? (out.pac.empty() ? Mode::wpad : Mode::pac) : Mode::none;
        g_free(mode);
        g_free(pac);
        g_object_unref(settings);
        g_settings_schema_unref(schema);
        return out;
    }
    if (std::getenv("KDE_FULL_SESSION")) {
        out.desktop = "KDE";
        const std::string type = kdeSetting("ProxyType", "-1");
        if (type == "1")
            out.mode = Mode::manual;
        else if (type == "2") {
            out.pac = kdeSetting("Proxy Config Script", "");
            out.mode = out.pac.empty() ? Mode::wpad : Mode::pac;
        } else if (type == "3")
            out.mode = Mode::wpad;
        // "4", the environment's variables: already read by the rule above.
    }
    return out;
}

ProxyPlugins ProxyPlugins::installed()
{
    ProxyPlugins out;
    std::vector<std::filesystem::path> folders;
    if (const char* path = std::getenv("PX_MODULE_PATH"))
        folders.emplace_back(path);
    else {
        // libproxy's own folder: "libproxy/<version>/modules" beside the library.
        Dl_info info{};
        if (::dladdr(reinterpret_cast<void*>(&px_proxy_factory_new), &info) && info.dli_fname) {
            std::error_code ec;
            const auto base = std::filesystem::path(info.dli_fname).parent_path() / "libproxy";
            for (const auto& version : std::filesystem::directory_iterator(base, ec))
                folders.push_back(version.path() / "modules");
        }
    }
    for (const auto& folder : folders) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            const std::string name = entry.path().filename().string();
            out.gnome = out.gnome || name == "config_gnome3.so";
            out.kde = out.kde || name == "config_kde.so";
            out.pacRunner = out.pacRunner || (text::startsWith(name, "pacrunner_") && text::endsWith(name, ".so"));
        }
    }
    return out;
}

DesktopProxyAnswer desktopProxy(const DesktopProxySettings& settings, const ProxyPlugins& plugins,
                                const std::function<std::string()>& ask)
{
    using Mode = DesktopProxySettings::Mode;
    DesktopProxyAnswer out;
    // No desktop settings followed, or none naming a proxy: libproxy is not asked, so that
    // it reads no variable of the environment (HTTP_PROXY) that the rule above does not.
    if (settings.desktop.empty() || settings.mode == Mode::none)
        return out;
    const bool gnome = settings.desktop == "GNOME";
    if (!(gnome ? plugins.gnome : plugins.kde)) {
        out.unusable = settings.mode == Mode::pac    ? "pac+" + settings.pac
                       : settings.mode == Mode::wpad ? std::string("wpad://")
                                                     : settings.desktop + "'s proxy settings";
        out.why = std::string("libproxy cannot read ") + settings.desktop + "'s settings without " +
                  (gnome ? "libproxy1-plugin-gsettings" : "libproxy1-plugin-kconfig");
        out.blocker = gnome ? "gnome_plugin" : "kde_plugin";
        return out;
    }
    if (settings.mode == Mode::pac || settings.mode == Mode::wpad) {
        out.unusable = settings.mode == Mode::pac ? "pac+" + settings.pac : std::string("wpad://");
        const std::string scheme = text::lowerAscii(settings.pac.substr(0, settings.pac.find("://")));
        if (!plugins.pacRunner) {
            out.why = "no PAC runner is installed (libproxy1-plugin-webkit)";
            out.blocker = "pac_runner";
        } else if (settings.mode == Mode::pac && scheme != "http" && scheme != "file") {
            out.why = "libproxy fetches a PAC file only over plain http or from a file";
            out.blocker = "pac_address";
        }
        if (!out.why.empty())
            return out;
        out.unusable.clear();
    }
    out.proxy = ask();
    return out;
}

namespace {

// Whether libcurl takes a proxy of this kind.
bool curlTakes(const std::string& proxy)
{
    const size_t end = proxy.find("://");
    const std::string scheme = end == std::string::npos ? "http" : text::lowerAscii(proxy.substr(0, end));
    for (const char* kind : {"http", "https", "socks4", "socks4a", "socks5", "socks5h"})
        if (scheme == kind)
            return true;
    return false;
}

// A proxy as it is shown: without its password.
std::string shownProxy(std::string proxy)
{
    const size_t start = proxy.find("://") == std::string::npos ? 0 : proxy.find("://") + 3;
    const size_t at = proxy.rfind('@');
    if (at != std::string::npos && at >= start) {
        const size_t colon = proxy.find(':', start);
        if (colon != std::string::npos && colon < at)
            proxy.replace(colon, at - colon, ":***");
    }
    return proxy;
}

// The proxy the environment names for `url`, as libcurl reads it, when it is of a kind
// libcurl cannot take: "" when it can, or none is named. (libcurl would fail such a request
// anyway; it is named here, and never gone around.)
std::string unusableEnvironmentProxy(const Url& url)
{
    const char* named = nullptr;
    if (url.scheme == "http")
        named = std::getenv("http_proxy");
    else if (!(named = std::getenv("https_proxy")))
        named = std::getenv("HTTPS_PROXY");
    if (!named && !(named = std::getenv("all_proxy")))
        named = std::getenv("ALL_PROXY");
    const std::string proxy = text::trim(named ? named : "");
    return proxy.empty() || curlTakes(proxy) ? std::string() : shownProxy(proxy);
}

// The proxy the environment names for `url` as libcurl reads it, as written; "" for none.
std::string environmentProxy(const Url& url)
{
    const char* named = nullptr;
    if (url.scheme == "http")
        named = std::getenv("http_proxy");
    else if (!(named = std::getenv("https_proxy")))
        named = std::getenv("HTTPS_PROXY");
    if (!named && !(named = std::getenv("all_proxy")))
        named = std::getenv("ALL_PROXY");
    return text::trim(named ? named : "");
}

// A proxy as the party that failed: [scheme://]host[:port] as written, without its user,
// password or path.
std::string proxyParty(const std::string& proxy)
{
    const size_t s = proxy.find("://");
    const std::string scheme = s == std::string::npos ? std::string() : proxy.substr(0, s + 3);
    std::string rest = s == std::string::npos ? proxy : proxy.substr(s + 3);
    if (const size_t slash = rest.find('/'); slash != std::string::npos)
        rest = rest.substr(0, slash);
    if (const size_t at = rest.rfind('@'); at != std::string::npos)
        rest = rest.substr(at + 1);
    return scheme + rest;
}

// The host part of a party (host, host:port or [v6]:port, after any scheme).
std::string partyHost(std::string party)
{
    if (const size_t s = party.find("://"); s != std::string::npos)
        party = party.substr(s + 3);
    if (!party.empty() && party.front() == '[')
        return party.substr(1, party.find(']') - 1);
    return party.substr(0, party.find(':'));
}

// Seconds waited as the app's words show them: whole seconds from ten on, else to a tenth.
std::string waitedSeconds(long long micros)
{
    const double seconds = double(std::max(micros, 0LL)) / 1e6;
    if (seconds >= 10)
        return std::to_string((long long)(seconds + 0.5));
    const long long tenths = (long long)(seconds * 10 + 0.5);
    return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : std::string());
}

// Whether a transfer through `proxy` to `target` had not got past the proxy: an https host
// is reached through an http(s) proxy's tunnel, which the proxy's answer to the CONNECT
// (`tunnel`, 0 for none yet) makes.
bool beforeTunnel(const std::string& proxy, const Url& target, long tunnel)
{
    const std::string scheme = text::lowerAscii(proxy.substr(0, proxy.find("://")));
    const bool speaksHttp = proxy.find("://") == std::string::npos || scheme == "http" || scheme == "https";
    return !proxy.empty() && speaksHttp && target.scheme == "https" && tunnel == 0;
}

// What a failed transfer was, beyond a lost connection: the failure's kind, who failed (the
// service `target`, or the proxy named for it, `proxy`) and why. libcurl names the host it
// could not connect to, so a refused connection is the proxy's only when it names the proxy.
void classify(Response& out, CURL* e, CURLcode code, const std::string& error, const Url& target,
              const std::string& proxy, size_t received)
{
    const std::string party = proxyParty(proxy);
    long tunnel = 0;
    curl_easy_getinfo(e, CURLINFO_HTTP_CONNECTCODE, &tunnel);
    long proxyCertificate = 0;
    curl_easy_getinfo(e, CURLINFO_PROXY_SSL_VERIFYRESULT, &proxyCertificate);
    long osError = 0;
    curl_easy_getinfo(e, CURLINFO_OS_ERRNO, &osError);
    auto set = [&](const char* kind, const std::string& who, const std::string& why = {}) {
        out.failure = kind;
        out.party = who;
        out.reason = why;
    };
    if (!proxy.empty() && tunnel == 407) {
        set("proxy_auth", party);
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        // The wait ended with nothing, or not enough, from the other side: the party waited on
        // is named, with how long it was waited for. Before an http proxy made the tunnel to
        // an https host, that is the proxy, whatever libcurl's words ("Proxy CONNECT aborted
        // due to timeout"): the host was never reached. A host that had begun its answer when
        // the bound on the whole exchange ended it sent too slowly; one that went quiet for
        // the silence bound ("Operation too slow") said nothing.
        curl_off_t micros = 0;
        curl_easy_getinfo(e, CURLINFO_TOTAL_TIME_T, &micros);
        long status = 0;
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
        const bool proxySilent = beforeTunnel(proxy, target, tunnel);
        const bool trickled = !proxySilent && (status != 0 || received > 0) &&
                              !text::startsWith(error, "Operation too slow");
        set(proxySilent ? "proxy_silent" : trickled ? "slow" : "silent", proxySilent ? party : target.host,
            waitedSeconds(micros));
    } else if (!proxy.empty() && tunnel != 0 && (tunnel < 200 || tunnel >= 300)) {
        // The proxy answered the tunnel's CONNECT with a refusal of its own (a rule that
        // blocks the host: 403; a gateway's 502 or 504): the proxy refused, with its status.
        set("proxy_denied", party, std::to_string(tunnel));
    } else if (!proxy.empty() && text::startsWith(error, "Proxy CONNECT aborted")) {
        // It hung up before the tunnel was made (a silence is the time-out's, above).
        set("proxy_denied", party);
    } else if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_INVALIDCERTSTATUS ||
               code == CURLE_SSL_PINNEDPUBKEYNOTMATCH) {
        std::string why = error;
        const std::string prefix = "SSL certificate problem: ";
        if (text::startsWith(why, prefix))
            why = why.substr(prefix.size());
        const bool proxyOwn = !proxy.empty() && proxyCertificate != 0;
        set("certificate", proxyOwn ? party : target.host, why);
        if (proxyOwn)
            out.failure = "proxy_certificate";
    } else if (!proxy.empty() && text::startsWith(error, "Unsupported proxy")) {
        set("proxy_unusable", party);
    } else if (!proxy.empty() && (code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_PROXY ||
                                  (code == CURLE_COULDNT_CONNECT &&
                                   error.find("to " + partyHost(party) + " port") != std::string::npos))) {
        set("proxy_refused", party);
    } else if (code == CURLE_COULDNT_CONNECT && proxy.empty() && osError == ECONNREFUSED) {
        // The network works: the host itself turned the connection away (nothing listens
        // at that port, or a firewall rejects it). Not a lost connection.
        set("connection_refused", target.host);
    } else if (code == CURLE_SSL_CONNECT_ERROR && (proxy.empty() || (tunnel >= 200 && tunnel < 300)) &&
               (osError == ECONNRESET || error.find("reset by peer") != std::string::npos)) {
        // The host (or a filter before it) reset the connection during the TLS handshake:
        // named as a refused connection is, not as a connection lost after it was made.
        set("handshake_reset", target.host);
    } else if (code == CURLE_GOT_NOTHING && (proxy.empty() || (tunnel >= 200 && tunnel < 300))) {
        // The host took the connection (and the TLS handshake) and closed it without a
        // status: the host answered nothing, the network did not fail.
        set("empty_reply", target.host);
    }
}

// Less than this left of a request's wait is no wait a call can use: it is not made.
constexpr long long kLeastUsefulWaitMs = 100;

// What is left of the bound on `request`'s whole exchange: its own (`wholeSeconds`, else
// three times its silence bound), or what is left of its deadline when that comes first.
long long wholeMs(const Request& request)
{
    long long whole = 1000LL * (request.wholeSeconds > 0 ? request.wholeSeconds : 3LL * std::max(request.timeoutSeconds, 1));
    if (request.deadline)
        whole = std::min<long long>(
            whole,
            std::chrono::duration_cast<std::chrono::milliseconds>(*request.deadline - std::chrono::steady_clock::now())
                .count());
    return whole;
}

struct Attempt {
    std::string method;
    std::string url;
    httplib::Headers headers;
    bool withBody = true; // the request's body or form
};

Response perform(const Request& request, const Attempt& attempt, std::string* redirectTo)
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    Response out;
    CURL* e = curl_easy_init();
    if (!e) {
        out.transportError = "no transfer could be set up";
        return out;
    }
    char error[CURL_ERROR_SIZE] = {};
    Received received;
    curl_slist* headerList = nullptr;
    curl_mime* mime = nullptr;
    std::string body; // what is posted: it lives until the exchange is over
    const std::string noProxy = directHosts();
    curl_easy_setopt(e, CURLOPT_URL, attempt.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error);
    // The proxy is the environment's, which libcurl reads itself; this computer is reached
    // directly. (A proxy libcurl cannot use fails the request: nothing goes direct instead.)
    curl_easy_setopt(e, CURLOPT_NOPROXY, noProxy.c_str());
    // Without a proxy in the environment, the desktop's settings name it.
    const auto target = parseUrl(attempt.url);
    std::string desktop;
    std::string proxy; // the proxy named for this request, as written
    if (target && !isLoopback(target->host) && !environmentNamesProxy()) {
        const DesktopProxyAnswer answer = desktopProxy(DesktopProxySettings::read(), ProxyPlugins::installed(),
                                                       [&] { return libproxyAnswer(attempt.url); });
        desktop = answer.proxy;
        proxy = desktop;
        if (!answer.unusable.empty() || (!desktop.empty() && !curlTakes(desktop))) {
            const std::string named = answer.unusable.empty() ? desktop : answer.unusable;
            out.transportError = "the desktop's proxy " + shownProxy(named) + " cannot be used" +
                                 (answer.why.empty() ? std::string() : " (" + answer.why + ")");
            out.failure = "proxy_unusable";
            out.party = proxyParty(named);
            out.reason = answer.blocker; // why the app's words say, naming what to install
            curl_easy_cleanup(e);
            return out;
        }
        curl_easy_setopt(e, CURLOPT_PROXY, desktop.c_str());
    } else if (target && !isLoopback(target->host) && directHosts() == "localhost,127.0.0.0/8,::1") {
        // (Where no_proxy lists hosts, libcurl decides, and fails such a request itself.)
        if (const std::string bad = unusableEnvironmentProxy(*target); !bad.empty()) {
            out.transportError = "the proxy " + bad + " cannot be used";
            out.failure = "proxy_unusable";
            out.party = proxyParty(bad);
            curl_easy_cleanup(e);
            return out;
        }
    }
    if (target && !isLoopback(target->host) && proxy.empty())
        proxy = environmentProxy(*target);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    // Nothing moving for the whole time-out ends the exchange, as a read time-out would.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, long(std::max(request.timeoutSeconds, 1)));
    // And the whole exchange, connecting included, ends by its own bound or the request's
    // budget, whichever comes first: a trickle holds nothing for ever.
    const long long left = wholeMs(request);
    if (left < kLeastUsefulWaitMs) {
        // What was left of the share was spent before the call (by the engine's work, or
        // calls before it): the host is not asked, and not said to have kept silent.
        out.transportError = "the wait ran out before " + (target ? target->host : std::string("?")) +
                             " was asked (" + std::to_string(std::max(left, 0LL)) + " ms left)";
        out.failure = "unasked";
        out.party = target ? target->host : std::string();
        curl_easy_cleanup(e);
        return out;
    }
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(left));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(std::min<long long>(left, std::min(request.timeoutSeconds, 10) * 1000LL)));
    for (const auto& [name, value] : attempt.headers)
        headerList = curl_slist_append(headerList, (name + ": " + value).c_str());
    // A body goes out at once, without waiting for a "100 Continue".
    headerList = curl_slist_append(headerList, "Expect:");
    if (attempt.method == "GET") {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (attempt.withBody && !request.form.empty()) {
        mime = curl_mime_init(e);
        for (const auto& item : request.form) {
            curl_mimepart* part = curl_mime_addpart(mime);
            curl_mime_name(part, item.name.c_str());
            curl_mime_data(part, item.content.data(), item.content.size());
            if (!item.filename.empty())
                curl_mime_filename(part, item.filename.c_str());
            if (!item.content_type.empty())
                curl_mime_type(part, item.content_type.c_str());
        }
        curl_easy_setopt(e, CURLOPT_MIMEPOST, mime);
    } else {
        if (attempt.withBody)
            body = request.body;
        const std::string type = request.contentType.empty() ? "application/json" : request.contentType;
        headerList = curl_slist_append(headerList, ("Content-Type: " + type).c_str());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.data());
    }
    if (attempt.method != "GET" && attempt.method != "POST")
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, attempt.method.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headerList);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &received);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &received);
    const CURLcode code = curl_easy_perform(e);
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    if (code != CURLE_OK) {
        out.transportError = error[0] ? std::string(error) : std::string(curl_easy_strerror(code));
        // libcurl says the same for a name no name server knows as for one whose name server
        // did not answer: the name servers are asked once more which it was.
        if (code == CURLE_COULDNT_RESOLVE_HOST && target && unknownName(target->host)) {
            out.unresolved = true;
            out.transportError = "no address for " + target->host;
        }
        if (target)
            classify(out, e, code, out.transportError, *target, proxy, received.body.size());
    } else {
        out.status = int(status);
        if (status == 407 && !proxy.empty()) {
            // A proxy's own refusal over plain http comes as its answer: still the proxy's.
            out.failure = "proxy_auth";
            out.party = proxyParty(proxy);
        }
        out.body = std::move(received.body);
        out.headers = std::move(received.headers);
        char* location = nullptr;
        if (redirectTo && curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
            *redirectTo = location;
    }
    curl_easy_cleanup(e);
    curl_mime_free(mime);
    curl_slist_free_all(headerList);
    return out;
}

bool isRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// Whether a request carries a key of the host it was made for: an Authorization or Cookie
// header, or a key or token in its query.
bool carriesKey(const Attempt& attempt)
{
    for (const auto& [name, value] : attempt.headers) {
        const std::string n = text::lowerAscii(name);
        if (n == "authorization" || n == "cookie" || n == "x-api-key" || n == "api-key")
            return true;
    }
    const size_t q = attempt.url.find('?');
    if (q == std::string::npos)
        return false;
    const std::string query = attempt.url.substr(q + 1, attempt.url.find('#', q) - q - 1);
    size_t at = 0;
    while (at <= query.size()) {
        size_t amp = query.find('&', at);
        if (amp == std::string::npos)
            amp = query.size();
        const std::string item = query.substr(at, amp - at);
        const std::string name = text::lowerAscii(item.substr(0, item.find('=')));
        if (name == "key" || name == "api_key" || name == "apikey" || name == "token" || name == "access_token")
            return true;
        at = amp + 1;
    }
    return false;
}

Response exchange(const Request& request)
{
    Response out;
    const auto url = parseUrl(request.url);
    if (!url) {
        out.transportError = "bad address";
        return out;
    }
    if (!mayCarrySecrets(*url)) {
        out.transportError = "refused address (not https, nor this computer): " + url->origin();
        return out;
    }
    Attempt attempt{request.method, text::trim(request.url), request.headers, true};
    for (int hops = 0;; ++hops) {
        std::string target;
        out = perform(request, attempt, &target);
        if (const auto at = parseUrl(attempt.url); at && out.status != 0)
            out.answeredBy = at->host;
        if (!isRedirect(out.status) || target.empty())
            return out;
        const auto from = parseUrl(attempt.url);
        const auto to = parseUrl(target);
        const bool hasBody = attempt.withBody && (!request.body.empty() || !request.form.empty());
        // 303, and 301/302 after a POST, turn the request into a GET without its body.
        const bool becomesGet = out.status == 303 || ((out.status == 301 || out.status == 302) && attempt.method != "GET");
        const bool sameHost = from && to && from->host == to->host;
        const bool carries = !becomesGet && (hasBody || attempt.method != "GET");
        // Another host's answer to a keyed read would be taken for the service's own (a
        // list of drives or repositories that is someone else's): the 3xx is the answer.
        const bool keyed = carriesKey(attempt) && !(request.handedOn && attempt.method == "GET" && !hasBody);
        std::string refusal;
        // A request turned into a GET would go on without its body: its answer would be
        // taken for the one the body asked for.
        const bool dropsContent = becomesGet && attempt.method != "GET" && attempt.method != "HEAD";
        if (!to)
            refusal = "not an address";
        else if (dropsContent)
            refusal = "it would be sent again as a GET without its content";
        else if (!mayCarrySecrets(*to))
            refusal = "not https, nor this computer";
        else if (!sameHost && carries)
            refusal = "another host, and the request carries content";
        else if (!sameHost && keyed)
            refusal = "another host, and the request carries a key";
        else if (hops >= 10)
            refusal = "too many redirects";
        if (!refusal.empty()) {
            log::info("redirect not followed (" + refusal + "): " + (from ? from->origin() : std::string("?")) +
                      " answered " + std::to_string(out.status) + " toward " +
                      (to ? to->origin() : std::string("an address that does not parse")));
            return out;
        }
        attempt.url = target;
        if (becomesGet) {
            attempt.method = "GET";
            attempt.withBody = false;
        }
        if (!sameHost) {
            // Another host never sees the key or the sign-in of this one.
            for (auto it = attempt.headers.begin(); it != attempt.headers.end();) {
                const std::string name = text::lowerAscii(it->first);
                it = (name == "authorization" || name == "cookie") ? attempt.headers.erase(it) : std::next(it);
            }
        }
    }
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

thread_local std::optional<std::chrono::steady_clock::time_point> t_budgetEnd;

} // namespace

Budget::Budget(std::chrono::milliseconds length) : m_outer(t_budgetEnd)
{
    const auto end = std::chrono::steady_clock::now() + length;
    t_budgetEnd = m_outer ? std::min(*m_outer, end) : end;
}

Budget::~Budget() { t_budgetEnd = m_outer; }

std::optional<std::chrono::milliseconds> budgetLeft()
{
    if (!t_budgetEnd)
        return std::nullopt;
    return std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      *t_budgetEnd - std::chrono::steady_clock::now()));
}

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
    if (t_budgetEnd && (!request.deadline || *t_budgetEnd < *request.deadline))
        call->request.deadline = t_budgetEnd;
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
        return exchange(call->request); // no thread to spare: the call waits as it is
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
