// The engine's own road out: redirects that would carry a key or a meeting's content
// elsewhere are not followed, and every outside request takes the proxy the environment
// names, as the app's requests do (this computer always directly).
#include "TestKit.h"
#include "HangUpHost.h"
#include "ProxyStandIn.h"
#include "SilentHost.h"
#include "TlsStandIn.h"
#include "TrickleHost.h"

#include "Http.h"
#include "ServiceFailure.h"
#include "Sources.h"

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
// body and without a key may go on to another host over https or on this computer, and a
// keyed GET only when it is handed on (GitHub's archive), without the key.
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
    enum class Key { header, query, none, handedOn };
    struct Row {
        const char* name;
        std::string method;
        std::string location;
        int status;            // the answer the caller gets
        size_t otherSaw;       // requests that reached the other host
        const char* otherAuth; // the Authorization the other host saw
        Key key = Key::header;
    };
    const Row rows[] = {
        {"to another host", "POST", other.url() + "/v1/audio/transcriptions", 307, 0, ""},
        {"to plain http elsewhere", "POST", "http://ai.example.invalid/v1/audio/transcriptions", 307, 0, ""},
        {"to the same host", "POST", service.url() + "/v1/same", 200, 0, ""},
        {"a keyed GET to another host", "GET", other.url() + "/archive.tar.gz", 302, 0, ""},
        {"a GET with its key in the query to another host", "GET", other.url() + "/archive.tar.gz", 302, 0, "",
         Key::query},
        {"a GET without a key to another host", "GET", other.url() + "/archive.tar.gz", 200, 1, "", Key::none},
        {"a keyed GET handed on to another host", "GET", other.url() + "/archive.tar.gz", 200, 1, "", Key::handedOn},
        {"a GET to plain http elsewhere", "GET", "http://ai.example.invalid/archive.tar.gz", 302, 0, "", Key::none},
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
        if (row.key == Key::query)
            r.url += "?alt=json&key=sk-the-users-key";
        else if (row.key != Key::none)
            r.headers = {{"Authorization", "Bearer sk-the-users-key"}};
        r.handedOn = row.key == Key::handedOn;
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

// The AI service answering a POST with a redirect to another host, or to another place on
// its own: a redirect that would send the request again as a GET without its body (301,
// 302, 303) is the answer, so another host's 200 never becomes the utterance's text, the
// notes or the answer, nor the key's acceptance; 307 and 308 keep the body, and are
// followed on the same host only.
ENGINE_TEST(Ai, aRedirectThatWouldDropTheBodyIsTheAnswer)
{
    OtherHost other;
    kit::FakeService service;
    kit::TempDir sample;
    sample.write("deploy.md", "# 배포\n배포는 매주 목요일 오후 3시에 합니다.\n");
    std::mutex mutex;
    int code = 302;
    std::string location;
    const std::string chatBody =
        Json({{"text", "same host"},
              {"choices", Json::array({{{"message", {{"content", R"({"title": "같은 곳", "summary": ["같은 곳"], "items": []})"}}}}})}})
            .dump();
    auto redirect = [&](const httplib::Request& req, httplib::Response& res) {
        service.record(req);
        std::lock_guard lock(mutex);
        res.status = code;
        res.set_header("Location", location + req.path.substr(req.path.rfind('/')));
    };
    service.server().Post("/relay/audio/transcriptions", redirect);
    service.server().Post("/relay/chat/completions", redirect);
    auto answerHere = [&](const httplib::Request& req, httplib::Response& res) {
        service.record(req);
        res.set_content(chatBody, "application/json");
    };
    service.server().Get("/moved/.*", answerHere);
    service.server().Post("/moved/.*", answerHere);
    service.start();
    kit::Engine::Setup s;
    s.env["VELMO_OPENROUTER_URL"] = service.url() + "/relay";
    s.env["VELMO_OSTREL_FAIL"] = "1";
    s.args.insert(s.args.end() - 1, {"--sample-dir", sample.path()});
    kit::Engine e(s);
    e.waitForSample();
    const Json chunk = e.post("/ask", {{"text", "배포는 언제 해요?"}, {"context", Json::array()}, {"sample", true}})
                           .json["cards"][0]["chunk"];
    const std::string sid = e.post("/sessions", {{"sample", false}, {"gate_empty", true}}).json["session_id"];
    const Json lines = Json::array({{{"id", "e0:1"}, {"text", "배포는 목요일로 하죠"}, {"speaker", "me"}}});

    struct Row {
        int code;
        bool sameHost;
        bool followed; // the place it leads to answered, with the key and the body
    };
    const Row rows[] = {
        {301, false, false}, {302, false, false}, {303, false, false}, {307, false, false}, {308, false, false},
        {301, true, false},  {302, true, false},  {303, true, false},  {307, true, true},   {308, true, true},
    };
    for (const Row& row : rows) {
        const std::string name = std::to_string(row.code) + (row.sameHost ? " to the same host" : " to another host");
        {
            std::lock_guard lock(mutex);
            code = row.code;
            location = row.sameHost ? service.url() + "/moved" : other.url() + "/moved";
        }
        // A fresh key, so that no earlier answer speaks for this one.
        e.post("/ai/credentials", {{"openrouter", "sk-" + std::to_string(row.code) + (row.sameHost ? "s" : "o")},
                                   {"brivana", nullptr}});
        const auto heard = e.postRaw("/sessions/" + sid + "/audio", kRedirectedSpeech, "audio/wav", {{"X-Gap-Ms", "5000"}});
        const auto notes = e.post("/ledger", {{"lines", lines}, {"asked", Json::array()}});
        const auto answer = e.post("/answer", {{"text", "배포는 언제 해요?"}, {"context", Json::array()},
                                               {"chunk_ids", Json::array({chunk})}, {"sample", true}});
        const Json keys = e.get("/config").json["keys"];
        const std::string text = heard.json.value("text", "");
        const std::string title = notes.json.value("title", "");
        const std::string answered = answer.json.value("answer", "");
        if (row.followed) {
            if (text != "same host" || title != "같은 곳" || keys[0]["accepted"] != Json(true))
                kit::fail(__FILE__, __LINE__, name + ": not followed on its own host (" + heard.body + ")", false);
        } else {
            if (text.find("elsewhere") != std::string::npos || text == "same host")
                kit::fail(__FILE__, __LINE__, name + ": the utterance reads \"" + text + "\"", false);
            if (title == "elsewhere" || title == "같은 곳" || !notes.json.contains("error_kind"))
                kit::fail(__FILE__, __LINE__, name + ": the notes read " + notes.body, false);
            if (answered.find("elsewhere") != std::string::npos || answered.find("같은 곳") != std::string::npos ||
                !answer.json.contains("error_kind"))
                kit::fail(__FILE__, __LINE__, name + ": the answer reads " + answer.body, false);
            if (keys[0]["accepted"] != Json(false))
                kit::fail(__FILE__, __LINE__, name + ": the key counts as accepted", false);
        }
    }
    std::lock_guard lock(other.mutex);
    CHECK_EQ(other.seen.size(), size_t(0));
    const std::string log = e.log();
    CHECK(log.find("redirect not followed (it would be sent again as a GET without its content)") != std::string::npos);
}

// What failed is named, with who failed: a certificate refused (with libcurl's reason), a
// proxy that asks for a password, one that refuses the connection, one of a kind libcurl
// cannot use, and a proxy whose own certificate is refused. Each reaches the utterance's
// and the notes' error_kind, the party in error_host, and engine.log names the proxy (never
// its password), not the service, when the proxy failed. A host that refuses the connection,
// closes it without a status or resets it during the TLS handshake is named too: none is a
// lost connection. A 407 with no proxy on the way is the host's own status.
ENGINE_TEST(Ai, failuresAreNamedByKindAndParty)
{
    velmo::test::TlsStandIn tls;
    velmo::test::HangUpHost hangingUpHost;
    velmo::test::HangUpHost resettingHost(true);
    // A service that itself answers 407, with no proxy on the way: its own status.
    kit::FakeService asking407;
    asking407.server().Post(R"(.*)", [](const httplib::Request&, httplib::Response& res) {
        res.status = 407;
        res.set_content("Proxy Authentication Required", "text/plain");
    });
    asking407.start();
    kit::ProxyStandIn asking(true);
    const int refusing = velmo::test::refusingPort();
    // Proxies that refuse the tunnel to the service: by a rule (403), from their gateway
    // (502, 504), or by hanging up.
    kit::ProxyStandIn forbidding, badGateway, gatewayTimeout, hangingUp;
    forbidding.setTunnelAnswer(403);
    gatewayTimeout.setTunnelAnswer(504);
    hangingUp.setTunnelAnswer(0);
    struct Row {
        const char* name;
        std::string service;
        std::string proxy; // https_proxy; "" for none
        const char* kind;
        std::string party;
        const char* detail; // a part of error_detail
    };
    const std::string tlsParty = "127.0.0.1:" + std::to_string(tls.port());
    const Row rows[] = {
        {"a self-signed certificate", tls.url() + "/v1", "", "certificate", "127.0.0.1", "self"},
        {"a proxy that asks for a password", "https://ai.example.test/v1", asking.address("http"), "proxy_auth",
         asking.address("http"), ""},
        {"a proxy that refuses", "https://ai.example.test/v1", "http://127.0.0.1:" + std::to_string(refusing),
         "proxy_refused", "http://127.0.0.1:" + std::to_string(refusing), ""},
        {"a proxy of another kind", "https://ai.example.test/v1", "ftp://me:pw-secret@127.0.0.1:2121",
         "proxy_unusable", "ftp://127.0.0.1:2121", ""},
        {"a proxy with a self-signed certificate", "https://ai.example.test/v1", "https://" + tlsParty,
         "proxy_certificate", "https://" + tlsParty, "self"},
        {"a proxy that forbids the host", "https://ai.example.test/v1", forbidding.address("http"), "proxy_denied",
         forbidding.address("http"), "403"},
        {"a proxy whose gateway fails", "https://ai.example.test/v1", badGateway.address("http"), "proxy_denied",
         badGateway.address("http"), "502"},
        {"a proxy whose gateway times out", "https://ai.example.test/v1", gatewayTimeout.address("http"),
         "proxy_denied", gatewayTimeout.address("http"), "504"},
        {"a proxy that hangs up", "https://ai.example.test/v1", hangingUp.address("http"), "proxy_denied",
         hangingUp.address("http"), ""},
        {"a host that refuses the connection", "http://127.0.0.1:" + std::to_string(refusing) + "/v1", "",
         "connection_refused", "127.0.0.1", ""},
        {"a host that answers nothing", hangingUpHost.url() + "/v1", "", "empty_reply", "127.0.0.1", ""},
        {"a host that resets the handshake", resettingHost.httpsUrl() + "/v1", "", "handshake_reset", "127.0.0.1", ""},
        {"a host's own 407", asking407.url() + "/v1", "", "service", "127.0.0.1", "407"},
    };
    for (const Row& row : rows) {
        kit::Engine::Setup s;
        s.env["VELMO_STT_URL"] = row.service;
        s.env["VELMO_STT_KEY"] = "sk-stt";
        s.env["VELMO_CHAT_URL"] = row.service;
        s.env["VELMO_CHAT_KEY"] = "sk-chat";
        s.env["VELMO_OSTREL_FAIL"] = "1";
        if (!row.proxy.empty())
            s.env["https_proxy"] = row.proxy;
        kit::Engine e(s);
        const std::string sid = e.post("/sessions", {{"sample", false}, {"gate_empty", true}}).json["session_id"];
        const auto heard = e.postRaw("/sessions/" + sid + "/audio", kRedirectedSpeech, "audio/wav").json;
        const auto notes = e.post("/ledger", {{"lines", Json::array({{{"id", "1"}, {"text", "hello"}}})}, {"asked", Json::array()}}).json;
        for (const Json& reply : {heard, notes}) {
            if (reply.value("error_kind", "") != row.kind || reply.value("error_host", "") != row.party ||
                reply.value("error_detail", "").find(row.detail) == std::string::npos ||
                (row.kind == std::string("proxy_denied") && reply.value("error_detail", "") != row.detail))
                kit::fail(__FILE__, __LINE__, std::string(row.name) + ": " + reply.dump(), false);
        }
        const std::string log = e.log();
        const bool byProxy = !row.proxy.empty();
        const std::string kind = row.kind;
        const std::string named = byProxy                         ? "the proxy " + row.party
                                  : kind == "certificate"         ? "the certificate of " + row.party
                                  : kind == "connection_refused" ? row.party + " refused the connection"
                                  : kind == "handshake_reset"    ? row.party + " reset the connection during the TLS handshake"
                                  : kind == "service"            ? row.party + " answered 407"
                                                                  : row.party + " closed the connection without answering";
        if (log.find(named) == std::string::npos)
            kit::fail(__FILE__, __LINE__, std::string(row.name) + ": the log does not name " + row.party, false);
        if (byProxy && log.find("ai.example.test refused") != std::string::npos)
            kit::fail(__FILE__, __LINE__, std::string(row.name) + ": the log blames the service", false);
        CHECK(log.find("pw-secret") == std::string::npos);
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
        const char* reason;  // the failure's reason, which the app puts in its words
    };
    const std::string cannot = "the desktop's proxy pac+" + pac + " cannot be used (";
    const Row rows[] = {
        {"HTTP_PROXY only", "", noPlugins.path(), "", ""},
        {"GNOME's PAC file, unreadable", "gnome", noPlugins.path(),
         cannot + "libproxy cannot read GNOME's settings without libproxy1-plugin-gsettings)", "gnome_plugin"},
        {"GNOME's PAC file, no runner", "gnome", gnomePlugin.path(),
         cannot + "no PAC runner is installed (libproxy1-plugin-webkit))", "pac_runner"},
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
        if (!row.error.empty() && (res.failure != "proxy_unusable" || res.reason != row.reason))
            kit::fail(__FILE__, __LINE__, std::string(row.name) + ": failure \"" + res.failure + "\", reason \"" +
                                              res.reason + "\"",
                      false);
        if (!proxy.lines().empty())
            kit::fail(__FILE__, __LINE__, std::string(row.name) + ": the proxy HTTP_PROXY names heard " + proxy.lines()[0],
                      false);
    }
    for (const char* name : {"HTTP_PROXY", "PX_MODULE_PATH", "DESKTOP_SESSION", "GSETTINGS_BACKEND", "XDG_CONFIG_HOME"})
        ::unsetenv(name);
    // libproxy was never asked: the PAC file was not fetched.
    CHECK(pacHost.seen().empty());
}

// A keyed read that a service answers with a redirect to another host is not followed: the
// 3xx is the service's answer, named with its host and status, never another host's list
// (which came without the key) taken for the service's; and what is not the list asked for
// (an object without its "drives", GraphQL data without its teams) is no empty list.
ENGINE_TEST(Sources, aKeyedListIsTheServicesOwnOrNone)
{
    struct Row {
        const char* name;
        const char* service; // "gdrive", "github", "linear"
        int code;            // 0: every read answers `body` with 200
        const char* body;
        const char* kind;    // the listing's error_kind
        const char* detail;  // and error_detail
    };
    const Row rows[] = {
        {"Drive, 302 elsewhere", "gdrive", 302, "", "service", "302"},
        {"Drive, 307 elsewhere", "gdrive", 307, "", "service", "307"},
        {"Drive, {}", "gdrive", 0, "{}", "unreadable", "a list without its drives"},
        {"Drive, drives not a list", "gdrive", 0, R"({"drives": {}})", "unreadable", "a list without its drives"},
        {"GitHub, 302 elsewhere", "github", 302, "", "service", "302"},
        {"GitHub, 308 elsewhere", "github", 308, "", "service", "308"},
        {"Linear, data without its teams", "linear", 0, R"({"data": {}})", "unreadable", "an answer without its teams"},
    };
    for (const Row& row : rows) {
        const std::string service = row.service;
        OtherHost other;
        kit::FakeService fake;
        fake.server().set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
            fake.record(req);
            if (service == "github" && req.path == "/user") {
                res.set_content(R"({"login": "mina"})", "application/json");
            } else if (row.code) {
                res.status = row.code;
                res.set_header("Location", other.url() + req.path);
            } else {
                res.set_content(row.body, "application/json");
            }
            return httplib::Server::HandlerResponse::Handled;
        });
        fake.start();
        kit::Engine::Setup s;
        s.env[service == "linear" ? "VELMO_LINEAR_API_URL"
              : service == "gdrive" ? "VELMO_GOOGLE_API_URL"
                                    : "VELMO_GITHUB_API_URL"] = fake.url();
        kit::Engine e(s);
        std::vector<std::pair<std::string, Json>> replies;
        if (service == "github") {
            CHECK_EQ(e.post("/github/credentials", {{"mode", "token"}, {"token", "gh-token"}}).json["connected"], Json(true));
            const auto repos = e.get("/github/repos");
            replies.push_back({"the repositories " + std::to_string(repos.status), repos.json});
            const auto branches = e.get("/github/branches?repo=acme%2Fhandbook");
            replies.push_back({"the branches " + std::to_string(branches.status), branches.json});
        } else {
            if (service == "linear")
                e.post("/linear/credentials", {{"token", "lin_oauth"}, {"workspace", "Acme"}, {"workspace_id", "w1"},
                                               {"muted_teams", Json::array()}});
            else
                e.post("/gdrive/credentials", {{"token", "ya29.token"}, {"account", "mina@acme.com"},
                                               {"account_id", "a1"}, {"muted_drives", Json::array()}});
            const auto listed = e.get(service == "linear" ? "/linear/teams" : "/gdrive/drives");
            replies.push_back({"the listing " + std::to_string(listed.status), listed.json});
            if (service == "gdrive" && row.code) {
                const Json state = e.waitForRefresh();
                replies.push_back({"the refresh", state["refresh"]});
            }
        }
        for (const auto& [where, reply] : replies)
            if (reply.value("error_kind", "") != row.kind || reply.value("error_host", "") != "127.0.0.1" ||
                reply.value("error_detail", "") != row.detail || reply.contains("drives") || reply.contains("teams") ||
                reply.contains("repos") || reply.contains("branches"))
                kit::fail(__FILE__, __LINE__, std::string(row.name) + ", " + where + ": " + reply.dump(), false);
        std::lock_guard lock(other.mutex);
        if (!other.seen.empty())
            kit::fail(__FILE__, __LINE__, std::string(row.name) + ": the other host was asked " + other.seen[0].first,
                      false);
        if (row.code && e.log().find("redirect not followed (another host, and the request carries a key)") ==
                            std::string::npos)
            kit::fail(__FILE__, __LINE__, std::string(row.name) + ": the log does not say why", false);
    }
}

