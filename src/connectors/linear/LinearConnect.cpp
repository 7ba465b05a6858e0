/*
 * Builds Linear's requests, sends them through the shared OAuth helpers and turns the answers into
 * values or a thrown LinearConnectFailure. A sign-in runs from `authorizeURL` through
 * `waitForCode`, with the same state, to `exchange`, with the verifier that belongs to the
 * challenge; `organization` can then look up the workspace with the new access token. `exchange`
 * and `refresh` share `pair`, which reads both kinds of token answer. The object keeps no progress
 * between these steps, so the caller must carry state, verifier and connection along.
 */
#include "connectors/linear/LinearConnect.h"

#include <QJsonObject>

#include "platform/BuildOffers.h"
#include "platform/Endpoints.h"

namespace velmo {

namespace {

[[noreturn]] void fail(LinearConnectError e) { throw LinearConnectFailure(e); }

}  // namespace

QString LinearConnect::defaultClientID() {
    return BuildOffers::linearClientId(Endpoints::bundleInfo());
}

QUrl LinearConnect::authorize() { return OAuth::endpoint(QStringLiteral("linear"), QStringLiteral("/oauth/authorize")); }
QUrl LinearConnect::token() { return OAuth::endpoint(QStringLiteral("linear-api"), QStringLiteral("/oauth/token")); }
QUrl LinearConnect::revokeURL() { return OAuth::endpoint(QStringLiteral("linear-api"), QStringLiteral("/oauth/revoke")); }
QUrl LinearConnect::graphql() { return OAuth::endpoint(QStringLiteral("linear-api"), QStringLiteral("/graphql")); }

// The same address goes into the authorization URL and into the code exchange, because OAuth
// requires the two to match; both therefore call this function.
QUrl LinearConnect::redirect() {
    const auto relay = OAuth::relayServer(QStringLiteral("linear"));
    return relay ? OAuth::appending(*relay, QStringLiteral("linear/callback")) : QUrl();
}

// Only the challenge appears in the address. The verifier stays with the caller until `exchange`
// sends it, which lets Linear check that both steps come from the same client.
QUrl LinearConnect::authorizeURL(const QString& state, const QString& challenge) const {
    QUrl url = authorize();
    url.setQuery(OAuth::query({{QStringLiteral("client_id"), clientID},
                               {QStringLiteral("redirect_uri"), redirect().toString()},
                               {QStringLiteral("response_type"), QStringLiteral("code")},
                               {QStringLiteral("scope"), QStringLiteral("read")},
                               {QStringLiteral("state"), state},
                               {QStringLiteral("code_challenge"), challenge},
                               {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
                               {QStringLiteral("prompt"), QStringLiteral("consent")},
                               {QStringLiteral("actor"), QStringLiteral("user")}}));
    return url;
}

QString LinearConnect::code(const QByteArray& body, int status) {
    const QJsonObject o = OAuth::jsonObject(body).value_or(QJsonObject());
    // Looked at before the status, so a "denied" sent with an error status is still reported as
    // `denied`. A body that is not a JSON object counts as an empty one and ends as `failed`,
    // whatever the status.
    if (const QJsonValue e = o.value(QStringLiteral("error")); e.isString())
        fail(e.toString() == QStringLiteral("denied") ? LinearConnectError::denied : LinearConnectError::failed);
    const QJsonValue c = o.value(QStringLiteral("code"));
    if (status < 200 || status > 299 || !c.isString() || !OAuth::tokenShaped(c.toString()))
        fail(LinearConnectError::failed);
    return c.toString();
}

QCoro::Task<QString> LinearConnect::waitForCode(QString state, std::stop_token token) const {
    const auto relay = OAuth::relayServer(QStringLiteral("linear"));
    if (!relay)
        fail(LinearConnectError::failed);
    QUrl address = OAuth::appending(*relay, QStringLiteral("linear/code"));
    // The state tells the relay which sign-in is being picked up, so it must be the one given to
    // `authorizeURL`.
    address.setQuery(OAuth::query({{QStringLiteral("state"), state}}));
    auto polling = OAuth::pollRelay<LinearConnectError>(send, sleep, address, token);
    const OAuthAnswer got = co_await std::move(polling);
    OAuth::requireObject(got, address, LinearConnectError::failed);
    co_return code(got.body, got.status);
}

LinearConnection LinearConnect::pair(const QByteArray& body, int status, const std::optional<LinearConnection>& keeping) const {
    const auto o = OAuth::jsonObject(body);
    if (o) {
        // Also read before the status: token endpoints send "invalid_grant" with status 400, and
        // testing the status first would turn `refused` into `failed`. `refused` means that the
        // grant itself no longer works, not that the request went wrong.
        if (const QJsonValue e = o->value(QStringLiteral("error")); e.isString())
            fail(e.toString() == QStringLiteral("invalid_grant") ? LinearConnectError::refused : LinearConnectError::failed);
    }
    if (status < 200 || status > 299 || !o)
        fail(LinearConnectError::failed);
    const QJsonValue access = o->value(QStringLiteral("access_token"));
    const QJsonValue refresh = o->value(QStringLiteral("refresh_token"));
    // Both tokens are required, also on a renewal: an answer without a refresh token fails instead
    // of falling back to the old one.
    if (!access.isString() || !OAuth::tokenShaped(access.toString()) || !refresh.isString() ||
        !OAuth::tokenShaped(refresh.toString()))
        fail(LinearConnectError::failed);
    const QJsonValue lifetime = o->value(QStringLiteral("expires_in"));
    const double seconds = lifetime.isDouble() ? lifetime.toDouble() : 86'399;
    LinearConnection c;
    c.token = access.toString();
    c.refreshToken = refresh.toString();
    // The lifetime is relative, so it is added to the clock's time when the answer is read: read
    // at 1000 with "expires_in" 3600, the token expires at 4600. Without a numeric "expires_in",
    // 86399 seconds are assumed.
    c.expiresAt = LinearConnection::secondsSinceReference(now()) + seconds;
    // Nothing about the workspace is read from a token answer, so a renewal copies it from the old
    // connection. After a first exchange these fields stay empty until the caller fills them.
    if (keeping) {
        c.workspace = keeping->workspace;
        c.workspaceID = keeping->workspaceID;
        c.muted = keeping->muted;
    }
    return c;
}

QCoro::Task<LinearConnection> LinearConnect::exchange(QString code, QString verifier, std::stop_token token) const {
    OAuthRequest request = OAuth::form(LinearConnect::token(), {{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                                                {QStringLiteral("code"), code},
                                                                {QStringLiteral("redirect_uri"), redirect().toString()},
                                                                {QStringLiteral("client_id"), clientID},
                                                                {QStringLiteral("code_verifier"), verifier}});
    auto asking = OAuth::answer<LinearConnectError>(send, std::move(request), token);
    const OAuthAnswer got = co_await std::move(asking);
    OAuth::requireObject(got, LinearConnect::token(), LinearConnectError::failed);
    // There is no earlier connection to keep anything from.
    co_return pair(got.body, got.status, std::nullopt);
}

// The connection passed in is left unchanged. The result holds the refresh token from the answer,
// so the caller must store the result in place of the old connection, or a later renewal would use
// an outdated token.
QCoro::Task<LinearConnection> LinearConnect::refresh(LinearConnection connection, std::stop_token token) const {
    OAuthRequest request = OAuth::form(LinearConnect::token(), {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                                                {QStringLiteral("refresh_token"), connection.refreshToken},
                                                                {QStringLiteral("client_id"), clientID}});
    auto asking = OAuth::answer<LinearConnectError>(send, std::move(request), token);
    const OAuthAnswer got = co_await std::move(asking);
    OAuth::requireObject(got, LinearConnect::token(), LinearConnectError::failed);
    co_return pair(got.body, got.status, connection);
}

QCoro::Task<void> LinearConnect::revoke(LinearConnection connection) const {
    // Each token has its own `try`, so a failure with the refresh token does not keep the access
    // token from being sent. The empty stop token means that a caller cannot cancel the requests.
    for (const auto& [value, hint] : {QPair<QString, QString>{connection.refreshToken, QStringLiteral("refresh_token")},
                                      QPair<QString, QString>{connection.token, QStringLiteral("access_token")}}) {
        try {
            auto asking = OAuth::answer<LinearConnectError>(
                send, OAuth::form(revokeURL(), {{QStringLiteral("token"), value}, {QStringLiteral("token_type_hint"), hint}}), {});
            co_await std::move(asking);
        } catch (...) {
        }
    }
}

QCoro::Task<QPair<QString, QString>> LinearConnect::organization(QString accessToken, std::stop_token token) const {
    OAuthRequest request;
    request.url = graphql();
    request.method = "POST";
    request.headers = {{"Authorization", "Bearer " + accessToken.toUtf8()}, {"Content-Type", "application/json"}};
    request.body = R"({"query":"{ organization { id name } }"})";
    request.timeoutSeconds = 20;
    auto asking = OAuth::answer<LinearConnectError>(send, std::move(request), token);
    const OAuthAnswer got = co_await std::move(asking);
    OAuth::requireObject(got, graphql(), LinearConnectError::failed);
    const auto o = OAuth::jsonObject(got.body);
    // GraphQL can report a failure with status 200 and a null "data", so the status alone proves
    // nothing. A missing or null level becomes a value that is not an object and ends as `failed`
    // below.
    const QJsonValue data = o ? o->value(QStringLiteral("data")) : QJsonValue();
    const QJsonValue org = data.isObject() ? data.toObject().value(QStringLiteral("organization")) : QJsonValue();
    if (got.status < 200 || got.status > 299 || !org.isObject())
        fail(LinearConnectError::failed);
    const QJsonValue id = org.toObject().value(QStringLiteral("id"));
    const QJsonValue name = org.toObject().value(QStringLiteral("name"));
    // An empty name passes, as only the type is checked.
    if (!id.isString() || !name.isString())
        fail(LinearConnectError::failed);
    co_return QPair<QString, QString>{id.toString(), name.toString()};
}

}  // namespace velmo
