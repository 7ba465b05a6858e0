#pragma once
// A tiny HTTP proxy on 127.0.0.1 standing in for the one a user's environment names: it
// records the request line of every request it is sent ("POST http://host/path HTTP/1.1",
// "CONNECT host:443 HTTP/1.1"), or "SOCKS4 <host>", "SOCKS5" or "TLS" for a proxy of another
// kind, and answers a plain request itself (200, {"text": "proxied"}), a CONNECT with 502.
// One that asks for a password answers every request, a CONNECT too, with 407. Another
// answer to a CONNECT can be set: a status, 0 to hang up without a word, or none at all
// (the connection held, silent).

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kit {

class ProxyStandIn {
public:
    explicit ProxyStandIn(bool asksPassword = false);
    // The answer to a tunnel's CONNECT from now on: the status (502 unless set), 0 to close
    // the connection without answering, or below 0 to say nothing and hold it open until
    // the client leaves.
    void setTunnelAnswer(int status) { m_tunnel = status; }
    ~ProxyStandIn();
    ProxyStandIn(const ProxyStandIn&) = delete;
    ProxyStandIn& operator=(const ProxyStandIn&) = delete;

    int port() const { return m_port; }
    // "<scheme>://127.0.0.1:<port>"
    std::string address(const std::string& scheme = "http") const;
    std::vector<std::string> lines() const;

private:
    void serve();
    void answer(int connection);

    bool m_asksPassword = false;
    std::atomic<int> m_tunnel{502};
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

} // namespace kit