// A proxy that takes the tunnel's CONNECT and never answers: when the wait ends, by the
// engine's own bound on connecting (a transcription the app gave no share) or by the
// request's share (the notes), the proxy is named as the one that said nothing (the service
// was never reached); not as a proxy that hung up, nor as a silent service.
ENGINE_TEST(Ai, aSilentProxyIsNamedAsTheOneThatSaidNothing)
{
    kit::ProxyStandIn silentProxy;
    silentProxy.setTunnelAnswer(-1);
    kit::Engine::Setup s;
    s.env["VELMO_STT_URL"] = "https://ai.example.test/v1";
    s.env["VELMO_STT_KEY"] = "sk-stt";
    s.env["VELMO_CHAT_URL"] = "https://ai.example.test/v1";
    s.env["VELMO_CHAT_KEY"] = "sk-chat";
    s.env["VELMO_OSTREL_FAIL"] = "1";
    s.env["https_proxy"] = silentProxy.address("http");
    kit::Engine e(s);
    const httplib::Headers share = {{"X-Service-Wait-Ms", "1500"}};
    const std::string sid = e.post("/sessions", {{"sample", false}, {"gate_empty", true}}).json["session_id"];
    const auto heard = e.postRaw("/sessions/" + sid + "/audio", kRedirectedSpeech, "audio/wav").json;
    const Json lines = Json::array({{{"id", "1"}, {"text", "hello"}}});
    const auto notes =
        e.postRaw("/ledger", Json({{"lines", lines}, {"asked", Json::array()}}).dump(), "application/json", share).json;
    for (const Json& reply : {heard, notes}) {
        const std::string waited = reply.value("error_detail", "");
        if (reply.value("error_kind", "") != "proxy_silent" || reply.value("error_host", "") != silentProxy.address("http") ||
            waited.empty() || waited.find_first_not_of("0123456789.") != std::string::npos)
            kit::fail(__FILE__, __LINE__, "not the silent proxy with the seconds waited: " + reply.dump(), false);
    }
    const std::string log = e.log();
    CHECK(log.find("the proxy " + silentProxy.address("http") + " answered nothing within") != std::string::npos);
    CHECK(log.find("hung up") == std::string::npos);
}

