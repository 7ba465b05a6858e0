#include "platform/Http.h"

#include <QPointer>
#include <algorithm>
#include <QTimer>
#include <memory>
#include <functional>
#include <optional>
#include <qcoro/qcoronetworkreply.h>

#include "platform/Cancellation.h"
#include "platform/HttpLimits.h"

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

namespace {

// What the limits saw of one reply; shared with the reply's handlers.
struct Watch {
    QByteArray body;
    bool tooLarge = false;
    bool overdue = false;
};

// Enough to tell a body over the cap from one at it, and never more than a modest chunk.
qint64 readBufferBytes(qint64 cap) { return std::clamp<qint64>(cap + 1, 1, 256 * 1024); }

}  // namespace

QCoro::Task<HttpResponse> send(QNetworkAccessManager& nam, QNetworkRequest request, QByteArray verb,
                               QByteArray body, std::stop_token token, HttpLimits limits) {
    throwIfStopped(token);
    const qint64 cap = limits.maxBodyBytes;
    if (!request.hasRawHeader("Accept-Encoding"))
        // A compressed body is unpacked whole before any of it reaches us, out of the cap's
        // sight; asked for as it stands, every byte passes the cap.
        request.setRawHeader("Accept-Encoding", "identity");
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
    auto watch = std::make_shared<Watch>();
    // Qt's network thread reads the socket on its own and, unless told otherwise, keeps
    // everything it read for us however far behind this thread is, and while this thread
    // lags it queues the pieces without saying readyRead, so the cap never sees them.
    // Its buffer is capped too, so no more than the cap and one buffer's worth is held.
    // Qt passes the size to its network thread only once the reply has started there
    // (a size that arrives earlier is dropped, and nothing copies it at the start):
    // a reply without a body starts inside sendCustomRequest, one with a body (every
    // POST) a turn of the event loop later. So it is set again on the next turn.
    // With a body this always comes first: Qt's network thread asks this thread for the
    // body after the start, so the request is not complete, and no answer can come,
    // before the size is on its way. Without a body it is not assured: Qt writes the
    // request as soon as its network thread starts it, and should this thread be held
    // off the processor between the start and the line below (a loaded machine does
    // that), the answer is read unthrottled before the size arrives; and as this thread
    // then gives back more than Qt's network thread counted out, the size no longer
    // holds that answer at all. Qt offers no way to reach its network thread first, so
    // only a transport of our own can close that.
    reply->setReadBufferSize(readBufferBytes(cap));
    QMetaObject::invokeMethod(
        reply, [guard, cap]() { if (guard && !guard->isFinished()) guard->setReadBufferSize(readBufferBytes(cap)); },
        Qt::QueuedConnection);
    // The body is taken as it arrives, so a larger one is cut before it is held.
    auto take = [reply, watch, cap] {
        if (watch->tooLarge)
            return;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (announced > cap || watch->body.size() + reply->bytesAvailable() > cap) {
            watch->tooLarge = true;
            reply->abort();
            return;
        }
        const qint64 wanted = watch->body.size() + reply->bytesAvailable();
        if (wanted > watch->body.capacity())
            // Grown in steps that never pass the cap, rather than doubled beyond it.
            watch->body.reserve(qMin(cap, qMax(wanted, 2 * watch->body.capacity())));
        watch->body += reply->readAll();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, take);
    QObject::connect(reply, &QIODevice::readyRead, reply, take);
    if (limits.deadlineMs > 0)
        QTimer::singleShot(limits.deadlineMs, reply, [reply, watch] {
            if (reply->isFinished())
                return;
            watch->overdue = true;
            reply->abort();
        });
    if (!reply->isFinished())
        co_await qCoro(reply).waitForFinished(std::chrono::milliseconds(-1));
    onStop.reset();
    HttpResponse response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.body = watch->body;  // what the cap let in
    if (reply->isOpen()) {        // an aborted reply is closed and holds nothing more
        if (response.body.size() + reply->bytesAvailable() > cap)
            watch->tooLarge = true;
        else
            response.body += reply->readAll();
    }
    response.headers = reply->rawHeaderPairs();
    response.error = reply->error();
    response.errorString = reply->errorString();
    reply->disconnect();
    reply->deleteLater();
    throwIfStopped(token);
    if (watch->tooLarge) {
        response.status = 0;
        response.body.clear();
        response.error = QNetworkReply::UnknownContentError;
        response.errorString = QStringLiteral("answer larger than %1 bytes").arg(cap);
    } else if (watch->overdue) {
        response.status = 0;
        response.body.clear();
        response.error = QNetworkReply::OperationCanceledError;
        response.errorString = QStringLiteral("no whole answer within %1 ms").arg(limits.deadlineMs);
    } else if (response.error != QNetworkReply::NoError &&
               response.status > 0 && response.status < 400) {
        // The head said yes but the body did not come whole: the connection was cut, or a
        // compressed body failed to unpack (Qt refuses one that unpacks to far more than
        // was sent, before any of it is read, so the cap never saw it).
        response.status = 0;
        response.body.clear();
    }
    co_return response;
}

}  // namespace Http
}  // namespace velmo
