// The engine against hostile local clients: stalled connections, missing or huge
// bodies, bad voice prints. Part of the Protocol group.
#include "TestKit.h"

#include "HttpServer.h"
#include "Routes.h"

#include <arpa/inet.h>
#include <atomic>
#include <memory>
#include <thread>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using kit::Json;
using namespace velmo::engine;
using Clock = std::chrono::steady_clock;

namespace {

// A raw client connection that sends exactly the bytes it is given.
class Raw {
public:
    explicit Raw(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port));
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~Raw()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;
    bool ok() const { return m_fd >= 0; }
    void send(const std::string& s) { [[maybe_unused]] auto n = ::send(m_fd, s.data(), s.size(), MSG_NOSIGNAL); }
    // What arrives within `ms`, up to the end of an answer's head (or the connection's end).
    std::string read(int ms)
    {
        std::string got;
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < until && got.find("\r\n\r\n") == std::string::npos) {
            pollfd p{m_fd, POLLIN, 0};
            const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
            if (::poll(&p, 1, std::max(left, 0)) <= 0)
                break;
            char buf[4096];
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0) {
                m_closed = true;
                break;
            }
            got.append(buf, size_t(n));
        }
        return got;
    }
    // Whether the engine has closed the connection within `ms`.
    bool closedWithin(int ms)
    {
        read(ms);
        return m_closed;
    }

private:
    int m_fd = -1;
    bool m_closed = false;
};

} // namespace

