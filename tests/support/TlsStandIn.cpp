/*
 * Serves TLS on loopback from one background thread, with a certificate built in memory, and also
 * hands out a port that refuses connections. The constructor makes the context and the listening
 * socket before it starts the thread that uses both. That thread takes clients one after another:
 * handshake, one read, a fixed reply, close.
 */
#include "TlsStandIn.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace velmo::test {

namespace {

int listenOnLoopback(int* port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed address leaves the port at 0, so bind lets the system choose one; getsockname
    // then reads the choice back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(s, 16) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no listening socket on 127.0.0.1");
    *port = ntohs(address.sin_port);
    return s;
}

// A key and a certificate signed by that key, for localhost and 127.0.0.1, valid for a day.
SSL_CTX* selfSignedContext() {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* cert = X509_new();
    // The field counts from zero: 2 means X.509 v3, the version that allows the extension added
    // below.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Starts a minute in the past, so a small clock difference does not make it not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    // Issuer equal to subject is what makes it self-signed.
    X509_set_issuer_name(cert, name);
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
    if (X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1")) {
        X509_add_ext(cert, san, -1);
        X509_EXTENSION_free(san);
    }
    // Signing comes last, since the signature covers every field set above.
    X509_sign(cert, key, EVP_sha256());
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(context, cert);
    SSL_CTX_use_PrivateKey(context, key);
    // The context holds its own references, so these are released here.
    X509_free(cert);
    EVP_PKEY_free(key);
    return context;
}

}  // namespace

TlsStandIn::TlsStandIn() {
    context_ = selfSignedContext();
    listener_ = listenOnLoopback(&port_);
    thread_ = std::thread([this] { serve(); });
}

TlsStandIn::~TlsStandIn() {
    // The thread sees the flag after its current client or a 50 ms poll; joining first keeps the
    // socket and context alive while it uses them.
    stopping_ = true;
    thread_.join();
    ::close(listener_);
    SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

std::string TlsStandIn::url() const { return "https://127.0.0.1:" + std::to_string(port_); }

void TlsStandIn::serve() {
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        // A client that goes silent fails the read after 5 seconds, so it cannot hold up later
        // clients or the join for good.
        timeval limit{5, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        SSL* ssl = SSL_new(static_cast<SSL_CTX*>(context_));
        SSL_set_fd(ssl, connection);
        // Counted before the outcome is known, so a client that rejects the certificate counts
        // too.
        ++handshakes_;
        if (SSL_accept(ssl) == 1) {
            char buffer[16384];
            SSL_read(ssl, buffer, sizeof buffer);
            static const char answer[] =
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
            // The minus one leaves out the string's terminating zero.
            SSL_write(ssl, answer, int(sizeof answer - 1));
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        ::close(connection);
    }
}

int refusingPort() {
    int port = 0;
    const int s = listenOnLoopback(&port);
    ::close(s);  // nothing listens there now
    return port;
}

}  // namespace velmo::test
