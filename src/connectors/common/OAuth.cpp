/*
 * Builds, sends and reads the small HTTP exchanges the connectors share. A request made by form
 * goes out through the transport from defaultSend, which returns the service's own answer but
 * throws NoAnswer for a transport failure, a proxy's password demand or a redirect; judging the
 * status and body is left to the caller. relayServer and endpoint pass a configured address
 * through mayCarryTokens before handing it out, and tokenShaped is the matching test for tokens
 * that come back. Nothing here keeps state between calls.
 */
#include "connectors/common/OAuth.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <algorithm>
#include <stdexcept>

#include "platform/ContinuousClock.h"
#include "platform/Endpoints.h"
#include "platform/Http.h"
#include "platform/HttpLimits.h"
#include "platform/Log.h"
#include "platform/SecureRandom.h"

namespace velmo::OAuth {

namespace {

// The characters a URL query item keeps as they are; "=" is escaped in keys only.
bool keeps(char c, bool inKey) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    if (c == '=')
        return !inKey;
    return std::string_view("-._~!$'()*+,;:@/?").find(c) != std::string_view::npos;
}

// Works on UTF-8 bytes, so one character can become several escapes: "é" is C3 A9 and comes out as
// %C3%A9. The percent sign is not among the kept characters, so text that is already escaped gets
// escaped a second time.
QByteArray escaped(const QString& text, bool inKey, bool plusEscaped) {
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const char c : text.toUtf8()) {
        if (c == '+' && plusEscaped) {
            // A form decoder reads a bare "+" as a space.
            out += "%2B";
        } else if (keeps(c, inKey)) {
            out += c;
        } else {
            // char may be signed; without the cast, byte C3 would be negative and index before the
            // table. With it, C3 picks hex[12] and hex[3].
            const auto b = static_cast<unsigned char>(c);
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0xF];
        }
    }
    return out;
}

}  // namespace

QByteArray formBody(const QMap<QString, QString>& params) {
    QList<QPair<QByteArray, QString>> pairs;
    // QMap orders its keys by UTF-16 units, which puts a surrogate pair (D83D first) before
    // U+FF5E. In UTF-8 the pair starts with F0 and belongs after EF, hence the sort on bytes
    // below.
    for (auto it = params.begin(); it != params.end(); ++it)
        pairs.append({it.key().toUtf8(), it.value()});
    // UTF-8 byte order is code-point order.
    std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QByteArray body;
    for (const auto& [key, value] : pairs) {
        if (!body.isEmpty())
            body += '&';
        body += escaped(QString::fromUtf8(key), true, true) + '=' + escaped(value, false, true);
    }
    return body;
}

QString query(const QList<QPair<QString, QString>>& items) {
    QByteArray out;
    for (const auto& [key, value] : items) {
        if (!out.isEmpty())
            out += '&';
        out += escaped(key, true, false) + '=' + escaped(value, false, false);
    }
    return QString::fromLatin1(out);
}

OAuthRequest form(const QUrl& url, const QMap<QString, QString>& params) {
    OAuthRequest request;
    request.url = url;
    request.method = "POST";
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = formBody(params);
    request.timeoutSeconds = 30;
    return request;
}

QString challenge(const QString& verifier) {
    // The raw 32-byte digest is encoded, not its hex text. The service repeats this over the
    // verifier it gets later, so both steps must use the same string.
    return QString::fromLatin1(SecureRandom::base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)));
}

