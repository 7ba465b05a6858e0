/*
 * Runs Notion's sign-in and token renewal through the relay, keeping no tokens between calls. One
 * state ties an attempt together: startURL puts it in the page the browser opens, and wait polls
 * with the same state until the relay answers. Both wait and refresh hand the relay's answer to
 * connection, which either yields a usable NotionConnection or throws.
 */
#include "connectors/notion/NotionConnect.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "platform/HttpFailure.h"
#include "platform/SecureRandom.h"

namespace velmo {

namespace {

[[noreturn]] void fail(NotionConnectError e) { throw NotionConnectFailure(e); }

// Replaces any query the address had. Encoding keeps a character such as & in the state from
// starting a second parameter: a&b goes out as state=a%26b.
QUrl withState(QUrl url, const QString& state) {
    url.setQuery(QStringLiteral("state=") + QString::fromLatin1(QUrl::toPercentEncoding(state)));
    return url;
}

}  // namespace

std::optional<QUrl> NotionConnect::server() { return OAuth::relayServer(QStringLiteral("notion")); }

QUrl NotionConnect::startURL(const QString& state) {
    const auto base = server();
    if (!base)
        return {};
    return withState(OAuth::appending(*base, QStringLiteral("notion/start")), state);
}

QCoro::Task<NotionConnection> NotionConnect::wait(QString state, std::stop_token token) const {
    const auto base = server();
    if (!base)
        fail(NotionConnectError::failed);
    const QUrl address = withState(OAuth::appending(*base, QStringLiteral("notion/token")), state);
    auto polling = OAuth::pollRelay<NotionConnectError>(send, sleep, address, token);
    const OAuthAnswer got = co_await std::move(polling);
    OAuth::requireObject(got, address, NotionConnectError::failed);
    co_return connection(got.body, got.status);
}

QCoro::Task<NotionConnection> NotionConnect::refresh(QString refreshToken, std::stop_token token) const {
    const auto base = server();
    if (!base)
        fail(NotionConnectError::failed);
    OAuthRequest request;
    request.url = OAuth::appending(*base, QStringLiteral("notion/refresh"));
    // Copied before the request is moved into the call below, because reading the answer still
    // needs the address for its failures.
    const QUrl asked = request.url;
    request.method = "POST";
    request.headers = {{"Content-Type", "application/json"}};
    request.body = QJsonDocument(QJsonObject{{QStringLiteral("refresh_token"), refreshToken}}).toJson(QJsonDocument::Compact);
    request.timeoutSeconds = 30;
    auto asking = OAuth::answer<NotionConnectError>(send, std::move(request), token);
    const OAuthAnswer got = co_await std::move(asking);
    // The relay's own 401 (it answers in JSON objects) refuses the renewal; a network's page,
    // plain text or nothing with that status is no verdict, named as what it is.
    if (got.status == 401 && (HttpFailure::isWebPage(got.contentType, got.body) || !OAuth::jsonObject(got.body)))
        throw NotionConnectFailure(NotionConnectError::failed,
                                   HttpFailure::unreadableAnswer(got.contentType, got.body, asked,
                                                                 got.body.trimmed().isEmpty() ? QStringLiteral("401: nothing")
                                                                                              : QStringLiteral("401: not JSON")));
    // Only a 401 carrying a JSON object gets this far. The distinction matters to
    // NotionLink::renew: refused marks the connection lost, while failed leaves it in use.
    if (got.status == 401)
        fail(NotionConnectError::refused);
    OAuth::requireObject(got, asked, NotionConnectError::failed);
    co_return connection(got.body, got.status);
}

NotionConnection NotionConnect::connection(const QByteArray& body, int status) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        fail(NotionConnectError::failed);
    const QJsonObject o = doc.object();
    const QJsonValue e = o.value(QStringLiteral("error"));
    // Looked at before the status, so an answer of 400 with the error "denied" reads here as
    // denied and not as a plain failure. Any other error string counts as failed.
    if (e.isString())
        fail(e.toString() == QStringLiteral("denied") ? NotionConnectError::denied : NotionConnectError::failed);
    const QJsonValue token = o.value(QStringLiteral("token"));
    // Both conditions must hold: a 200 without a well-shaped token fails, and so does a good token
    // under a 302.
    if (status < 200 || status > 299 || !token.isString() || !OAuth::tokenShaped(token.toString()))
        fail(NotionConnectError::failed);
    NotionConnection c;
    c.token = token.toString();
    if (const QJsonValue r = o.value(QStringLiteral("refresh_token")); r.isString()) {
        // A malformed refresh token rejects the whole answer even when the access token is good,
        // so a connection that could not be renewed later is not taken into use.
        if (!r.toString().isEmpty() && !OAuth::tokenShaped(r.toString()))
            fail(NotionConnectError::failed);
        c.refreshToken = r.toString();
    }
    // A missing name is no failure; it stays none, and NotionLink fills it from the connection it
    // already has.
    if (const QJsonValue w = o.value(QStringLiteral("workspace")); w.isString())
        c.workspace = w.toString();
    return c;
}

QString NotionConnect::newState() { return SecureRandom::newState(); }

}  // namespace velmo
