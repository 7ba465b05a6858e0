#include "platform/Http.h"

#include <QPointer>
#include <functional>
#include <optional>
#include <qcoro/qcoronetworkreply.h>

#include "platform/Cancellation.h"

namespace velmo {

QByteArray HttpResponse::header(const QByteArray& name) const {
    for (const auto& [k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

namespace Http {

QNetworkAccessManager& manager() {
    static QNetworkAccessManager* nam = new QNetworkAccessManager();
    return *nam;
}

QCoro::Task<HttpResponse> send(QNetworkAccessManager& nam, QNetworkRequest request, QByteArray verb,
                               QByteArray body, std::stop_token token) {
    throwIfStopped(token);
    QNetworkReply* reply = body.isEmpty() && (verb == "GET" || verb == "DELETE" || verb == "HEAD")
                               ? nam.sendCustomRequest(request, verb)
                               : nam.sendCustomRequest(request, verb, body);
    QPointer<QNetworkReply> guard(reply);
    std::optional<std::stop_callback<std::function<void()>>> onStop;
    if (token.stop_possible())
        onStop.emplace(token, std::function<void()>([guard]() {
            QMetaObject::invokeMethod(
                guard.data(), [guard]() { if (guard) guard->abort(); }, Qt::QueuedConnection);
        }));
    if (!reply->isFinished())
        co_await qCoro(reply).waitForFinished(std::chrono::milliseconds(-1));
    onStop.reset();
    HttpResponse response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.body = reply->readAll();
    response.headers = reply->rawHeaderPairs();
    response.error = reply->error();
    response.errorString = reply->errorString();
    reply->deleteLater();
    throwIfStopped(token);
    co_return response;
}

}  // namespace Http
}  // namespace velmo
