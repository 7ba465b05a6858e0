// The engine's own road out: redirects that would carry a key or a meeting's content
// elsewhere are not followed, and every outside request takes the proxy the environment
// names, as the app's requests do (this computer always directly).
#include "TestKit.h"
#include "ProxyStandIn.h"

#include "Http.h"

#include <algorithm>

using kit::Json;
using namespace velmo::engine;

namespace {

// A stand-in for another host: a server on 127.0.0.2, which is this computer too, but
// another host by name.
struct OtherHost {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> seen; // path, Authorization
    OtherHost()
    {
        server.set_logger([](const httplib::Request&, const httplib::Response&) {});
        auto take = [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            seen.push_back({req.path, req.get_header_value("Authorization")});
            res.set_content("elsewhere", "text/plain");
        };
        server.Get(".*", take);
        server.Post(".*", take);
        port = server.bind_to_any_port("127.0.0.2");
        thread = std::thread([this] { server.listen_after_bind(); });
        for (int i = 0; i < 2000 && !server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~OtherHost()
    {
        server.stop();
        thread.join();
    }
    std::string url() const { return "http://127.0.0.2:" + std::to_string(port); }
};

const std::string kRedirectedSpeech = kit::wav(kit::voice(115, {550, 1450, 2600}, 1.2, 4));

bool heard(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace

// A 3xx toward another host, or toward plain http on another computer, is the answer: the
// key and the sound go nowhere else. The same host is followed with both; a GET without a
// body may go on to another host over https or on this computer, without the key.
ENGINE_TEST(Unit, redirectsKeepTheKeyAndTheSoundWhereTheyWereSent)
{
    OtherHost other;
    kit::FakeService service;
    std::mutex mutex;
    std::string location;
    auto redirect = [&](const httplib::Request& req, httplib::Response& res) {
        service.record(req);
        std::lock_guard lock(mutex);
        res.status = req.method == "GET" ? 302 : 307;
        res.set_header("Location", location);
    };
    service.server().Post("/v1/audio/transcriptions", redirect);
    service.server().Get("/v1/archive", redirect);
    service.server().Post("/v1/same", [&](const httplib::Request& req, httplib::Response& res) {
        service.record(req);
        res.set_content(R"({"text": "same host"})", "application/json");
    });
    service.start();
    struct Row {
        const char* name;
        std::string method;
        std::string location;
        int status;            // the answer the caller gets
        size_t otherSaw;       // requests that reached the other host
        const char* otherAuth; // the Authorization the other host saw
    };
    const Row rows[] = {
        {"to another host", "POST", other.url() + "/v1/audio/transcriptions", 307, 0, ""},
        {"to plain http elsewhere", "POST", "http://ai.example.invalid/v1/audio/transcriptions", 307, 0, ""},
        {"to the same host", "POST", service.url() + "/v1/same", 200, 0, ""},
        {"a GET to another host", "GET", other.url() + "/archive.tar.gz", 200, 1, ""},
        {"a GET to plain http elsewhere", "GET", "http://ai.example.invalid/archive.tar.gz", 302, 0, ""},
    };
    for (const Row& row : rows) {
        {
            std::lock_guard lock(mutex);
            location = row.location;
        }
        {
            std::lock_guard lock(other.mutex);
            other.seen.clear();
        }
        http::Request r;
        r.method = row.method;
        r.url = service.url() + (row.method == "GET" ? "/v1/archive" : "/v1/audio/transcriptions");
        r.headers = {{"Authorization", "Bearer sk-the-users-key"}};
        if (row.method == "POST")
            r.form = {{"file", kRedirectedSpeech, "audio.wav", "audio/wav"}, {"model", "whisper-1", "", ""}};
        const http::Response res = http::send(r);
        if (res.status != row.status)
            kit::fail(__FILE__, __LINE__, std::string(row.name) + ": answered " + std::to_string(res.status), false);
        std::lock_guard lock(other.mutex);
        if (other.seen.size() != row.otherSaw)
            kit::fail(__FILE__, __LINE__, std::string(row.name) + ": the other host saw " + std::to_string(other.seen.size()),
                      false);
        for (const auto& [path, auth] : other.seen)
            if (auth != row.otherAuth)
                kit::fail(__FILE__, __LINE__, std::string(row.name) + ": the other host saw the key", false);
    }
    // The same host got the key and the sound again.
    const auto same = service.seen("/v1/same");
    REQUIRE_EQ(same.size(), size_t(1));
    CHECK_EQ(same[0].header("Authorization"), std::string("Bearer sk-the-users-key"));
    REQUIRE(same[0].files.count("file"));
    CHECK_EQ(same[0].files.find("file")->second.content, kRedirectedSpeech);
}

// With https_proxy naming a proxy of any kind libcurl takes, the engine's transcription and
// notes go through it, never straight to the service.
ENGINE_TEST(Ai, transcriptionAndNotesGoThroughTheProxy)
{
    struct Row {
        const char* scheme;
        const char* stt;  // what the proxy hears of the transcription
        const char* chat; // and of the notes
    };
    const Row rows[] = {
        {"http", "CONNECT stt.example.test:443 HTTP/1.1", "CONNECT chat.example.test:443 HTTP/1.1"},
        {"socks4a", "SOCKS4 stt.example.test", "SOCKS4 chat.example.test"},
        {"https", "TLS", "TLS"},
    };
    for (const Row& row : rows) {
        kit::ProxyStandIn proxy;
        kit::Engine::Setup s;
        s.env["VELMO_STT_URL"] = "https://stt.example.test/v1";
        s.env["VELMO_STT_KEY"] = "sk-stt";
        s.env["VELMO_CHAT_URL"] = "https://chat.example.test/v1";
        s.env["VELMO_CHAT_KEY"] = "sk-chat";
        s.env["VELMO_OSTREL_FAIL"] = "1";
        s.env["https_proxy"] = proxy.address(row.scheme);
        kit::Engine e(s);
        const std::string sid = e.post("/sessions", {{"sample", false}, {"gate_empty", true}}).json["session_id"];
        e.postRaw("/sessions/" + sid + "/audio", kRedirectedSpeech, "audio/wav");
        e.post("/ledger", {{"lines", Json::array({{{"id", "1"}, {"text", "hello"}}})}, {"asked", Json::array()}});
        const auto lines = proxy.lines();
        if (!heard(lines, row.stt) || !heard(lines, row.chat))
            kit::fail(__FILE__, __LINE__, std::string(row.scheme) + " proxy: heard " + std::to_string(lines.size()) +
                                              " requests, not the transcription and the notes",
                      false);
    }
}

// Where the environment names no proxy by the rule (http_proxy, https_proxy, all_proxy and
// their upper-case forms but HTTP_PROXY), the desktop's settings name it: HTTP_PROXY is not
// read through libproxy either, and a PAC file the desktop names that cannot be run is a
// proxy that cannot be used, the request failing instead of going direct.
ENGINE_TEST(Unit, onlyTheRulesVariablesAndTheDesktopsSettingsNameAProxy)
{
    kit::ProxyStandIn proxy;
    kit::FakeService pacHost;
    pacHost.server().Get("/proxy.pac", [&](const httplib::Request& req, httplib::Response& res) {
        pacHost.record(req);
        res.set_content("function FindProxyForURL(url, host) { return \"DIRECT\"; }",
                        "application/x-ns-proxy-autoconfig");
    });
    pacHost.start();
    const std::string pac = pacHost.url() + "/proxy.pac";
    // GNOME's settings as GSettings keeps them, in a key file of this test's own.
    kit::TempDir config;
    config.write("glib-2.0/settings/keyfile",
                 "[system/proxy]\nmode='auto'\nautoconfig-url='" + pac + "'\n");
    kit::TempDir noPlugins;
    kit::TempDir gnomePlugin;
    gnomePlugin.write("config_gnome3.so", "");
    struct Row {
        const char* name;
        const char* session; // DESKTOP_SESSION, "" for none
        std::string modules; // PX_MODULE_PATH
        std::string error;   // the request's error; "" for any that names no proxy (it went direct)
    };
    const std::string cannot = "the desktop's proxy pac+" + pac + " cannot be used (";
    const Row rows[] = {
        {"HTTP_PROXY only", "", noPlugins.path(), ""},
        {"GNOME's PAC file, unreadable", "gnome", noPlugins.path(),
         cannot + "libproxy cannot read GNOME's settings without libproxy1-plugin-gsettings)"},
        {"GNOME's PAC file, no runner", "gnome", gnomePlugin.path(),
         cannot + "no PAC runner is installed (libproxy1-plugin-webkit))"},
    };
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY",
                             "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION", "DESKTOP_SESSION"})
        ::unsetenv(name);
    ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    ::setenv("HTTP_PROXY", proxy.address("http").c_str(), 1);
    for (const Row& row : rows) {
        if (*row.session)
            ::setenv("DESKTOP_SESSION", row.session, 1);
        else
            ::unsetenv("DESKTOP_SESSION");
        ::setenv("PX_MODULE_PATH", row.modules.c_str(), 1);
        http::Request r;
        r.url = "https://stt.example.test/v1/models";
        r.headers = {{"Authorization", "Bearer sk-the-users-key"}};
        const http::Response res = http::send(r);
        const bool direct = row.error.empty() && res.status == 0 && !res.transportError.empty() &&
                            res.transportError.find("proxy") == std::string::npos;
        if (row.error.empty() ? !direct : res.transportError != row.error)
            kit::fail(__FILE__, __LINE__, std::string(row.name) + ": " + res.transportError, false);
        if (!proxy.lines().empty())
            kit::fail(__FILE__, __LINE__, std::string(row.name) + ": the proxy HTTP_PROXY names heard " + proxy.lines()[0],
                      false);
    }
    for (const char* name : {"HTTP_PROXY", "PX_MODULE_PATH", "DESKTOP_SESSION", "GSETTINGS_BACKEND", "XDG_CONFIG_HOME"})
        ::unsetenv(name);
    // libproxy was never asked: the PAC file was not fetched.
    CHECK(pacHost.seen().empty());
}
