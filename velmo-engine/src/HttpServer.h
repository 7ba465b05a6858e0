#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::engine {

// The engine's HTTP server on 127.0.0.1: cpp-httplib's routing and request parsing, with
// its own accepting and connection handling so that no local process can starve it.
//
// - A connection reaches a worker only once its whole request head has arrived; a head
//   that is not complete within `headTimeoutMs` (measured from the connection, or from the
//   end of the previous request on a kept connection) closes the connection. A client that
//   sends half a head therefore never holds a worker; the body keeps the longer read
//   time-out of httplib.
// - Connections waiting for their head are capped; beyond the cap the longest-waiting one
//   that has not shown itself authorised is closed, so a flood of strangers never pushes
//   out the app's own request. A connection counts as authorised once `trusted` accepts
//   the part of its head that has arrived, or when it is kept open after an admitted
//   request. Before a stranger is closed, what it has sent by then is looked at: a
//   head that arrived while the server was busy accepting (a flood) is judged, not lost.
//   The listen backlog is large.
// - `admission` is asked about each request before it is routed and before its body is
//   read: a refusal is answered at once and ends the connection, so a refused client can
//   neither stall a worker with a slow body nor make the engine read a large one.
// - A request with neither Content-Length nor Transfer-Encoding has an empty body (as
//   HTTP/1.1 says) instead of being read until the client closes.
class HttpServer : public httplib::Server {
public:
    struct Limits {
        int headTimeoutMs = 3000;
        size_t waitingMax = 256;
        int backlog = 1024;
        size_t workers = 16;
    };
    struct Refusal {
        int status = 400;
        std::string message;
    };
    using Admission = std::function<std::optional<Refusal>(const httplib::Request&)>;
    // Whether the head received so far (maybe incomplete) shows an authorised client.
    using Trusted = std::function<bool(std::string_view head)>;

    explicit HttpServer(Limits limits);
    HttpServer() : HttpServer(Limits{}) {}
    ~HttpServer() override;

    void setAdmission(Admission admission) { m_admission = std::move(admission); }
    void setTrusted(Trusted trusted) { m_trusted = std::move(trusted); }

    // Listens on 127.0.0.1 at `port` (0: any free port). Returns the port, or -1.
    int listenLoopback(int port);
    // Serves until stop(); returns once every worker has finished.
    void run();
    void stop();
    bool is_running() const { return m_running; }

private:
    struct Waiting;
    class Gate;

    void serve(int fd, size_t headBytes, size_t keptLeft);
    void handBack(int fd, size_t keptLeft);

    Limits m_limits;
    Admission m_admission;
    Trusted m_trusted;
    int m_listener = -1;
    int m_wake = -1; // eventfd: stop, and connections handed back for their next request
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopping{false};
    std::unique_ptr<httplib::ThreadPool> m_pool;
    std::mutex m_backMutex;
    std::vector<std::pair<int, size_t>> m_back; // kept connections waiting for the gate
};

} // namespace velmo::engine
