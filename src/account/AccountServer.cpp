/*
 * Builds the account server's requests, sends them through a replaceable Send function and turns
 * each answer into a value or an AccountFailure. The network operations share one path: request()
 * shapes the call, call() sends it and maps transport errors to network, and the operation then
 * judges the status and body. The token that exchange() returns is what me(), remove() and
 * logout() take as their bearer. me() and remove() also share two helpers that tell the server's
 * own 401 from one sent by something in between. Only base and send are held, and neither changes
 * here.
 */
#include "account/AccountServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <stdexcept>

#include "platform/Endpoints.h"
#include "platform/Http.h"
#include "platform/HttpFailure.h"
#include "platform/HttpLimits.h"

namespace velmo {

// The first match in list order wins if a name was appended twice.
QByteArray AccountRequest::header(const QByteArray& name) const {
    for (const auto& [k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

AccountServer::AccountServer() : AccountServer(Endpoints::url(QStringLiteral("account"))) {}

// Inside the initializers both names mean the parameters, so an empty Send is what selects the
// default sender.
AccountServer::AccountServer(QUrl base, Send send)
    : base(std::move(base)), send(send ? std::move(send) : defaultSend()) {}

AccountServer::Send AccountServer::defaultSend() {
    return [](AccountRequest request) -> QCoro::Task<AccountReply> {
        QNetworkRequest r(request.url);
        for (const auto& [name, value] : request.headers)
            r.setRawHeader(name, value);
        // Qt takes milliseconds: the default of 20 seconds becomes 20000.
        r.setTransferTimeout(request.timeoutSeconds * 1000);
        const HttpResponse response = co_await Http::send(std::move(r), request.method, request.body, {},
                                                          HttpLimits{AccountServer::maxAnswerBytes, 0});
        // The exception's type and text don't matter to the operations here, because call() turns
        // anything thrown into network.
        if (!response.answered())
            throw std::runtime_error("no answer");
        co_return AccountReply{response.body, response.status, response.header("Content-Type")};
    };
}

AccountRequest AccountServer::request(const QString& path, const QByteArray& method, const std::optional<QString>& token,
                                      const std::optional<QMap<QString, QString>>& body) const {
    AccountRequest r;
    r.url = base;
    QString basePath = base.path();
    // Trailing slashes go first so that the join adds exactly one: a base path of "/v1/" or "/v1"
    // with "me" gives "/v1/me", and "/" gives "/me".
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    r.url.setPath(basePath + QLatin1Char('/') + path);
    r.method = method;
    if (token)
        r.headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer ") + token->toUtf8()));
    // An empty map is not the same as none: it still sends the JSON content type and the body
    // "{}", which logout() relies on.
    if (body) {
        QJsonObject object;
        for (auto it = body->cbegin(); it != body->cend(); ++it)
            object.insert(it.key(), it.value());
        r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        r.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    }
    return r;
}

QUrl AccountServer::signInPage(ASignInWith provider, const QString& state) const {
    // Only the URL is taken from this request; nothing is sent, since the browser opens the page
    // itself.
    QUrl url = request(QStringLiteral("auth/") + rawValue(provider) + QStringLiteral("/start"), "GET", std::nullopt,
                       std::nullopt)
                   .url;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("state"), state);
    url.setQuery(query);
    return url;
}

QCoro::Task<AccountReply> AccountServer::call(AccountRequest request) const {
    // Copied before the first suspension: the server value may be gone when it resumes.
    const Send sending = send;
    try {
        co_return co_await sending(std::move(request));
    } catch (...) {
    }
    // Whatever the sender threw has been dropped by now, so callers see every transport problem as
    // the same network error.
    throw AccountFailure(AccountError::network);
}

std::optional<std::pair<QString, AccountInfo>> AccountServer::decodeExchange(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue token = doc.object().value(QStringLiteral("token"));
    const std::optional<AccountInfo> info = AccountInfo::fromJson(doc.object().value(QStringLiteral("account")));
    // Both parts are required. A missing token reads as an undefined value, fails isString() and
    // rejects the whole reply, so no half-filled pair gets out.
    if (!token.isString() || !info)
        return std::nullopt;
    return std::pair{token.toString(), *info};
}

QCoro::Task<std::pair<QString, AccountInfo>> AccountServer::exchange(QString code) const {
    QMap<QString, QString> body;
    body.insert(QStringLiteral("code"), code);
    AccountRequest sent = request(QStringLiteral("auth/exchange"), "POST", std::nullopt, body);
    const AccountReply reply = co_await call(std::move(sent));
    // A 401 gets no special treatment here: no bearer was sent, so there is no session it could
    // end.
    if (reply.status != 200)
        throw AccountFailure(AccountError::failed);
    const auto decoded = decodeExchange(reply.body);
    if (!decoded)
        throw AccountFailure(AccountError::failed);
    co_return *decoded;
}

bool AccountServer::ownRefusal(const AccountReply& reply) {
    if (HttpFailure::isWebPage(reply.contentType, reply.body))
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    // The key must be present and not null: {"error":"expired"} counts, while {"error":null}, {},
    // an array or unparsable text does not.
    return doc.isObject() && doc.object().contains(QStringLiteral("error")) &&
           !doc.object().value(QStringLiteral("error")).isNull();
}

HttpFailure AccountServer::foreignRefusal(const AccountReply& reply, const QUrl& url) {
    // Order matters, since an empty body also fails to parse: blank gives "nothing", "Denied"
    // gives "plain text", and {"ok":1} gives "JSON without an error". The status is written into
    // the text below, so call this for a 401 only.
    const QString what = reply.body.trimmed().isEmpty()                      ? QStringLiteral("nothing")
                         : QJsonDocument::fromJson(reply.body).isNull() ? QStringLiteral("plain text")
                                                                            : QStringLiteral("JSON without an error");
    HttpFailure named = HttpFailure::unreadableAnswer(reply.contentType, reply.body, url, QStringLiteral("401: ") + what);
    // A web page would have been described as plain text or the like above; its kind already says
    // what came, so the reason shrinks to the status.
    if (named.kind == HttpFailure::Kind::webPage)
        named.reason = QStringLiteral("401");
    return named;
}

QCoro::Task<AccountInfo> AccountServer::me(QString token) const {
    AccountRequest sent = request(QStringLiteral("me"), "GET", token, std::nullopt);
    // Copied now because the request is moved into call(), and the failure below still needs the
    // URL.
    const QUrl asked = sent.url;
    const AccountReply reply = co_await call(std::move(sent));
    // Only the server's own 401 ends the session: a filter's 401 (a block page, plain text,
    // nothing at all) says nothing of the token, and must not sign the user out.
    if (reply.status == 401 && ownRefusal(reply))
        throw AccountFailure(AccountError::signedOut);
    if (reply.status == 401)
        throw AccountFailure(AccountError::failed, foreignRefusal(reply, asked));
    if (reply.status != 200)
        throw AccountFailure(AccountError::failed);
    const std::optional<AccountInfo> info = AccountInfo::fromBody(reply.body);
    if (!info)
        throw AccountFailure(AccountError::failed);
    co_return *info;
}

QCoro::Task<void> AccountServer::remove(QString token) const {
    AccountRequest sent = request(QStringLiteral("me"), "DELETE", token, std::nullopt);
    const QUrl asked = sent.url;
    const AccountReply reply = co_await call(std::move(sent));
    // A 401 counts as an account already gone only when the server said it.
    if (reply.status == 401 && !ownRefusal(reply))
        throw AccountFailure(AccountError::failed, foreignRefusal(reply, asked));
    // A 401 that gets this far passed ownRefusal(), so it ends normally like a 200. Other statuses
    // fail, even a 204.
    if (reply.status != 200 && reply.status != 401)
        throw AccountFailure(AccountError::failed);
}

QCoro::Task<void> AccountServer::logout(QString token) const {
    AccountRequest sent = request(QStringLiteral("auth/logout"), "POST", token, QMap<QString, QString>());
    // The reply is discarded, so a 500 ends as quietly as a 200; a transport failure still throws
    // network to the caller.
    co_await call(std::move(sent));
}

}  // namespace velmo