// A host that answers at once and then sends its body a byte at a time never goes silent:
// the bound on the whole exchange (three times the bound on silence, when the request names
// none) ends it, and the host is named as having sent too slowly, not as silent.
ENGINE_TEST(Unit, aTrickleIsEndedByTheBoundOnTheWholeExchange)
{
    velmo::test::TrickleHost trickle(std::string(400, ' ') + "{}", 50);
    http::Request r;
    r.url = trickle.url() + "/v1/pages";
    r.timeoutSeconds = 1;
    const http::Response res = http::send(r);
    CHECK_EQ(res.status, 0);
    CHECK_EQ(res.failure, std::string("slow"));
    CHECK_EQ(res.party, std::string("127.0.0.1"));
    const ServiceFailure f = ServiceFailure::of(res, r.url, "notion");
    CHECK_EQ(f.kind, std::string("slow"));
    CHECK(f.line.find("127.0.0.1 sent too slowly") != std::string::npos);
}

// A sync of Notion within a bound whose host trickles its answer: the source fails naming
// Notion's host and that it sent too slowly, and the sync goes on to the next source.
ENGINE_TEST(Unit, aTrickledSyncNamesTheHostThatSentTooSlowly)
{
    velmo::test::TrickleHost trickle(std::string(400, ' ') + R"({"results": [], "has_more": false})", 50);
    http::Budget bound(std::chrono::milliseconds(1500));
    const FetchResult r = notion::fetch(ServiceAddress{trickle.url(), "secret"}, [](long long, long long) {}, [] { return false; });
    CHECK(!r.ok);
    CHECK_EQ(r.errorKind, std::string("slow"));
    CHECK_EQ(r.errorHost, std::string("127.0.0.1"));
}

// When what is left of a request's share is spent before a call (by the engine's work, or
// calls before it), the service is not asked, and not said to have answered nothing within
// 0 s: the call is named as one the time ran out before.
ENGINE_TEST(Unit, aSpentShareIsNotTheServicesSilence)
{
    velmo::test::SilentHost silent;
    http::Budget spent(std::chrono::milliseconds(0));
    http::Request r;
    r.method = "POST";
    r.url = silent.url() + "/v1/audio/transcriptions";
    const http::Response res = http::send(r);
    CHECK_EQ(res.failure, std::string("unasked"));
    CHECK_EQ(res.party, std::string("127.0.0.1"));
    CHECK_EQ(silent.taken(), 0);
    const ServiceFailure f = ServiceFailure::of(res, r.url, "the ai service");
    CHECK_EQ(f.kind, std::string("unasked"));
    CHECK(f.line.find("answered nothing") == std::string::npos);
}
