#pragma once
// Awaiting an HTTP exchange with cancellation, always within limits (HttpLimits). A reply
// that carries an HTTP status is an answer, whatever QNetworkReply::error() says; only a
// reply without a status is a transport failure. Every exchange is bounded twice: by time
// without a byte (the request's transfer time-out) and as a whole (HttpLimits).
#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <qcoro/qcorotask.h>
#include <stop_token>

#include "platform/HttpLimits.h"

namespace velmo {

struct HttpResponse {
    int status = 0;  // 0: no HTTP answer (transport failure or time-out)
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    // The proxy the exchange went through, or was to: scheme://host[:port], without user or
    // password; empty for none. `byProxy`: the failure was the proxy's own (its certificate).
    QString proxy;
    bool byProxy = false;
    // How long was waited for an answer that did not come, when the wait's bound (idle or
    // whole) ended the exchange; 0 otherwise.
    qint64 waitedMs = 0;
    // Whom that wait was on: `beforeTunnel`, the proxy, which had not yet made the tunnel to
    // the https host (the host was never reached); `partlyAnswered`, the host, which had begun
    // its answer when the bound on the whole exchange ended it (it sent too slowly, not
    // nothing).
    bool beforeTunnel = false;
    bool partlyAnswered = false;

    bool answered() const { return status != 0; }
    bool timedOut() const { return error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError; }
    QByteArray header(const QByteArray& name) const;  // case-insensitive; empty when absent
};

namespace Http {

// The process's network access manager (main thread).
QNetworkAccessManager& manager();

// Whether a redirect from `from` to `to` is followed, by either transport: to the same host
// while it stays on https (or on this computer); to another host only when the request
// `carries` nothing of this one's (no body, no Authorization or Cookie header, no key in
// its query: another host's answer to a keyed read is never taken for the service's), and then
// to https or this computer too. Any other redirect's 3xx is the answer.
bool mayFollow(const QUrl& from, const QUrl& to, bool carries);
// Whether following a redirect with `status` sends the request as it was: 307 and 308
// always; 301, 302 and 303 only for a GET or HEAD, as they turn any other request into a
// GET without its body, whose answer would be taken for the one the body asked for. A
// redirect that does not is not followed, by either transport: its 3xx is the answer.
bool keepsRequest(int status, const QByteArray& verb);
// Whether a request with `headers` carries a secret of its host (Authorization, Cookie).
bool carriesSecret(const QList<QNetworkReply::RawHeaderPair>& headers);
// Whether `url`'s query carries a key or token ("key", "api_key", "token", "access_token").
bool carriesKeyInQuery(const QUrl& url);

// Sends `verb` ("GET", "POST", ...) with `body` within `limits`: the answer's body is taken
// as it arrives and the exchange ends as soon as it grows past the cap, or at the deadline.
// A redirect is followed (unless the request or `nam` says not to) only as mayFollow says.
// Throws Cancelled when the token stops. A QNetworkRequest without a transfer time-out gets
// `nam`'s, and one without a redirect policy `nam`'s.
// Every request is carried by CurlTransport (`nam` sends nothing of it; its time-out and
// redirect policy are read): the cap is checked on the thread that reads the answer, the
// exchange's connection is closed before this returns, and a proxy's refusal of the tunnel
// comes with its status (HttpFailure::of).
QCoro::Task<HttpResponse> send(QNetworkAccessManager& nam, QNetworkRequest request, QByteArray verb, QByteArray body,
                               std::stop_token token, HttpLimits limits);
inline QCoro::Task<HttpResponse> send(QNetworkRequest request, QByteArray verb, QByteArray body, std::stop_token token,
                                      HttpLimits limits) {
    return send(manager(), std::move(request), std::move(verb), std::move(body), std::move(token), limits);
}

}  // namespace Http
}  // namespace velmo
