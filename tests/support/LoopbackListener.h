#pragma once
// A listening TCP socket on 127.0.0.1 at a port the system chooses, for the stand-in hosts
// of the app's tests and the engine's alike. Header-only plain C++.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace velmo::test {

// The socket's descriptor (close-on-exec), listening with `backlog`, and its port in `port`;
// `port` stays 0 when none could be made.
inline int listenOnLoopback(int backlog, int& port) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener, backlog) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return listener;
    port = ntohs(address.sin_port);
    return listener;
}

}  // namespace velmo::test
