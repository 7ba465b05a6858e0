#pragma once
// A host on 127.0.0.1 (port chosen by the system) that takes every connection, reads what
// it is sent and never says a word, holding each connection open until the client leaves or
// the host goes: a service that completes the handshake, reads each request and stays
// silent past any bound. Header-only plain C++, for the app's tests and the engine's alike.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackListener.h"

namespace velmo::test {

class SilentHost {
public:
    SilentHost() {
        listener_ = listenOnLoopback(64, port_);
        if (port_ == 0)
            return;
        thread_ = std::thread([this] { serve(); });
    }
    ~SilentHost() {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
        ::close(listener_);
    }
    SilentHost(const SilentHost&) = delete;
    SilentHost& operator=(const SilentHost&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Connections taken so far.
    int taken() const { return taken_; }

private:
    void serve() {
        std::vector<int> held;
        char buffer[16384];
        while (!stopping_) {
            std::vector<pollfd> watched{{listener_, POLLIN, 0}};
            for (int fd : held)
                watched.push_back({fd, POLLIN, 0});
            if (::poll(watched.data(), watched.size(), 50) <= 0)
                continue;
            if (watched[0].revents & POLLIN) {
                const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection >= 0) {
                    held.push_back(connection);
                    ++taken_;
                }
            }
            // What arrives is read and dropped; a client that left is let go.
            for (std::size_t i = 1; i < watched.size(); ++i) {
                if (!(watched[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                if (::recv(watched[i].fd, buffer, sizeof buffer, 0) <= 0) {
                    ::close(watched[i].fd);
                    std::erase(held, watched[i].fd);
                }
            }
        }
        for (int fd : held)
            ::close(fd);
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<int> taken_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace velmo::test