Send defaultSend() {
    return [](OAuthRequest request, std::stop_token token) -> QCoro::Task<OAuthAnswer> {
        QNetworkRequest r(request.url);
        for (const auto& [name, value] : request.headers)
            r.setRawHeader(name, value);
        // An idle limit in milliseconds, 30 s becoming 30000. A slow transfer that keeps moving is
        // bounded only by the deadline in the limits below, where the request sets one.
        if (request.timeoutSeconds > 0)
            r.setTransferTimeout(request.timeoutSeconds * 1000);
        // Tokens never follow a redirect to another address.
        r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        const HttpLimits limits{request.maxAnswerBytes, qint64(request.deadlineSeconds) * 1000};
        auto sending = Http::send(std::move(r), request.method, request.body, token, limits);
        const HttpResponse response = co_await std::move(sending);
        // A proxy's 407 over plain http comes as an answer, but not the service's.
        const HttpFailure named = HttpFailure::of(response, request.url);
        if (!response.answered() || named.kind == HttpFailure::Kind::proxyPassword)
            throw NoAnswer("no answer: " + response.errorString.toStdString(), named);
        // A redirect is not followed (the token stays with the host it is for): the service
        // sent the request elsewhere, which is no answer of its own. Named as its status, with
        // its host, never read as the answer asked for.
        const int status = response.status;
        if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
            // A relative Location such as "/x" resolves to the request's own host. Only the host
            // is logged, since the rest of a redirect address can carry codes or tokens.
            const QUrl to = request.url.resolved(QUrl::fromEncoded(response.header("Location")));
            Log::info(QStringLiteral("redirect not followed: %1 answered %2 toward %3")
                          .arg(request.url.host())
                          .arg(status)
                          .arg(to.host().isEmpty() ? QStringLiteral("no address") : to.host()));
            // serviceStatus is neither none nor proxyRefused, so pollRelay takes a redirect as
            // lasting and ends the attempt instead of asking again.
            HttpFailure redirect;
            redirect.kind = HttpFailure::Kind::serviceStatus;
            redirect.party = request.url.host();
            redirect.reason = QString::number(status);
            throw NoAnswer("redirect not followed", redirect);
        }
        co_return OAuthAnswer{response.body, response.status, response.header("Content-Type")};
    };
}

Sleep defaultSleep() {
    return [](double seconds, std::stop_token token) -> QCoro::Task<void> {
        auto sleeping = continuousSleep(seconds, std::move(token));
        co_await std::move(sleeping);
    };
}

void logRelayFailure() { Log::info(QStringLiteral("relay: no answer, asking again")); }

bool tokenShaped(const QString& token) {
    if (token.isEmpty() || token.size() > maxTokenChars)
        return false;
    // The bounds shut out line breaks and other control characters, which must not reach the
    // Authorization header a token is placed in.
    return std::all_of(token.begin(), token.end(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7F; });
}

bool mayCarryTokens(const QUrl& url) {
    const bool secure = url.scheme() == QStringLiteral("https") && !url.host().isEmpty();
    // Compared as text, so "localhost" over http is refused although it usually names the same
    // machine.
    const bool local = url.scheme() == QStringLiteral("http") && url.host() == QStringLiteral("127.0.0.1");
    return url.isValid() && (secure || local) && url.userInfo().isEmpty();
}

std::optional<QUrl> relayServer(const QString& connector) {
    const QUrl url = Endpoints::url(QStringLiteral("relay"));
    if (mayCarryTokens(url))
        return url;
    Log::info(connector + QStringLiteral(": the relay address is not usable, not connecting"));
    return std::nullopt;
}

QUrl endpoint(const QString& endpoint, const QString& path) {
    QUrl url = Endpoints::url(endpoint);
    if (!mayCarryTokens(url))
        return {};
    // Replaces whatever path the configured address had, while relayServer returns its address
    // with the path left in place.
    url.setPath(path);
    return url;
}

std::optional<QJsonObject> jsonObject(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // An empty body is a parse error and an array is no object, so both give none. "{}" passes,
    // and a caller that needs members must test for emptiness itself.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

QUrl appending(const QUrl& base, const QString& component) {
    QUrl url = base;
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    // Both "/relay" and "/relay/" with "notion/token" give "/relay/notion/token".
    url.setPath(path + component);
    return url;
}

}  // namespace velmo::OAuth
