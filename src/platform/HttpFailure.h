#pragma once
// What an HTTP exchange that got no usable answer failed on, when it is more than a lost
// connection, and who failed: a certificate refused (the service's or the proxy's, with the
// transport's reason), a proxy that asks for a password (407), a proxy that refuses the
// connection or cannot be reached, a proxy of a kind that cannot be used. Read the same from
// either transport (libcurl's or the toolkit's). Pure.
#include <QString>
#include <QUrl>

#include "platform/Http.h"

namespace velmo {

struct HttpFailure {
    enum class Kind { none, certificate, proxyCertificate, proxyPassword, proxyRefused, proxyUnusable };
    Kind kind = Kind::none;
    QString party;   // the service's host, or the proxy (scheme://host:port, never its user or password)
    QString reason;  // why a certificate was refused, as the transport says it
    bool operator==(const HttpFailure&) const = default;

    // The failure of `response`, a request to `url`: none for an answer of the service, or
    // for a failure that names nothing more than the connection.
    static HttpFailure of(const HttpResponse& response, const QUrl& url);
    // The engine's word for the same failure ("certificate", "proxy_certificate",
    // "proxy_auth", "proxy_refused", "proxy_unusable"); "" for none.
    QString kindName() const;
    // For the log, naming who failed: "the proxy http://proxy:3128 asks for a password (407)".
    QString logText() const;
    // A proxy as it is named: scheme://host[:port], without user, password or path.
    static QString shownProxy(const QUrl& proxy);
};

}  // namespace velmo
