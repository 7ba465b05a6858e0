#pragma once
// A TLS server on 127.0.0.1 (port chosen by the system) whose certificate nobody trusts: a
// self-signed one for "localhost" and 127.0.0.1, made when the server starts. It stands in
// for a service, or a company's TLS-inspecting proxy, that a client must refuse. Should a
// client take the certificate anyway, it answers every request with 200 and "{}".
// Plain C++ and OpenSSL, for the app's tests and the engine's alike.
#include <atomic>
#include <string>
#include <thread>

namespace velmo::test {

class TlsStandIn {
public:
    TlsStandIn();
    ~TlsStandIn();
    TlsStandIn(const TlsStandIn&) = delete;
    TlsStandIn& operator=(const TlsStandIn&) = delete;

    int port() const { return port_; }
    // "https://127.0.0.1:<port>"
    std::string url() const;
    // Handshakes begun (whether the client went on or not).
    int handshakes() const { return handshakes_; }

private:
    void serve();

    void* context_ = nullptr;  // SSL_CTX
    int listener_ = -1;
    int port_ = 0;
    std::atomic<int> handshakes_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens: a connection there is refused.
int refusingPort();

}  // namespace velmo::test
