#pragma once
// A host on 127.0.0.1 (port chosen by the system) that answers every request at once with
// 200 and its head, then sends the body one byte at a time, a byte every `gapMs`: a service
// that never goes silent yet never finishes, past any bound on silence alone. Each
// connection has a thread of its own, ending when the client leaves or the host goes.
// Header-only plain C++, for the app's tests and the engine's alike.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "LoopbackListener.h"

namespace velmo::test {

class TrickleHost {
public:
    explicit TrickleHost(std::string body, int gapMs = 100, std::string contentType = "application/json")
        : body_(std::move(body)), gapMs_(gapMs), contentType_(std::move(contentType)) {
        listener_ = listenOnLoopback(16, port_);
        if (port_ == 0)
            return;
        thread_ = std::thread([this] { serve(); });
    }
    ~TrickleHost() {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
        std::lock_guard lock(mutex_);
        for (std::thread& t : connections_)
            t.join();
        ::close(listener_);
    }
    TrickleHost(const TrickleHost&) = delete;
    TrickleHost& operator=(const TrickleHost&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Requests taken so far.
    int taken() const { return taken_; }

private:
    void serve() {
        while (!stopping_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0)
                continue;
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            std::lock_guard lock(mutex_);
            connections_.emplace_back([this, connection] { trickle(connection); });
        }
    }

    void trickle(int connection) {
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos && !stopping_) {
            pollfd reading{connection, POLLIN, 0};
            if (::poll(&reading, 1, 50) <= 0)
                continue;
            const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            head.append(buffer, size_t(n));
        }
        ++taken_;
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: " + contentType_ +
                                   "\r\nContent-Length: " + std::to_string(body_.size()) +
                                   "\r\nConnection: close\r\n\r\n";
        bool open = ::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL) > 0;
        for (size_t i = 0; open && i < body_.size() && !stopping_; ++i) {
            // A client that left is seen as its end of the connection.
            pollfd leaving{connection, POLLIN, 0};
            if (::poll(&leaving, 1, gapMs_) > 0 && ::recv(connection, buffer, sizeof buffer, MSG_DONTWAIT) <= 0)
                break;
            open = ::send(connection, body_.data() + i, 1, MSG_NOSIGNAL) == 1;
        }
        ::close(connection);
    }

    std::string body_;
    int gapMs_;
    std::string contentType_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<int> taken_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::list<std::thread> connections_;
};

}  // namespace velmo::test
