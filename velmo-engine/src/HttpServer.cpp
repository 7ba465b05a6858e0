#include "HttpServer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velmo::engine {

namespace {

using Clock = std::chrono::steady_clock;

// A head larger than this is no request of the app's.
constexpr size_t kHeadMax = 16 * 1024;

// The refusal of the request a worker is handling now (each worker handles one request
// at a time, from its head to its answer).
thread_local const HttpServer::Refusal* t_refusal = nullptr;

void closeSocket(int fd)
{
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

// Where the head ends in what has arrived: after the first empty line, or 0.
size_t headEnd(const char* data, size_t size)
{
    for (size_t i = 0; i + 1 < size; ++i) {
        if (data[i] != '\n')
            continue;
        if (data[i + 1] == '\n')
            return i + 2;
        if (i + 2 < size && data[i + 1] == '\r' && data[i + 2] == '\n')
            return i + 3;
    }
    return 0;
}

bool waitFor(int fd, short events, time_t sec, time_t usec)
{
    pollfd p{fd, events, 0};
    const int ms = int(sec * 1000 + usec / 1000);
    for (;;) {
        const int n = ::poll(&p, 1, ms);
        if (n < 0 && errno == EINTR)
            continue;
        return n > 0;
    }
}

// One connection as httplib reads and writes it. The head has already arrived in full
// (the gate saw it): it is read at once. The body waits with httplib's read time-out.
// Nothing is read beyond what httplib asks for, so a kept connection's next request
// stays in the socket for the gate.
class Connection final : public httplib::Stream {
public:
    Connection(int fd, size_t headBytes, time_t readSec, time_t readUsec, time_t writeSec, time_t writeUsec)
        : m_fd(fd), m_readSec(readSec), m_readUsec(readUsec), m_writeSec(writeSec), m_writeUsec(writeUsec)
    {
        m_head.resize(headBytes);
        size_t got = 0;
        while (got < headBytes) {
            const ssize_t n = ::recv(fd, m_head.data() + got, headBytes - got, MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += size_t(n);
        }
        m_head.resize(got);
    }

    bool is_readable() const override
    {
        return m_at < m_head.size() || waitFor(m_fd, POLLIN, m_readSec, m_readUsec);
    }
    bool is_writable() const override { return waitFor(m_fd, POLLOUT, m_writeSec, m_writeUsec); }

    ssize_t read(char* ptr, size_t size) override
    {
        if (m_at < m_head.size()) {
            const size_t n = std::min(size, m_head.size() - m_at);
            std::memcpy(ptr, m_head.data() + m_at, n);
            m_at += n;
            return ssize_t(n);
        }
        if (!waitFor(m_fd, POLLIN, m_readSec, m_readUsec))
            return -1;
        for (;;) {
            const ssize_t n = ::recv(m_fd, ptr, size, 0);
            if (n < 0 && errno == EINTR)
                continue;
            return n;
        }
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        for (;;) {
            const ssize_t n = ::send(m_fd, ptr, size, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            return n;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(false, ip, port); }
    socket_t socket() const override { return m_fd; }

private:
    void address(bool remote, std::string& ip, int& port) const
    {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        const int r = remote ? ::getpeername(m_fd, reinterpret_cast<sockaddr*>(&a), &len)
                             : ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        if (r != 0 || a.ss_family != AF_INET)
            return;
        const auto* in = reinterpret_cast<const sockaddr_in*>(&a);
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        ip = text;
        port = ntohs(in->sin_port);
    }

    int m_fd;
    std::string m_head;
    size_t m_at = 0;
    time_t m_readSec, m_readUsec, m_writeSec, m_writeUsec;
};

} // namespace

HttpServer::HttpServer(Limits limits) : m_limits(limits)
{
    set_pre_routing_handler([](const httplib::Request&, httplib::Response& res) {
        if (!t_refusal)
            return HandlerResponse::Unhandled;
        res.status = t_refusal->status;
        res.set_content(nlohmann::json{{"error", t_refusal->message}}.dump(), "application/json");
        return HandlerResponse::Handled;
    });
}

HttpServer::~HttpServer()
{
    stop();
    if (m_listener >= 0)
        ::close(m_listener);
    if (m_wake >= 0)
        ::close(m_wake);
}

int HttpServer::listenLoopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, m_limits.backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        return -1;
    }
    m_listener = fd;
    svr_sock_ = fd;
    m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return ntohs(a.sin_port);
}

struct HttpServer::Waiting {
    Clock::time_point deadline;
    size_t keptLeft;
    bool trusted = false;
};

void HttpServer::run()
{
    if (m_listener < 0 || m_wake < 0)
        return;
    m_pool = std::make_unique<httplib::ThreadPool>(m_limits.workers);
    const int ep = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = m_listener;
    ::epoll_ctl(ep, EPOLL_CTL_ADD, m_listener, &ev);
    ev.data.fd = m_wake;
    ::epoll_ctl(ep, EPOLL_CTL_ADD, m_wake, &ev);

    std::map<int, Waiting> waiting;
    const auto headTime = std::chrono::milliseconds(m_limits.headTimeoutMs);
    auto drop = [&](int fd) {
        ::epoll_ctl(ep, EPOLL_CTL_DEL, fd, nullptr);
        waiting.erase(fd);
        closeSocket(fd);
    };
    // Hands the connection to a worker once its head is complete.
    auto look = [&](int fd) {
        const auto found = waiting.find(fd);
        if (found == waiting.end())
            return;
        char buf[kHeadMax];
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_PEEK | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        if (n <= 0) {
            drop(fd);
            return;
        }
        const size_t end = headEnd(buf, size_t(n));
        if (end == 0) {
            if (size_t(n) == sizeof buf)
                drop(fd);
            else if (!found->second.trusted && m_trusted)
                found->second.trusted = m_trusted(std::string_view(buf, size_t(n)));
            return;
        }
        const size_t keptLeft = found->second.keptLeft;
        ::epoll_ctl(ep, EPOLL_CTL_DEL, fd, nullptr);
        waiting.erase(fd);
        m_pool->enqueue([this, fd, end, keptLeft] { serve(fd, end, keptLeft); });
    };

    auto admit = [&](int fd, Clock::time_point deadline, size_t keptLeft, bool trusted) {
        while (waiting.size() >= m_limits.waitingMax) {
            // Strangers go first, the longest-waiting of them; an authorised client only
            // when nothing else waits.
            auto oldest = std::min_element(waiting.begin(), waiting.end(), [](const auto& a, const auto& b) {
                if (a.second.trusted != b.second.trusted)
                    return !a.second.trusted;
                return a.second.deadline < b.second.deadline;
            });
            const int fd = oldest->first;
            if (!oldest->second.trusted) {
                // A stranger is judged by what it has sent so far before it goes: the app's
                // own head may have arrived since it was last looked at (while this loop
                // was busy accepting a flood); then it is served or kept, and another goes.
                look(fd);
                const auto still = waiting.find(fd);
                if (still != waiting.end() && !still->second.trusted)
                    drop(fd);
                continue;
            }
            drop(fd);
        }
        epoll_event e{};
        // Edge-triggered: a head that is still incomplete is looked at again only when
        // more of it arrives.
        e.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
        e.data.fd = fd;
        if (::epoll_ctl(ep, EPOLL_CTL_ADD, fd, &e) != 0) {
            closeSocket(fd);
            return;
        }
        waiting[fd] = {deadline, keptLeft, trusted};
    };
    m_running = true;
    std::vector<epoll_event> events(64);
    while (!m_stopping) {
        int timeout = 1000;
        const auto now = Clock::now();
        for (const auto& [fd, w] : waiting)
            timeout = int(std::clamp<long long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(w.deadline - now).count() + 1, 0, timeout));
        const int n = ::epoll_wait(ep, events.data(), int(events.size()), timeout);
        for (int i = 0; i < n; ++i) {
            const int fd = events[size_t(i)].data.fd;
            if (fd == m_listener) {
                for (;;) {
                    const int c = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                    if (c < 0)
                        break;
                    const int yes = 1;
                    ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
                    admit(c, Clock::now() + headTime, keep_alive_max_count_, false);
                    look(c);
                }
            } else if (fd == m_wake) {
                uint64_t value = 0;
                [[maybe_unused]] const ssize_t r = ::read(m_wake, &value, sizeof value);
                std::vector<std::pair<int, size_t>> back;
                {
                    std::lock_guard lock(m_backMutex);
                    back.swap(m_back);
                }
                const auto idle = std::chrono::seconds(keep_alive_timeout_sec_);
                for (const auto& [c, left] : back) {
                    // Kept open after an admitted request: an authorised client.
                    admit(c, Clock::now() + idle + headTime, left, true);
                    look(c);
                }
            } else if (waiting.count(fd)) {
                look(fd);
            }
        }
        const auto after = Clock::now();
        std::vector<int> late;
        for (const auto& [fd, w] : waiting)
            if (w.deadline <= after)
                late.push_back(fd);
        for (int fd : late)
            drop(fd);
    }

    while (!waiting.empty())
        drop(waiting.begin()->first);
    ::close(ep);
    ::close(m_listener);
    m_listener = -1;
    svr_sock_ = INVALID_SOCKET;
    m_pool->shutdown();
    {
        std::lock_guard lock(m_backMutex);
        for (const auto& [c, left] : m_back)
            closeSocket(c);
        m_back.clear();
    }
    m_running = false;
}

void HttpServer::stop()
{
    m_stopping = true;
    if (m_wake >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t r = ::write(m_wake, &one, sizeof one);
    }
}

void HttpServer::serve(int fd, size_t headBytes, size_t keptLeft)
{
    // The socket blocks while a worker reads its body and writes the answer.
    Connection connection(fd, headBytes, read_timeout_sec_, read_timeout_usec_, write_timeout_sec_,
                          write_timeout_usec_);
    std::optional<Refusal> refusal;
    size_t bodyBytes = 0;
    const bool last = keptLeft <= 1 || m_stopping;
    bool closed = false;
    const bool ok = process_request(connection, last, closed, [&](httplib::Request& req) {
        // Without Content-Length or chunked framing a request has no body.
        if (!req.has_header("Content-Length") && !req.has_header("Transfer-Encoding"))
            req.set_header("Content-Length", "0");
        if (m_admission)
            refusal = m_admission(req);
        t_refusal = refusal ? &*refusal : nullptr;
        if (refusal) {
            // The answer says the connection ends with it.
            req.headers.erase("Connection");
            req.set_header("Connection", "close");
            bodyBytes = size_t(std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10));
        }
    });
    t_refusal = nullptr;
    if (refusal) {
        // Read away the body so that the client, still sending, gets to read the answer.
        // Only an admitted client (a body too large) is waited for; others lose what has
        // not arrived yet.
        const bool wait = refusal->status == 413;
        char sink[16 * 1024];
        while (bodyBytes > 0) {
            if (wait && !waitFor(fd, POLLIN, read_timeout_sec_, read_timeout_usec_))
                break;
            const ssize_t n = ::recv(fd, sink, std::min(sizeof sink, bodyBytes), wait ? 0 : MSG_DONTWAIT);
            if (n <= 0)
                break;
            bodyBytes -= size_t(n);
        }
    }
    if (!ok || closed || last || refusal)
        closeSocket(fd);
    else
        handBack(fd, keptLeft - 1);
}

void HttpServer::handBack(int fd, size_t keptLeft)
{
    if (m_stopping) {
        closeSocket(fd);
        return;
    }
    {
        std::lock_guard lock(m_backMutex);
        m_back.emplace_back(fd, keptLeft);
    }
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t r = ::write(m_wake, &one, sizeof one);
}

} // namespace velmo::engine
