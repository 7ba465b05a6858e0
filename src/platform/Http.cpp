#include "platform/Http.h"

#include <QLocale>
#include <QPointer>
#include <algorithm>
#include <QTimer>
#include <memory>
#include <functional>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

#include "platform/Cancellation.h"
#include "platform/CurlTransport.h"
#include "platform/Endpoints.h"
#include "platform/HttpFailure.h"
#include "platform/HttpLimits.h"
#include "platform/Log.h"
#include "platform/ProxyRule.h"

namespace velmo {

QByteArray HttpResponse::header(const QByteArray& name) const {
    for (const auto& [k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

namespace Http {

QNetworkAccessManager& manager() {
    static QNetworkAccessManager* nam = [] {
        // Its requests take the proxy libcurl's do.
        ProxyRule::install();
        return new QNetworkAccessManager();
    }();
    return *nam;
}

bool mayFollow(const QUrl& from, const QUrl& to, bool carries) {
    // Judged by where it leads: a redirect's path and query are the service's own.
    if (!to.isValid() || !Endpoints::mayCarryKey(to.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)))
        return false;  // plain http beyond this computer, or no address
    if (from.scheme() == QLatin1String("https") && to.scheme() != QLatin1String("https"))
        return false;
    const bool sameHost = from.host().compare(to.host(), Qt::CaseInsensitive) == 0;
    return sameHost || !carries;
}

bool keepsRequest(int status, const QByteArray& verb) {
    if (status == 307 || status == 308)
        return true;
    return verb == "GET" || verb == "HEAD";
}

bool carriesSecret(const QList<QNetworkReply::RawHeaderPair>& headers) {
    for (const auto& [name, value] : headers)
        if (name.compare("Authorization", Qt::CaseInsensitive) == 0 || name.compare("Cookie", Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

namespace {

// What the limits saw of one reply; shared with the reply's handlers.
struct Watch {
    QByteArray body;
    bool tooLarge = false;
    bool overdue = false;
    bool redirectRefused = false;  // the answer is the redirect itself
};

// Enough to tell a body over the cap from one at it, and never more than a modest chunk.
qint64 readBufferBytes(qint64 cap) { return std::clamp<qint64>(cap + 1, 1, 256 * 1024); }

}  // namespace

namespace {

// The headers Qt's own transport adds to a request that names none, so that a request
// reads the same whichever transport carries it.
QList<QNetworkReply::RawHeaderPair> outgoingHeaders(const QNetworkRequest& request) {
    QList<QNetworkReply::RawHeaderPair> headers;
    for (const QByteArray& name : request.rawHeaderList())
        headers.append(qMakePair(name, request.rawHeader(name)));
    if (!request.hasRawHeader("User-Agent"))
        headers.append(qMakePair(QByteArray("User-Agent"), QByteArray("Mozilla/5.0")));
    if (!request.hasRawHeader("Accept-Language")) {
        const QString locale = QLocale::system().name().replace(QLatin1Char('_'), QLatin1Char('-'));
        const QString languages = locale == QLatin1String("C")            ? QStringLiteral("en,*")
                                  : locale.startsWith(QLatin1String("en-")) ? locale + QStringLiteral(",*")
                                                                            : locale + QStringLiteral(",en,*");
        headers.append(qMakePair(QByteArray("Accept-Language"), languages.toLatin1()));
    }
    return headers;
}

// What the limits made of an exchange, whichever transport carried it.
HttpResponse settle(HttpResponse response, bool tooLarge, bool overdue, HttpLimits limits) {
    if (tooLarge) {
        response.status = 0;
        response.body.clear();
        response.error = QNetworkReply::UnknownContentError;
        response.errorString = QStringLiteral("answer larger than %1 bytes").arg(limits.maxBodyBytes);
    } else if (overdue) {
        response.status = 0;
        response.body.clear();
        response.error = QNetworkReply::OperationCanceledError;
        response.errorString = QStringLiteral("no whole answer within %1 ms").arg(limits.deadlineMs);
    } else if (response.error != QNetworkReply::NoError && response.status > 0 && response.status < 400) {
        // The head said yes but the body did not come whole: the connection was cut, or a
        // compressed body failed to unpack (Qt refuses one that unpacks to far more than
        // was sent, before any of it is read, so the cap never saw it).
        response.status = 0;
        response.body.clear();
    }
    return response;
}

// A request without a body goes out as soon as the transport starts it, so its answer
// can arrive at once: it is carried where the cap is checked by the thread that reads it.
QCoro::Task<HttpResponse> sendWithoutBody(QNetworkAccessManager& nam, QNetworkRequest request, QByteArray verb,
                                          std::stop_token token, HttpLimits limits) {
    CurlTransport::Exchange exchange;
    exchange.url = request.url();
    exchange.verb = verb;
    exchange.headers = outgoingHeaders(request);
    // Qt sends "Content-Length: 0" for a bodiless verb other than these.
    exchange.sendsEmptyBody = verb != "GET" && verb != "HEAD" && verb != "DELETE";
    exchange.maxBodyBytes = limits.maxBodyBytes;
    exchange.deadlineMs = limits.deadlineMs;
    exchange.idleMs = request.transferTimeout() > 0 ? request.transferTimeout() : nam.transferTimeout();
    const QVariant policy = request.attribute(QNetworkRequest::RedirectPolicyAttribute);
    exchange.followRedirects = (policy.isValid() ? policy.toInt() : int(nam.redirectPolicy())) ==
                               QNetworkRequest::NoLessSafeRedirectPolicy;
    exchange.maxRedirects = request.maximumRedirectsAllowed();
    auto sending = CurlTransport::send(std::move(exchange), token);
    const CurlTransport::Result result = co_await std::move(sending);
    throwIfStopped(token);
    co_return settle(result.response, result.tooLarge, result.overdue, limits);
}

}  // namespace

QCoro::Task<HttpResponse> send(QNetworkAccessManager& nam, QNetworkRequest request, QByteArray verb,
                               QByteArray body, std::stop_token token, HttpLimits limits) {
    throwIfStopped(token);
    const qint64 cap = limits.maxBodyBytes;
    if (!request.hasRawHeader("Accept-Encoding"))
        // A compressed body is unpacked whole before any of it reaches us, out of the cap's
        // sight; asked for as it stands, every byte passes the cap.
        request.setRawHeader("Accept-Encoding", "identity");
    if (body.isEmpty()) {
        auto sending = sendWithoutBody(nam, std::move(request), std::move(verb), std::move(token), limits);
        co_return co_await std::move(sending);
    }
    // A redirect would carry the body: each is put to mayFollow before it is taken.
    const QVariant policy = request.attribute(QNetworkRequest::RedirectPolicyAttribute);
    const bool follows = (policy.isValid() ? policy.toInt() : int(nam.redirectPolicy())) !=
                         QNetworkRequest::ManualRedirectPolicy;
    if (follows)
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    if (ProxyRule::current().asksDesktopFor(request.url())) {
        // The toolkit asks the rule on this thread: the desktop's answer is fetched before.
        co_await ProxyRule::askDesktop(request.url());
        throwIfStopped(token);
    }
    if (const QString bad = ProxyRule::current().unusableByToolkitFor(request.url()); !bad.isEmpty()) {
        // Never direct in its place.
        HttpResponse refused;
        refused.error = QNetworkReply::UnknownProxyError;
        refused.errorString = QStringLiteral("the proxy %1 cannot be used for a request with a body").arg(bad);
        refused.proxy = HttpFailure::shownProxy(QUrl(bad));
        co_return refused;
    }
    QNetworkReply* reply = nam.sendCustomRequest(request, verb, body);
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
    // Its buffer is capped too, so no more than the cap and one buffer's worth is held;
    // and as that thread then stops reading until this one takes what it holds, it comes
    // back to its event queue, where the abort of a cut exchange waits for it, at once.
    // Qt passes the size to its network thread only once the reply has started there
    // (a size that arrives earlier is dropped, and nothing copies it at the start), and
    // a reply with a body starts a turn of the event loop after sendCustomRequest. So the
    // size is set on the next turn, and that always comes first: Qt's network thread asks
    // this thread for the body after the start, so the request is not complete, and no
    // answer can come, before the size is on its way. (A request without a body is
    // written as soon as it starts, before the size can reach that thread, which is why
    // those go through sendWithoutBody.)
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
    if (follows)
        QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, watch, verb, at = request.url()](const QUrl& to) mutable {
            const QUrl from = at;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (keepsRequest(status, verb) && mayFollow(from, from.resolved(to), true)) {
                at = from.resolved(to);
                emit reply->redirectAllowed();
                return;
            }
            Log::info(QStringLiteral("redirect not followed: %1 answered %2 toward %3")
                          .arg(from.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery).toString(),
                               reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toString(),
                               from.resolved(to).adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery).toString()));
            watch->redirectRefused = true;
            reply->abort();
        });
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
    response.proxy = HttpFailure::shownProxy(ProxyRule::current().proxyFor(request.url()));
    if (watch->redirectRefused) {
        // The redirect is the answer, as it came.
        response.error = QNetworkReply::NoError;
        response.errorString.clear();
    }
    reply->disconnect();
    reply->deleteLater();
    throwIfStopped(token);
    co_return settle(std::move(response), watch->tooLarge, watch->overdue, limits);
}

}  // namespace Http
}  // namespace velmo
