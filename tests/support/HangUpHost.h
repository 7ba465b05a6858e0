#pragma once
// A host on 127.0.0.1 (port chosen by the system) that takes every connection, reads the
// request's head and closes the connection without a status: a service that answers
// nothing. Made `resetting`, it resets each connection (RST) as soon as the client's first
// bytes come, the TLS handshake's hello over https: a host, or a filter before it, that cuts
// the handshake. Header-only plain C++, for the app's tests and the engine's alike.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "LoopbackListener.h"

namespace velmo::test {

class HangUpHost {
public:
    explicit HangUpHost(bool resetting = false) : resetting_(resetting) {
        listener_ = listenOnLoopback(16, port_);
        if (port_ == 0)
            return;
        thread_ = std::thread([this] { serve(); });
    }
    ~HangUpHost() {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
        ::close(listener_);
    }
    HangUpHost(const HangUpHost&) = delete;
    HangUpHost& operator=(const HangUpHost&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // "https://127.0.0.1:<port>": a handshake begins, which a resetting host cuts.
    std::string httpsUrl() const { return "https://127.0.0.1:" + std::to_string(port_); }
    // Connections taken and closed.
    int closed() const { return closed_; }

private:
    void serve() {
        while (!stopping_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0)
                continue;
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            std::string head;
            char buffer[4096];
            if (resetting_) {
                // The client's first bytes (a TLS hello), then a reset: no FIN, no answer.
                for (int idle = 0; idle < 40 && !stopping_; ++idle) {
                    pollfd reading{connection, POLLIN, 0};
                    if (::poll(&reading, 1, 50) > 0)
                        break;
                }
                ::recv(connection, buffer, sizeof buffer, 0);
                const linger abort{1, 0};
                ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
                ::close(connection);
                ++closed_;
                continue;
            }
            while (head.find("\r\n\r\n") == std::string::npos && !stopping_) {
                pollfd reading{connection, POLLIN, 0};
                if (::poll(&reading, 1, 50) <= 0)
                    continue;
                const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                head.append(buffer, size_t(n));
            }
            // Nothing is said: the connection is closed for writing, and what the client
            // still sends is read to its end, so that the close is no reset.
            ::shutdown(connection, SHUT_WR);
            for (int idle = 0; idle < 40 && !stopping_;) {
                pollfd reading{connection, POLLIN, 0};
                if (::poll(&reading, 1, 50) <= 0) {
                    ++idle;
                    continue;
                }
                if (::recv(connection, buffer, sizeof buffer, 0) <= 0)
                    break;
            }
            ::close(connection);
            ++closed_;
        }
    }

    bool resetting_ = false;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<int> closed_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace velmo::test
