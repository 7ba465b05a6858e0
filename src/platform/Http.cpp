#include "platform/Http.h"

#include <QLocale>
#include <QUrlQuery>
#include <algorithm>

#include "platform/Cancellation.h"
#include "platform/CurlTransport.h"
#include "platform/Endpoints.h"
#include "platform/HttpLimits.h"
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

bool carriesKeyInQuery(const QUrl& url) {
    static const QStringList names = {QStringLiteral("key"), QStringLiteral("api_key"), QStringLiteral("apikey"),
                                      QStringLiteral("token"), QStringLiteral("access_token")};
    for (const auto& [name, value] : QUrlQuery(url).queryItems())
        if (names.contains(name.toLower()))
            return true;
    return false;
}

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
        response.waitedMs = limits.deadlineMs;
    } else if (response.error != QNetworkReply::NoError && response.status > 0 && response.status < 400) {
        // The head said yes but the body did not come whole: the connection was cut, or a
        // compressed body failed to unpack (Qt refuses one that unpacks to far more than
        // was sent, before any of it is read, so the cap never saw it).
        response.status = 0;
        response.body.clear();
    }
    return response;
}

// Every exchange is carried by libcurl, where the cap is checked by the thread that reads
// the answer, and where a proxy's answer to a tunnel's CONNECT is read with its status
// (the toolkit's transport keeps none of it: a proxy's 403 came as a lost connection).
QCoro::Task<HttpResponse> sendOnCurl(QNetworkAccessManager& nam, QNetworkRequest request, QByteArray verb,
                                     QByteArray body, std::stop_token token, HttpLimits limits) {
    CurlTransport::Exchange exchange;
    exchange.url = request.url();
    exchange.verb = verb;
    exchange.headers = outgoingHeaders(request);
    exchange.body = std::move(body);
    // Qt sends "Content-Length: 0" for a bodiless verb other than these.
    exchange.sendsEmptyBody = exchange.body.isEmpty() && verb != "GET" && verb != "HEAD" && verb != "DELETE";
    exchange.maxBodyBytes = limits.maxBodyBytes;
    exchange.idleMs = request.transferTimeout() > 0 ? request.transferTimeout() : nam.transferTimeout();
    // Every exchange is bounded whole, not by silence alone.
    if (limits.deadlineMs <= 0)
        limits.deadlineMs = HttpLimits::wholeFor(exchange.idleMs);
    exchange.deadlineMs = limits.deadlineMs;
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
    if (!request.hasRawHeader("Accept-Encoding"))
        // A compressed body would be unpacked out of the cap's sight; asked for as it
        // stands, every byte passes the cap.
        request.setRawHeader("Accept-Encoding", "identity");
    auto sending = sendOnCurl(nam, std::move(request), std::move(verb), std::move(body), std::move(token), limits);
    co_return co_await std::move(sending);
}

}  // namespace Http
}  // namespace velmo
