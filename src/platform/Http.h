#pragma once
// Awaiting an HTTP exchange with cancellation, always within limits (HttpLimits). A reply
// that carries an HTTP status is an answer, whatever QNetworkReply::error() says; only a
// reply without a status is a transport failure. Time-outs are idle time-outs (set on the
// request).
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

    bool answered() const { return status != 0; }
    bool timedOut() const { return error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError; }
    QByteArray header(const QByteArray& name) const;  // case-insensitive; empty when absent
};

namespace Http {

// The process's network access manager (main thread).
QNetworkAccessManager& manager();

// Sends `verb` ("GET", "POST", ...) with `body` within `limits`: the answer's body is taken
// as it arrives and the exchange ends as soon as it grows past the cap, or at the deadline.
// Throws Cancelled when the token stops. A QNetworkRequest without a transfer time-out gets
// none.
QCoro::Task<HttpResponse> send(QNetworkAccessManager& nam, QNetworkRequest request, QByteArray verb, QByteArray body,
                               std::stop_token token, HttpLimits limits);
inline QCoro::Task<HttpResponse> send(QNetworkRequest request, QByteArray verb, QByteArray body, std::stop_token token,
                                      HttpLimits limits) {
    return send(manager(), std::move(request), std::move(verb), std::move(body), std::move(token), limits);
}

}  // namespace Http
}  // namespace velmo
