/*
 * Listens on a loopback port and plays a proxy from one background thread. The constructor opens
 * the listener and starts serve(), which accepts connections one at a time and passes them to
 * answer(). That tells the protocol by the first byte, records a line, and then replies, hangs up
 * or holds the connection. The recorded lines are shared with the test's thread under m_mutex,
 * while atomics carry the stop flag and the tunnel setting.
 */
#include "ProxyStandIn.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace kit {

ProxyStandIn::ProxyStandIn(bool asksPassword) : m_asksPassword(asksPassword)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the system picks a free one; getsockname below writes it back into this
    // structure.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("proxy stand-in: no listening socket");
    m_port = ntohs(address.sin_port);
    // Started last, because serve() uses the listener at once.
    m_thread = std::thread([this] { serve(); });
}

ProxyStandIn::~ProxyStandIn()
{
    // The flag ends the loop and the join waits for it. Closing the listener earlier would leave
    // the thread polling a closed descriptor, or one already used again.
    m_stopping = true;
    m_thread.join();
    ::close(m_listener);
}

std::string ProxyStandIn::address(const std::string& scheme) const
{
    return scheme + "://127.0.0.1:" + std::to_string(m_port);
}

std::vector<std::string> ProxyStandIn::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

void ProxyStandIn::serve()
{
    while (!m_stopping) {
        // A bare accept would block without seeing m_stopping; the 50 ms poll lets the loop look
        // at it again.
        pollfd waiting{m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        answer(connection);
        ::close(connection);
    }
}

// One request per connection: its head, its body (when it announces one), the answer.
void ProxyStandIn::answer(int connection)
{
    std::string received;
    // Returns false on a time-out, an error or the end of the connection; the callers then give up
    // without a reply.
    auto readMore = [&] {
        pollfd waiting{connection, POLLIN, 0};
        if (::poll(&waiting, 1, 5000) <= 0)
            return false;
        char buffer[65536];
        const ssize_t n = ::read(connection, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        received.append(buffer, size_t(n));
        return true;
    };
    if (!readMore())
        return;
    const char first = received[0];
    if (first == 0x04 || first == 0x05 || first == 0x16) {
        std::string said = first == 0x16 ? "TLS" : first == 0x05 ? "SOCKS5" : "SOCKS4";
        if (first == 0x04 && received.size() > 8) {
            // SOCKS4a: a user id and then the host name, each ended by a zero.
            const size_t user = received.find('\0', 8);
            // Version, command, port and address fill bytes 0 to 7, so the user id starts at 8. If
            // it is empty, its zero is at 8; the name "a.b" then takes bytes 9 to 11 with its zero
            // at 12, and the length is 12 - 8 - 1 = 3.
            const size_t host = user == std::string::npos ? std::string::npos : received.find('\0', user + 1);
            if (host != std::string::npos)
                said += " " + received.substr(user + 1, host - user - 1);
        }
        std::lock_guard lock(m_mutex);
        m_lines.push_back(said);
        return;
    }
    while (received.find("\r\n\r\n") == std::string::npos)
        if (!readMore())
            return;
    const size_t headEnd = received.find("\r\n\r\n") + 4;
    const std::string head = received.substr(0, headEnd);
    const std::string line = head.substr(0, head.find("\r\n"));
    {
        // Recorded before any reply, so a client that has its answer will find its line in
        // lines().
        std::lock_guard lock(m_mutex);
        m_lines.push_back(line);
    }
    size_t bodyLength = 0;
    size_t at = 0;
    while ((at = head.find('\n', at)) != std::string::npos) {
        ++at;
        std::string header = head.substr(at, head.find('\n', at) - at);
        for (char& c : header)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        // The prefix has 15 characters. "content-length: 12" leaves " 12", and stoul skips the
        // space and stops at the carriage return.
        if (header.rfind("content-length:", 0) == 0)
            bodyLength = std::stoul(header.substr(15));
    }
    // The body is read although it is not used: closing a socket with unread data can reset the
    // connection and lose the reply.
    while (received.size() < headEnd + bodyLength)
        if (!readMore())
            return;
    const int tunnel = m_tunnel;
    if (!m_asksPassword && line.rfind("CONNECT ", 0) == 0 && tunnel == 0)
        return; // hangs up
    if (!m_asksPassword && line.rfind("CONNECT ", 0) == 0 && tunnel < 0) {
        // Says nothing, and holds the connection until the client leaves.
        while (!m_stopping) {
            // What the client sends is read and dropped. The short poll lets the destructor end
            // the hold.
            pollfd waiting{connection, POLLIN, 0};
            char buffer[4096];
            if (::poll(&waiting, 1, 50) > 0 && ::read(connection, buffer, sizeof buffer) <= 0)
                return;
        }
        return;
    }
    const std::string body = R"({"text": "proxied"})";
    // The order decides: a password request beats the tunnel setting, and a CONNECT beats the
    // plain 200.
    const std::string reply = m_asksPassword
                                  ? "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
                                    "realm=\"proxy\"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                              : line.rfind("CONNECT ", 0) == 0
                                  ? "HTTP/1.1 " + std::to_string(tunnel) +
                                        " Refused\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                                  : "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    ::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
}

} // namespace kit
