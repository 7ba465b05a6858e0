#pragma once
// An HTTP exchange bounded beyond the request's idle time-out, for answers from outside
// services whose size and pace nobody here controls (token and relay answers).
#include "platform/Http.h"

namespace velmo {

// A reply cut by one of these is no answer: status 0, `error` OperationCanceledError for the
// deadline and UnknownContentError for a body over the cap, described in `errorString`.
// Within limits, a successful head whose body did not come whole (cut off, or failing to
// unpack) is no answer either: status 0, with the transfer's own error.
struct HttpLimits {
    qint64 maxBodyBytes = -1;  // below 0: no cap
    qint64 deadlineMs = 0;     // the whole exchange, from sending; 0: none
};

namespace Http {

// Http::send within `limits`: the body is taken as it arrives and the exchange ends as soon
// as it grows past the cap, or at the deadline.
QCoro::Task<HttpResponse> send(QNetworkAccessManager& nam, QNetworkRequest request, QByteArray verb, QByteArray body,
                               std::stop_token token, HttpLimits limits);
inline QCoro::Task<HttpResponse> send(QNetworkRequest request, QByteArray verb, QByteArray body, std::stop_token token,
                                      HttpLimits limits) {
    return send(manager(), std::move(request), std::move(verb), std::move(body), std::move(token), limits);
}

}  // namespace Http
}  // namespace velmo
