/*
 * Runs registered test cases and gives them what they need: a spawned engine process, loopback
 * HTTP servers, temporary folders, generated audio and archives. main walks the registry and runs
 * the selected cases, while fail adds to a global count that main compares before and after. An
 * Engine spawns its child in the constructor, normally learns the port from a line on the child's
 * standard output, and then sends HTTP requests with a shared token. Whether the child has ended
 * is settled in running, which signal, waitExit and the destructor go through.
 */
#include "TestKit.h"

#include "Wav.h"

#include <zlib.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kit {

namespace {
int g_failures = 0;
std::string g_current;
} // namespace

// A function-local static, because Register objects in other source files push into it before
// main, in no fixed order between files; a plain global might not be constructed yet.
std::vector<Case>& registry()
{
    static std::vector<Case> r;
    return r;
}

void fail(const char* file, int line, const std::string& what, bool fatal)
{
    // Counted before the throw, so a fatal failure is recorded even though the exception unwinds
    // the case.
    ++g_failures;
    std::cerr << "  FAIL " << g_current << " at " << fs::path(file).filename().string() << ":" << line << ": " << what
              << std::endl;
    if (fatal)
        throw Failure(what);
}

int failures() { return g_failures; }

// --- files ---

TempDir::TempDir()
{
    std::string tmpl = (fs::temp_directory_path() / "velmo-engine-test-XXXXXX").string();
    // mkdtemp replaces the X characters in the string's own buffer, so the path is stored only
    // afterwards.
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
}

TempDir::~TempDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

