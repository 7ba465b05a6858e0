// velmo-test-engine: behaves like velmo-engine at start-up, as the environment asks.
//
//   VELMO_STUB_WRITES   what to write to standard output, pieces separated by '|': a
//                       piece "@N" sleeps N ms, any other piece is one write() with
//                       "PORT" replaced by the port. Default: {"port":PORT}\n
//   VELMO_STUB_PORT     the port to announce (default 51234)
//   VELMO_STUB_ECHO     a file that gets one JSON line per launch: argv, env, cwd, pid
//   VELMO_STUB_STDERR   a text written to standard error (the engine log) at start
//   VELMO_STUB_EXIT     exit with this code right after the writes
//   VELMO_STUB_CONTROL  a folder: when a file "exit" appears there, it is removed and
//                       the program exits with the code written in it
//   VELMO_STUB_IGNORE_TERM  ignore SIGTERM
//   VELMO_STUB_HOLD     ignore SIGTERM and stay after the end of standard input: an
//                       engine held by something, which only a kill ends
// Without an exit request it runs until its standard input reaches end of file.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

static std::string env(const char* name, const std::string& fallback = {}) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : fallback;
}

static std::string quote(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

static void echo(int argc, char** argv) {
    const std::string path = env("VELMO_STUB_ECHO");
    if (path.empty())
        return;
    std::ostringstream line;
    line << "{\"pid\":" << getpid() << ",\"argv\":[";
    for (int i = 1; i < argc; ++i)
        line << (i > 1 ? "," : "") << quote(argv[i]);
    line << "],\"env\":{";
    bool first = true;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const auto eq = entry.find('=');
        if (eq == std::string::npos)
            continue;
        line << (first ? "" : ",") << quote(entry.substr(0, eq)) << ":" << quote(entry.substr(eq + 1));
        first = false;
    }
    char cwd[4096] = {0};
    if (!getcwd(cwd, sizeof cwd))
        cwd[0] = 0;
    line << "},\"cwd\":" << quote(cwd) << "}\n";
    std::ofstream out(path, std::ios::app);
    out << line.str();
}

static void writeAll(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

static void handshake() {
    const std::string port = env("VELMO_STUB_PORT", "51234");
    const std::string script = env("VELMO_STUB_WRITES", "{\"port\":PORT}\n");
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : script) {
        if (c == '|') {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    pieces.push_back(piece);
    for (std::string p : pieces) {
        if (!p.empty() && p[0] == '@') {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(p.c_str() + 1)));
            continue;
        }
        for (size_t at = p.find("PORT"); at != std::string::npos; at = p.find("PORT", at + port.size()))
            p.replace(at, 4, port);
        if (!p.empty())
            writeAll(p);
    }
}

// The exit code requested through the control folder, or -1.
static int requestedExit() {
    const std::string dir = env("VELMO_STUB_CONTROL");
    if (dir.empty())
        return -1;
    const std::string path = dir + "/exit";
    std::ifstream in(path);
    if (!in)
        return -1;
    int code = 0;
    in >> code;
    in.close();
    std::remove(path.c_str());
    return code;
}

int main(int argc, char** argv) {
    const bool hold = !env("VELMO_STUB_HOLD").empty();
    if (hold || !env("VELMO_STUB_IGNORE_TERM").empty())
        signal(SIGTERM, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    echo(argc, argv);
    const std::string stderrText = env("VELMO_STUB_STDERR");
    if (!stderrText.empty())
        std::fprintf(stderr, "%s\n", stderrText.c_str());
    std::fflush(stderr);
    handshake();
    const std::string exitNow = env("VELMO_STUB_EXIT");
    if (!exitNow.empty())
        return std::atoi(exitNow.c_str());
    for (;;) {
        const int code = requestedExit();
        if (code >= 0)
            return code;
        pollfd in{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&in, 1, 20);
        if (ready > 0) {
            char buf[256];
            const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0 && hold)
                for (;;)
                    pause();
            if (n <= 0)
                return 0;  // the lifeline is gone
        }
    }
}
