#pragma once
// A tiny HTTP proxy on 127.0.0.1 (port chosen by the system) that stands in for the one a
// user's environment names: it records the request line of every request it is sent
// ("GET http://host/path HTTP/1.1", "CONNECT host:443 HTTP/1.1") and answers a plain request
// itself, 200 with "proxied" (so a name only it knows of is reached), and a CONNECT with 502.
// Spoken to as another kind of proxy, it records "SOCKS4 <host>" (SOCKS4a), "SOCKS5" or "TLS"
// (an https proxy) and closes the connection. One that asks for a password answers every
// request, a CONNECT too, with 407. Another answer to a CONNECT can be set: a status, 0 to
// hang up without a word, or none at all (the connection held, silent).
#include <QByteArray>
#include <QList>
#include <atomic>
#include <mutex>
#include <thread>

namespace velmo::test {

class FakeProxy {
public:
    explicit FakeProxy(bool asksPassword = false);
    // The answer to a tunnel's CONNECT from now on: the status (502 unless set), 0 to close
    // the connection without answering, or below 0 to say nothing and hold it open until
    // the client leaves.
    void setTunnelAnswer(int status) { tunnel_ = status; }
    ~FakeProxy();
    FakeProxy(const FakeProxy&) = delete;
    FakeProxy& operator=(const FakeProxy&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>"
    QByteArray address() const;
    QList<QByteArray> requestLines() const;

private:
    void serve();
    void answer(int connection);

    bool asksPassword_ = false;
    std::atomic<int> tunnel_{502};
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    QList<QByteArray> lines_;
};

}  // namespace velmo::test
