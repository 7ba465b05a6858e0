#pragma once

// A small harness for the engine's tests: named test cases grouped by CTest test, checks
// that report file and line, temporary folders, the real velmo-engine program started
// with pipes, loopback fakes of outside services and synthetic speech-like audio.

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kit {

using Json = nlohmann::json;

struct Case {
    const char* group;
    const char* name;
    void (*fn)();
};
std::vector<Case>& registry();
struct Register {
    Register(const char* group, const char* name, void (*fn)()) { registry().push_back({group, name, fn}); }
};

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct Skip : std::runtime_error {
    using std::runtime_error::runtime_error;
};
void fail(const char* file, int line, const std::string& what, bool fatal);
int failures();

template <class T>
std::string show(const T& v)
{
    std::ostringstream s;
    if constexpr (std::is_same_v<T, bool>)
        s << (v ? "true" : "false");
    else if constexpr (requires { s << v; })
        s << v;
    else
        s << "(value)";
    return s.str();
}
inline std::string show(const Json& v) { return v.dump(); }

// --- files and processes ---

class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return m_path; }
    std::string file(const std::string& rel) const { return m_path + "/" + rel; }
    void write(const std::string& rel, const std::string& content) const;

private:
    std::string m_path;
};

std::string readFile(const std::string& path);

struct Reply {
    int status = 0;
    std::string body;
    Json json; // null when the body is not JSON
    httplib::Headers headers;
};

// The real engine program, started like the app starts it: working directory = a data
// root, standard input a pipe kept open, standard output read for the handshake line,
// standard error into a log file.
class Engine {
public:
    struct Setup {
        std::vector<std::string> args = {"--index-dir", "index", "--data-dir", "data", "--exit-on-stdin-eof"};
        std::map<std::string, std::string> env;
        std::string root; // default: a new temporary folder
        bool expectHandshake = true;
        std::string program; // default: the built velmo-engine
    };
    explicit Engine(Setup setup);
    Engine() : Engine(Setup{}) {}
    ~Engine();

    int port() const { return m_port; }
    const std::string& token() const { return m_token; }
    const std::string& root() const { return m_root; }
    std::string log() const { return readFile(m_logFile); }
    std::string handshake() const { return m_handshake; }
    // Whatever reached standard output after the handshake (read at exit).
    std::string laterOutput();

    Reply get(const std::string& path, const std::string& token = "\x01");
    Reply post(const std::string& path, const Json& body, const std::string& token = "\x01");
    Reply postRaw(const std::string& path, const std::string& body, const std::string& contentType,
                  const httplib::Headers& headers = {}, const std::string& token = "\x01");

    void closeStdin();
    void signal(int sig);
    // Exit status, or -1 when the program did not end within ms.
    int waitExit(int ms);
    bool running();

    // Polls GET /index until the refresh is no longer running.
    Json waitForRefresh(int ms = 10000);
    // Polls GET /index until the sample folder is indexed; fails with the last state seen.
    // The bound only ends a wait that would never end: a loaded machine indexes slowly.
    Json waitForSample(int ms = 60000);

private:
    std::unique_ptr<TempDir> m_ownRoot;
    std::string m_root, m_token, m_logFile, m_handshake;
    int m_port = 0;
    int m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    int m_status = -1;
    bool m_exited = false;
};

// A loopback HTTP server standing in for an outside service.
class FakeService {
public:
    struct Seen {
        std::string method, path, body;
        httplib::Headers headers;
        std::multimap<std::string, httplib::MultipartFormData> files;
        std::string header(const std::string& name) const;
    };
    FakeService();
    ~FakeService();
    httplib::Server& server() { return m_server; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    void start();
    std::vector<Seen> seen();
    std::vector<Seen> seen(const std::string& pathPrefix);
    // Records every request before it is handled.
    void record(const httplib::Request& req);

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<Seen> m_seen;
};

// --- audio ---

// A speech-like sound: a buzz at pitch f0 shaped by the given formant frequencies,
// with syllable-rate loudness changes and a little noise.
std::vector<float> voice(double f0, std::vector<double> formants, double seconds, unsigned seed = 1);
std::string wav(const std::vector<float>& samples, int rate = 16000);

// --- archives ---
std::string tarGz(const std::vector<std::pair<std::string, std::string>>& files, const std::string& top);

} // namespace kit

#define ENGINE_TEST_NAME2(a, b) a##b
#define ENGINE_TEST_NAME(a, b) ENGINE_TEST_NAME2(a, b)
#define ENGINE_TEST(group, name)                                                                  \
    static void ENGINE_TEST_NAME(test_##group##_, name)();                                        \
    static kit::Register ENGINE_TEST_NAME(reg_##group##_, name)(#group, #name,                   \
                                                                ENGINE_TEST_NAME(test_##group##_, name)); \
    static void ENGINE_TEST_NAME(test_##group##_, name)()

#define CHECK(cond)                                                                               \
    do {                                                                                          \
        if (!(cond))                                                                              \
            kit::fail(__FILE__, __LINE__, "CHECK(" #cond ")", false);                             \
    } while (0)
#define REQUIRE(cond)                                                                             \
    do {                                                                                          \
        if (!(cond))                                                                              \
            kit::fail(__FILE__, __LINE__, "REQUIRE(" #cond ")", true);                            \
    } while (0)
#define CHECK_EQ(a, b)                                                                            \
    do {                                                                                          \
        const auto va_ = (a);                                                                    \
        const auto vb_ = (b);                                                                    \
        if (!(va_ == vb_))                                                                        \
            kit::fail(__FILE__, __LINE__, "CHECK_EQ(" #a ", " #b "): " + kit::show(va_) + " != " + kit::show(vb_), \
                      false);                                                                     \
    } while (0)
#define REQUIRE_EQ(a, b)                                                                          \
    do {                                                                                          \
        const auto va_ = (a);                                                                    \
        const auto vb_ = (b);                                                                    \
        if (!(va_ == vb_))                                                                        \
            kit::fail(__FILE__, __LINE__, "REQUIRE_EQ(" #a ", " #b "): " + kit::show(va_) + " != " + kit::show(vb_), \
                      true);                                                                      \
    } while (0)