void TempDir::write(const std::string& rel, const std::string& content) const
{
    const fs::path p = fs::path(m_path) / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// --- the engine program ---

namespace {

std::string randomToken()
{
    static const char* hex = "0123456789ABCDEF";
    std::random_device rd;
    std::string t;
    // Dashes land at positions 8 and 45, since both leave 8 when divided by 37; the other 70
    // characters are hex digits.
    for (int i = 0; i < 72; ++i)
        t.push_back(i % 37 == 8 ? '-' : hex[rd() % 16]);
    return t;
}

} // namespace

Engine::Engine(Setup setup)
{
    if (setup.root.empty()) {
        m_ownRoot = std::make_unique<TempDir>();
        m_root = m_ownRoot->path();
    } else {
        m_root = setup.root;
    }
    fs::create_directories(m_root);
    m_token = randomToken();
    m_logFile = m_root + "/engine.log";
    // The child gets this map alone, not the tests' own environment. Later entries win, so the
    // setup's values override both these and the sanitizer options.
    std::map<std::string, std::string> env = {
        {"PATH", "/usr/local/bin:/usr/bin:/bin"},
        {"HOME", m_root},
        {"LANG", "C.UTF-8"},
        {"VELMO_ENGINE_TOKEN", m_token},
        {"VELMO_ENGINE_KEYRING", "0"},
    };
    // A sanitized run's reports go where the run looks for them, with its suppressions.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* value = std::getenv(name))
            env[name] = value;
    for (const auto& [k, v] : setup.env) {
        if (v == "\x01unset")
            env.erase(k);
        else
            env[k] = v;
    }
    // Requests must carry the token the child received, so an override is read back. If the
    // variable was unset, the random token stays and is still sent.
    if (env.count("VELMO_ENGINE_TOKEN"))
        m_token = env["VELMO_ENGINE_TOKEN"];
    // Both string lists are filled before pointers into them are taken, because a growing vector
    // may move its strings and leave the pointers dangling.
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : env)
        envStrings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings = {setup.program.empty() ? std::string(VELMO_ENGINE_BIN) : setup.program};
    argStrings.insert(argStrings.end(), setup.args.begin(), setup.args.end());
    std::vector<char*> argv;
    for (auto& s : argStrings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    int in[2], out[2];
    // Close-on-exec keeps the original pipe ends out of the child, while the dup2 copies stay
    // open. Otherwise the child would hold the write end of its own standard input and never see
    // end of file there.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, m_logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in the order added, so the log is opened before the directory changes, and
    // a relative program path is looked up from the new root.
    posix_spawn_file_actions_addchdir_np(&fa, m_root.c_str());
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    // While the parent still held out[1], reading m_stdout would never report end of file.
    close(in[0]);
    close(out[1]);
    m_stdin = in[1];
    m_stdout = out[0];
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (rc != 0)
        throw std::runtime_error(std::string("cannot start the engine: ") + std::strerror(rc));
    m_pid = pid;
    if (!setup.expectHandshake)
        return;
    // The handshake: one JSON line with the port.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    std::string got;
    // The line may arrive in pieces, so bytes are gathered until a newline appears. Polling in 100
    // ms slices lets the deadline be checked when nothing comes, and end of file stops the wait
    // early.
    while (got.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
        pollfd p{m_stdout, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buf[256];
        const ssize_t n = read(m_stdout, buf, sizeof buf);
        if (n <= 0)
            break;
        got.append(buf, size_t(n));
    }
    // Keeps every byte read so far, so text that came in the same read after the newline is found
    // here and not in laterOutput.
    m_handshake = got;
    const size_t nl = got.find('\n');
    if (nl == std::string::npos)
        throw std::runtime_error("no handshake; log: " + log());
    const Json j = Json::parse(got.substr(0, nl), nullptr, false);
    if (!j.is_object() || !j.contains("port") || !j["port"].is_number_integer())
        throw std::runtime_error("bad handshake: " + got);
    m_port = j["port"].get<int>();
}

Engine::~Engine()
{
    if (running()) {
        kill(m_pid, SIGKILL);
        waitExit(5000);
    }
    if (m_stdin >= 0)
        close(m_stdin);
    if (m_stdout >= 0)
        close(m_stdout);
}

std::string Engine::laterOutput()
{
    std::string out;
    char buf[1024];
    // Non-blocking reads let this return while the child is alive: an empty pipe gives -1, a
    // closed one 0.
    fcntl(m_stdout, F_SETFL, O_NONBLOCK);
    for (;;) {
        const ssize_t n = read(m_stdout, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, size_t(n));
    }
    return out;
}

static Reply toReply(const httplib::Result& res)
{
    Reply r;
    if (!res)
        return r;
    r.status = res->status;
    r.body = res->body;
    r.headers = res->headers;
    r.json = Json::parse(r.body, nullptr, false);
    if (r.json.is_discarded())
        r.json = nullptr;
    return r;
}

// The "\x01" default sends the engine's token as a bearer credential, an empty string sends no
// header, and anything else is the header value as it stands, so the caller must include the
// scheme.
static httplib::Headers auth(const std::string& engineToken, const std::string& token)
{
    if (token == "\x01")
        return {{"Authorization", "Bearer " + engineToken}};
    if (token.empty())
        return {};
    return {{"Authorization", token}};
}

Reply Engine::get(const std::string& path, const std::string& token)
{
    httplib::Client c("127.0.0.1", m_port);
    c.set_read_timeout(60, 0);
    return toReply(c.Get(path, auth(m_token, token)));
}

Reply Engine::post(const std::string& path, const Json& body, const std::string& token)
{
    return postRaw(path, body.dump(), "application/json", {}, token);
}

Reply Engine::postRaw(const std::string& path, const std::string& body, const std::string& contentType,
                      const httplib::Headers& headers, const std::string& token)
{
    httplib::Client c("127.0.0.1", m_port);
    c.set_read_timeout(60, 0);
    httplib::Headers h = auth(m_token, token);
    h.insert(headers.begin(), headers.end());
    return toReply(c.Post(path, h, body, contentType));
}

void Engine::closeStdin()
{
    if (m_stdin >= 0)
        close(m_stdin);
    m_stdin = -1;
}

void Engine::signal(int sig)
{
    // A child already reaped is not signalled, since its process id may belong to another process
    // by then.
    if (running())
        kill(m_pid, sig);
}

// Keeps the result in m_status, because a child can be reaped only once. Death by signal is folded
// in as a shell does it: SIGKILL, 9, gives 137.
bool Engine::running()
{
    if (m_exited || m_pid <= 0)
        return false;
    int status = 0;
    const pid_t r = waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) {
        m_exited = true;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

int Engine::waitExit(int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (running() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Asks once more, so a child ending right at the deadline still reports its status.
    return running() ? -1 : m_status;
}

// Replies other than 200 are passed over and asked again, so last holds the newest good state for
// the error text.
Json Engine::waitForRefresh(int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    Json last;
    while (std::chrono::steady_clock::now() < until) {
        const Reply r = get("/index");
        if (r.status == 200) {
            last = r.json;
            const std::string state = r.json["refresh"]["state"];
            if (state != "running" && state != "clearing")
                return last;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    throw Failure("refresh did not end: " + last.dump());
}

Json Engine::waitForSample(int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    Json last;
    while (std::chrono::steady_clock::now() < until) {
        const Reply r = get("/index");
        last = r.json;
        if (r.status == 200 && r.json["sample"]["ready"] == Json(true))
            return last;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw Failure("the sample was never indexed: " + last.dump());
}

// --- fakes ---

std::string FakeService::Seen::header(const std::string& name) const
{
    // HTTP header names ignore case. The first match wins, and a missing header gives an empty
    // string.
    for (const auto& [k, v] : headers)
        if (strcasecmp(k.c_str(), name.c_str()) == 0)
            return v;
    return {};
}

FakeService::FakeService()
{
    m_server.set_logger([](const httplib::Request&, const httplib::Response&) {});
    // Binding before listening makes url valid at once, so a test can pass on the address and add
    // handlers before start.
    m_port = m_server.bind_to_any_port("127.0.0.1");
}

void FakeService::start()
{
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    for (int i = 0; i < 2000 && !m_server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeService::~FakeService()
{
    // stop makes listen_after_bind return, which lets the join finish. Without a call to start
    // there is no thread to join.
    m_server.stop();
    if (m_thread.joinable())
        m_thread.join();
}

void FakeService::record(const httplib::Request& req)
{
    Seen s{req.method, req.path, req.body, req.headers, req.files};
    std::lock_guard lock(m_mutex);
    m_seen.push_back(std::move(s));
}

std::vector<FakeService::Seen> FakeService::seen()
{
    std::lock_guard lock(m_mutex);
    return m_seen;
}

std::vector<FakeService::Seen> FakeService::seen(const std::string& prefix)
{
    std::vector<Seen> out;
    // Takes no lock here: seen() locks the mutex itself, and a std::mutex must not be locked twice
    // by one thread.
    for (auto& s : seen())
        if (s.path.rfind(prefix, 0) == 0)
            out.push_back(s);
    return out;
}

// --- audio ---

std::vector<float> voice(double f0, std::vector<double> formants, double seconds, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::uniform_real_distribution<double> phase(0, 2 * M_PI);
    const int rate = 16000;
    const size_t n = size_t(seconds * rate);
    std::vector<float> out(n);
    // Harmonics stop at 7000 Hz, below the 8000 Hz limit of this rate even with the largest pitch
    // wobble of 6 percent. A pitch of 120 gives 58 harmonics.
    const int harmonics = int(7000 / f0);
    std::vector<double> amp(size_t(harmonics) + 1), ph(size_t(harmonics) + 1);
    for (int k = 1; k <= harmonics; ++k) {
        // Each formant adds a bell curve around its frequency to a small floor, so a harmonic
        // exactly on a formant gets at least 1.02.
        double env = 0.02;
        for (double f : formants)
            env += std::exp(-std::pow(k * f0 - f, 2) / (2 * 150.0 * 150.0));
        amp[size_t(k)] = env;
        ph[size_t(k)] = phase(rng);
    }
    double t0 = 0;
    const double jitter = 0.01 * (seed % 7);
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        const double f = f0 * (1.0 + jitter * std::sin(2 * M_PI * 0.7 * t));
        // Sums pitch cycles from the momentary frequency; computing f * t instead would distort
        // the pitch more and more as t grows.
        t0 += f / rate;
        double s = 0;
        for (int k = 1; k <= harmonics; ++k)
            s += amp[size_t(k)] * std::sin(2 * M_PI * k * t0 + ph[size_t(k)]);
        // The squared sine peaks 3.5 times a second and keeps this gain between 0.35 and 1.
        const double syllable = 0.35 + 0.65 * std::pow(std::sin(M_PI * 3.5 * t), 2);
        out[i] = float(0.12 * syllable * s + 0.003 * noise(rng));
    }
    return out;
}

std::string wav(const std::vector<float>& samples, int rate)
{
    return velmo::engine::writeWav(samples, rate);
}

// --- archives ---

std::string tarGz(const std::vector<std::pair<std::string, std::string>>& files, const std::string& top)
{
    std::string tar;
    // width - 1 octal digits and a NUL, as tar headers want them.
    auto octal = [](char* p, size_t width, unsigned long long v) {
        // Fills from the last digit backwards and pads with zeros: width 8 and 0644 give 0000644
        // and a NUL.
        for (size_t i = width - 1; i-- > 0;) {
            p[i] = char('0' + (v & 7));
            v >>= 3;
        }
        p[width - 1] = '\0';
    };
    for (const auto& [name, data] : files) {
        char h[512] = {};
        const std::string full = top + "/" + name;
        // Names are cut to 99 bytes, which leaves a NUL in the 100-byte field.
        std::memcpy(h, full.data(), std::min<size_t>(full.size(), 99));
        octal(h + 100, 8, 0644);
        octal(h + 108, 8, 0);
        octal(h + 116, 8, 0);
        octal(h + 124, 12, data.size());
        octal(h + 136, 12, 0);
        h[156] = '0';
        std::memcpy(h + 257, "ustar", 6);
        std::memcpy(h + 263, "00", 2);
        // The checksum is taken with its own field filled with blanks. Six digits and a NUL then
        // overwrite seven of them, and the last blank stays.
        std::memset(h + 148, ' ', 8);
        unsigned sum = 0;
        for (unsigned char c : h)
            sum += c;
        octal(h + 148, 7, sum);
        tar.append(h, 512);
        tar += data;
        // Pads data to whole 512-byte blocks: 700 bytes get 324 more, and the outer remainder
        // makes it 0 for exactly 512.
        tar.append((512 - data.size() % 512) % 512, '\0');
    }
    // Two zero blocks mark the end of a tar archive.
    tar.append(1024, '\0');
    z_stream zs{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer. The output buffer
    // is sized from deflateBound so that one Z_FINISH call can complete the stream.
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&zs, uLong(tar.size())) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(tar.data());
    zs.avail_in = uInt(tar.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

} // namespace kit

int main(int argc, char** argv)
{
    // Writing to a closed pipe or socket then returns an error instead of killing the test
    // program.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string group = argc > 1 ? argv[1] : "";
    const std::string only = argc > 2 ? argv[2] : ""; // one case of the group, by name
    int ran = 0, skipped = 0;
    for (const auto& c : kit::registry()) {
        // An empty group or name matches everything, so running without arguments selects all
        // cases.
        if ((!group.empty() && group != c.group) || (!only.empty() && only != c.name))
            continue;
        kit::g_current = std::string(c.group) + "." + c.name;
        const int before = kit::failures();
        const auto t0 = std::chrono::steady_clock::now();
        // Skip and Failure derive from std::exception, so their handlers must come before the
        // general one.
        try {
            c.fn();
        } catch (const kit::Skip& s) {
            std::cout << "SKIP " << kit::g_current << ": " << s.what() << std::endl;
            ++skipped;
            continue;
        } catch (const kit::Failure&) {
        } catch (const std::exception& e) {
            kit::fail(__FILE__, __LINE__, std::string("exception: ") + e.what(), false);
        }
        ++ran;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
        std::cout << (kit::failures() == before ? "PASS " : "FAIL ") << kit::g_current << " (" << ms.count() << " ms)"
                  << std::endl;
    }
    if (ran == 0 && skipped == 0) {
        std::cerr << "no tests in group " << group << std::endl;
        return 1;
    }
    if (kit::failures() > 0)
        return 1;
    // With nothing run, cases were selected but all skipped; 77 sets that apart from success and
    // failure.
    return ran == 0 ? 77 : 0;
}