ENGINE_TEST(Protocol, stalledClientsDoNotStarveTheApp)
{
    kit::Engine e;
    // Forty connections that send half a request head and then nothing, and ten that
    // send a whole head without the token and then stall their body.
    std::vector<std::unique_ptr<Raw>> stalled;
    for (int i = 0; i < 40; ++i) {
        stalled.push_back(std::make_unique<Raw>(e.port()));
        REQUIRE(stalled.back()->ok());
        stalled.back()->send("POST /ask HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Le");
    }
    std::vector<std::unique_ptr<Raw>> slowBodies;
    for (int i = 0; i < 10; ++i) {
        slowBodies.push_back(std::make_unique<Raw>(e.port()));
        slowBodies.back()->send("POST /ask HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5000\r\n\r\n{\"te");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    const auto t0 = Clock::now();
    const auto asked = e.post("/ask", {{"text", "배포 절차"}, {"context", Json::array()}, {"sample", false}});
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
    std::printf("authorised /ask beside 40 stalled heads and 10 stalled bodies: %lld ms\n", (long long)ms);
    CHECK_EQ(asked.status, 200);
    CHECK(ms < 1000);

    // The bodies without the token are refused at once, without waiting for the body.
    for (auto& raw : slowBodies)
        CHECK(raw->read(1000).rfind("HTTP/1.1 401", 0) == 0);
    // The half heads are dropped after the head time-out, not the body's 30 s.
    for (auto& raw : stalled)
        CHECK(raw->closedWithin(5000));
}

// Four waiting places and two workers, and no head time-out: only eviction ends a waiting
// connection.
static HttpServer::Limits floodLimits()
{
    HttpServer::Limits limits;
    limits.waitingMax = 4;
    limits.headTimeoutMs = 60000;
    limits.workers = 2;
    return limits;
}

// A flood of strangers filling the waiting connections pushes out strangers, never the
// app's own request whose head is still arriving with the right token.
ENGINE_TEST(Protocol, aFloodEvictsStrangersBeforeTheAuthorised)
{
    HttpServer server(floodLimits());
    const std::string expected = "Bearer t0ken";
    std::atomic<int> trustedSeen{0};
    server.setAdmission([expected](const httplib::Request& req) -> std::optional<HttpServer::Refusal> {
        if (!sameSecret(req.get_header_value("Authorization"), expected))
            return HttpServer::Refusal{401, "unauthorized"};
        return std::nullopt;
    });
    server.setTrusted([&](std::string_view head) {
        const bool trusted = headCarries(head, "Authorization", expected);
        trustedSeen += trusted ? 1 : 0;
        return trusted;
    });
    server.Post("/x", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    const int port = server.listenLoopback(0);
    REQUIRE(port > 0);
    std::thread running([&] { server.run(); });

    Raw stranger(port);
    stranger.send("POST /x HTTP/1.1\r\nHost: x\r\n");
    Raw app(port);
    app.send("POST /x HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer t0ken\r\n");
    // The server has judged the app's half head before the flood comes.
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (trustedSeen == 0 && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    REQUIRE(trustedSeen > 0);
    std::vector<std::unique_ptr<Raw>> flood;
    for (int i = 0; i < 40; ++i) {
        flood.push_back(std::make_unique<Raw>(port));
        flood.back()->send("POST /x HTTP/1.1\r\n");
    }
    CHECK(stranger.closedWithin(10000));
    app.send("Content-Length: 0\r\n\r\n");
    const std::string answer = app.read(10000);
    if (answer.rfind("HTTP/1.1 200", 0) != 0)
        kit::fail(__FILE__, __LINE__, "the authorised request was not answered: " + answer.substr(0, 200), false);
    server.stop();
    running.join();
}

// The app's head that arrives while the server is busy (here: held in its judging of
// another connection) and a flood is waiting to be accepted is judged before anyone is
// evicted: the flood pushes out strangers, and the app's request is answered.
ENGINE_TEST(Protocol, aHeadArrivingDuringAFloodIsJudgedBeforeEviction)
{
    HttpServer server(floodLimits());
    const std::string expected = "Bearer t0ken";
    std::atomic<int> judged{0};
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    server.setAdmission([expected](const httplib::Request& req) -> std::optional<HttpServer::Refusal> {
        if (!sameSecret(req.get_header_value("Authorization"), expected))
            return HttpServer::Refusal{401, "unauthorized"};
        return std::nullopt;
    });
    server.setTrusted([&](std::string_view head) {
        ++judged;
        if (head.find("X-Hold") != std::string_view::npos) {
            holding = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return headCarries(head, "Authorization", expected);
    });
    server.Post("/x", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    const int port = server.listenLoopback(0);
    REQUIRE(port > 0);
    std::thread running([&] { server.run(); });
    const auto until = Clock::now() + std::chrono::seconds(30);

    // The app's connection is accepted and looked at before it has shown its token.
    Raw app(port);
    app.send("POST /x HTTP/1.1\r\nHost: x\r\n");
    while (judged == 0 && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    REQUIRE(judged > 0);
    // The server is held; meanwhile a flood is queued to be accepted, and then the app's
    // token arrives.
    Raw holder(port);
    holder.send("POST /x HTTP/1.1\r\nX-Hold: 1\r\n");
    while (!holding && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    REQUIRE(holding);
    std::vector<std::unique_ptr<Raw>> flood;
    for (int i = 0; i < 40; ++i) {
        flood.push_back(std::make_unique<Raw>(port));
        REQUIRE(flood.back()->ok());
    }
    app.send("Authorization: Bearer t0ken\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // lets the token reach the server's socket
    release = true;

    CHECK(holder.closedWithin(10000));
    app.send("Content-Length: 0\r\n\r\n");
    const std::string answer = app.read(10000);
    if (answer.rfind("HTTP/1.1 200", 0) != 0)
        kit::fail(__FILE__, __LINE__, "the authorised request was not answered: " + answer.substr(0, 200), false);
    server.stop();
    running.join();
}

ENGINE_TEST(Protocol, inputEdges)
{
    kit::Engine e;
    const std::string auth = "Authorization: Bearer " + e.token() + "\r\n";
    struct Row {
        const char* what;
        std::string request;
        const char* status;    // the start of the answer's status line
        const char* error;     // a text the answer carries, or ""
    };
    const Row rows[] = {
        {"POST without Content-Length is an empty body", "POST /sessions HTTP/1.1\r\nHost: x\r\n" + auth + "\r\n",
         "HTTP/1.1 200", "session_id"},
        {"question body over its limit", "POST /ask HTTP/1.1\r\nHost: x\r\n" + auth + "Content-Length: 52428800\r\n\r\n",
         "HTTP/1.1 413", "body too large (limit 1 MB)"},
        {"any body over the limit", "POST /ledger HTTP/1.1\r\nHost: x\r\n" + auth + "Content-Length: 73400320\r\n\r\n",
         "HTTP/1.1 413", "body too large (limit 64 MB)"},
        {"form body over the form limit",
         "POST /sessions HTTP/1.1\r\nHost: x\r\n" + auth +
             "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 20000\r\n\r\n",
         "HTTP/1.1 413", "body too large (limit 8 KB)"},
        {"chunked body", "POST /ask HTTP/1.1\r\nHost: x\r\n" + auth + "Transfer-Encoding: chunked\r\n\r\n",
         "HTTP/1.1 411", "length required"},
        {"no token, huge body", "POST /ask HTTP/1.1\r\nHost: x\r\nContent-Length: 52428800\r\n\r\n", "HTTP/1.1 401",
         "unauthorized"},
        {"garbage request line", "NOT HTTP AT ALL\r\n\r\n", "HTTP/1.1 400", ""},
    };
    for (const auto& r : rows) {
        Raw raw(e.port());
        raw.send(r.request);
        const auto t0 = Clock::now();
        std::string answer = raw.read(1000);
        // The body follows the head; give it a moment.
        answer += raw.read(200);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
        if (answer.rfind(r.status, 0) != 0 || answer.find(r.error) == std::string::npos || ms > 1500)
            kit::fail(__FILE__, __LINE__, std::string(r.what) + ": " + answer.substr(0, 200), false);
    }

    // A real client sending a 50 MB question reads a clear 413, and the engine goes on.
    const auto big = e.postRaw("/ask", "{\"text\": \"" + std::string(50u * 1024 * 1024, 'a') + "\"}", "application/json");
    CHECK_EQ(big.status, 413);
    CHECK_EQ(big.json["error"], Json("body too large (limit 1 MB)"));
    // A long question under the body limit is answered.
    const auto longQuestion =
        e.post("/ask", {{"text", std::string(600000, 'b') + " 배포"}, {"context", Json::array()}, {"sample", false}});
    CHECK_EQ(longQuestion.status, 200);
}

ENGINE_TEST(Protocol, voicePrintsAreChecked)
{
    kit::Engine e;
    const Json good = Json(std::vector<double>(32, 0.1));
    Json shortOne = Json(std::vector<double>(31, 0.1));
    Json longOne = Json(std::vector<double>(33, 0.1));
    Json huge = good;
    huge[5] = 1e39; // finite as a double, no float
    Json text = good;
    text[0] = "0.1";
    struct Row {
        const char* what;
        Json vector;
        int status;
    };
    const Row rows[] = {
        {"32 numbers", good, 200}, {"31 numbers", shortOne, 400}, {"33 numbers", longOne, 400},
        {"beyond float", huge, 400}, {"a string", text, 400},
    };
    for (const auto& r : rows) {
        const auto people = e.post("/sessions", {{"sample", false},
                                                 {"gate_empty", false},
                                                 {"people", Json::array({{{"id", "p1"}, {"vector", r.vector}}})}});
        const auto restore = e.post(
            "/sessions", {{"sample", false},
                          {"gate_empty", false},
                          {"restore", Json::array({{{"voice", "화자 1"}, {"channel", "mixed"}, {"vector", r.vector},
                                                    {"seconds", 2.0}}})}});
        if (people.status != r.status || restore.status != r.status)
            kit::fail(__FILE__, __LINE__,
                      std::string(r.what) + ": " + std::to_string(people.status) + "/" + std::to_string(restore.status),
                      false);
    }
    // A non-finite number is no JSON at all: the body is refused as such.
    const auto nan = e.postRaw("/sessions", R"({"people": [{"id": "p", "vector": [NaN]}]})", "application/json");
    CHECK_EQ(nan.status, 400);
}
