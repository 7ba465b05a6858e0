// velmo-engine: the search engine program Velmo starts as a child process.
#include "Engine.h"
#include "Http.h"
#include "LeakCheck.h"
#include "Log.h"
#include "Options.h"
#include "Routes.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmo::engine;

namespace {

std::mutex g_mutex;
std::condition_variable g_cv;
bool g_stop = false;
std::string g_why;

void requestStop(const std::string& why)
{
    std::lock_guard lock(g_mutex);
    if (!g_stop)
        g_why = why;
    g_stop = true;
    g_cv.notify_all();
}

bool writeAll(int fd, const std::string& s)
{
    const char* p = s.data();
    size_t left = s.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= size_t(n);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    leakcheck::leakIfAsked();
    std::signal(SIGPIPE, SIG_IGN);
    // The index is a copy of the user's connected sources: whatever the engine writes is
    // for the user alone, whatever umask it was started with.
    ::umask(077);
    Options opt;
    try {
        opt = parseOptions(argc, argv);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "velmo-engine: %s (see --help)\n", e.what());
        return 2;
    }
    if (opt.help) {
        std::fputs(helpText(), stdout);
        return 0;
    }
    if (opt.version) {
        std::puts("velmo-engine 1.0");
        return 0;
    }
    if (opt.token.empty()) {
        std::fprintf(stderr, "velmo-engine: VELMO_ENGINE_TOKEN is not set; refusing to serve without a token\n");
        return 2;
    }
    for (const auto& a : opt.ignored)
        log::info("unknown argument ignored: " + a);
    log::setTextEnabled(opt.engine.logText);

    // Signals are taken by one thread with sigwait; every other thread blocks them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::unique_ptr<Engine> engine;
    try {
        engine = std::make_unique<Engine>(opt.engine, opt.ai);
    } catch (const std::exception& e) {
        log::info(std::string("engine not started: ") + e.what());
        return 1;
    }

    // Request heads have their own short time-out inside the server; these are the body's.
    HttpServer server;
    server.set_read_timeout(30, 0);
    server.set_write_timeout(30, 0);
    // An idle kept-alive connection holds a worker until it times out, and stop() waits
    // for every worker: keep the idle wait short so that a stop right after a request
    // ends promptly (the app also drops its pooled connections before it stops us).
    server.set_keep_alive_timeout(1);
    installRoutes(server, *engine, opt.token);

    const int port = server.listenLoopback(std::max(opt.port, 0));
    if (port <= 0) {
        log::info("engine not started: cannot listen on 127.0.0.1");
        return 1;
    }
    std::thread serverThread([&server] { server.run(); });
    for (int i = 0; i < 5000 && !server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // The handshake: one line in one write, then standard output is the log too.
    if (!writeAll(STDOUT_FILENO, "{\"port\":" + std::to_string(port) + "}\n"))
        log::info("handshake not written");
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    log::info("engine listening on 127.0.0.1:" + std::to_string(port));
    engine->start();

    std::thread([&signals] {
        int sig = 0;
        if (sigwait(&signals, &sig) == 0)
            requestStop(std::string("signal ") + std::to_string(sig));
    }).detach();
    if (opt.exitOnStdinEof) {
        std::thread([] {
            char buf[256];
            for (;;) {
                const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
                if (n > 0)
                    continue;
                if (n < 0 && errno == EINTR)
                    continue;
                requestStop("standard input closed");
                return;
            }
        }).detach();
    }

    {
        std::unique_lock lock(g_mutex);
        g_cv.wait(lock, [] { return g_stop; });
    }
    log::info("engine stopping: " + g_why);
    // Outside calls still out (a name lookup that waits on a silent name server among
    // them) end now: the requests and the refresh waiting on them finish at once.
    http::stopAll();
    // Requests waiting on the keyring's answer end too: a keyring that answers nothing holds
    // no quit.
    engine->interrupt();
    server.stop();
    serverThread.join();
    engine->shutdown(2000);
    log::info("engine stopped");
    // The exchanges stopAll() ended are not waited for; every index write is a
    // committed transaction or none. A sanitized build checks for leaks first: the end
    // skips the exit hook that would.
    std::_Exit(leakcheck::beforeExit(0));
}
