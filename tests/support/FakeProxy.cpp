/*
 * Runs a loopback server on its own thread that takes one connection at a time, notes what the
 * client asked for and sends a canned reply. The constructor binds and listens before it starts
 * the thread, so port_ is settled before anyone can read it. serve() polls for a connection, hands
 * it to answer(), which reads, records and replies, and then closes it. Recorded lines pass to the
 * test's thread under mutex_, while tunnel_ and stopping_ are atomics.
 */
#include "support/FakeProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velmo::test {

FakeProxy::FakeProxy(bool asksPassword) : asksPassword_(asksPassword) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        qFatal("FakeProxy: no listening socket");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

// The listener is closed only after the join, since serve() may still be polling it. An idle
// serve() sees stopping_ within about 50 ms, but a read awaited in answer() can delay the join by
// up to 5 seconds.
FakeProxy::~FakeProxy() {
    stopping_ = true;
    thread_.join();
    ::close(listener_);
}

QByteArray FakeProxy::address() const { return "http://127.0.0.1:" + QByteArray::number(port_); }

QList<QByteArray> FakeProxy::requestLines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

void FakeProxy::serve() {
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        answer(connection);
        ::close(connection);
    }
}

// One request per connection: its head, its body (when it announces one), the answer.
void FakeProxy::answer(int connection) {
    QByteArray received;
    // Appends what one read brings. False means 5 seconds of silence, an error or a client that
    // closed, and answer() then gives up without a reply.
    auto readMore = [&] {
        pollfd waiting{connection, POLLIN, 0};
        if (::poll(&waiting, 1, 5000) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = ::read(connection, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        received.append(buffer, n);
        return true;
    };
    if (!readMore())
        return;
    // A proxy of another kind is spoken to in another tongue: its first bytes say which, and
    // the connection is closed there.
    if (received.at(0) == 0x04 || received.at(0) == 0x05 || received.at(0) == 0x16) {
        QByteArray said = received.at(0) == 0x16 ? QByteArray("TLS") : received.at(0) == 0x05 ? "SOCKS5" : "SOCKS4";
        // The fixed part takes bytes 0 to 7, so the user id starts at 8. With an empty id its zero
        // is at 8; a host "host" then fills 9 to 12, its zero is at 13, and 13 - 8 - 1 keeps 4
        // bytes.
        if (received.at(0) == 0x04 && received.size() > 8) {
            // SOCKS4a: a user id and then the host name, each ended by a zero.
            const qsizetype user = received.indexOf('\0', 8);
            if (user > 0 && received.indexOf('\0', user + 1) > user)
                said += ' ' + received.mid(user + 1, received.indexOf('\0', user + 1) - user - 1);
        }
        std::lock_guard lock(mutex_);
        lines_.append(said);
        return;
    }
    while (!received.contains("\r\n\r\n"))
        if (!readMore())
            return;
    const qsizetype headEnd = received.indexOf("\r\n\r\n") + 4;
    const QByteArray head = received.left(headEnd);
    const QByteArray line = head.left(head.indexOf("\r\n"));
    {
        // Recorded before any reply goes out, so a client that has its answer finds its line in
        // requestLines().
        std::lock_guard lock(mutex_);
        lines_.append(line);
    }
    qsizetype bodyLength = 0;
    // Splitting at the line feed leaves a carriage return, which trimmed() drops: "Content-Length:
    // 5\r" gives 5. Text that is no number gives 0.
    for (const QByteArray& header : head.split('\n'))
        if (header.toLower().startsWith("content-length:"))
            bodyLength = header.mid(15).trimmed().toLongLong();
    while (received.size() < headEnd + bodyLength)
        if (!readMore())
            return;
    // Read once, so that a setTunnelAnswer() during this request cannot split it between two
    // cases.
    const int tunnel = tunnel_;
    if (!asksPassword_ && line.startsWith("CONNECT ") && tunnel == 0)
        return;  // hangs up
    if (!asksPassword_ && line.startsWith("CONNECT ") && tunnel < 0) {
        // Says nothing, and holds the connection until the client leaves.
        while (!stopping_) {
            // The short poll lets the destructor end the hold; what the client sends meanwhile is
            // read and dropped.
            pollfd waiting{connection, POLLIN, 0};
            char buffer[4096];
            if (::poll(&waiting, 1, 50) > 0 && ::read(connection, buffer, sizeof buffer) <= 0)
                return;
        }
        return;
    }
    const QByteArray reply = asksPassword_
                                 ? QByteArray("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
                                              "realm=\"proxy\"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
                             : line.startsWith("CONNECT ")
                                 ? "HTTP/1.1 " + QByteArray::number(tunnel) +
                                       " Refused\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                                 : QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 7\r\n"
                                              "Connection: close\r\n\r\nproxied");
    ::send(connection, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
}

}  // namespace velmo::test
