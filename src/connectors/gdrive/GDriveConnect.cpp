/*
 * Carries out the Google side of a Drive connection: the browser address, the exchange of a code
 * for tokens, renewal, the account lookup and revocation. exchange and refresh both post to the
 * token address and hand the answer to pair, which decides whether it holds usable tokens; about
 * reads its answer through account. A new connection goes through authorizeURL, then exchange with
 * the same redirect and the verifier behind the challenge, then about with the new access token.
 * Results are returned and not stored, so keeping them is the caller's job.
 */
#include "connectors/gdrive/GDriveConnect.h"


#include "connectors/common/TokenRecord.h"

namespace velmo {

namespace {

// Being noreturn, it lets the code after a failed check rely on the condition, such as
// dereferencing client or answer.
[[noreturn]] void fail(GDriveConnectError e) { throw GDriveConnectFailure(e); }

}  // namespace

// A fixed string: the scope names a permission, not an address to reach, so it never
// follows an overridden host.
const QString GDriveConnect::readOnlyScope = QStringLiteral("https://www.googleapis.com/auth/drive.readonly");

QUrl GDriveConnect::authorize() { return OAuth::endpoint(QStringLiteral("google-auth"), QStringLiteral("/o/oauth2/v2/auth")); }
QUrl GDriveConnect::tokenURL() { return OAuth::endpoint(QStringLiteral("google-token"), QStringLiteral("/token")); }
QUrl GDriveConnect::revokeURL() { return OAuth::endpoint(QStringLiteral("google-token"), QStringLiteral("/revoke")); }

QUrl GDriveConnect::aboutURL() {
    QUrl url = OAuth::endpoint(QStringLiteral("google-api"), QStringLiteral("/drive/v3/about"));
    // Setting a query on an empty address would make it non-empty and hide that the host may not
    // carry tokens.
    if (!url.isEmpty())
        url.setQuery(QStringLiteral("fields=user(emailAddress,permissionId)"));
    return url;
}

// Gives an empty address when there is no client or the host may not carry tokens, so the caller
// must test for that before opening a browser.
QUrl GDriveConnect::authorizeURL(const QString& redirect, const QString& state, const QString& challenge) const {
    QUrl url = authorize();
    if (!client || url.isEmpty())
        return {};
    // "offline" with "consent" makes Google send a refresh token even to a user who agreed before.
    // Without one, pair would fail the first exchange, as there is no earlier connection to take
    // it from.
    url.setQuery(OAuth::query({{QStringLiteral("client_id"), client->id},
                               {QStringLiteral("redirect_uri"), redirect},
                               {QStringLiteral("response_type"), QStringLiteral("code")},
                               {QStringLiteral("scope"), readOnlyScope},
                               {QStringLiteral("state"), state},
                               {QStringLiteral("code_challenge"), challenge},
                               {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
                               {QStringLiteral("access_type"), QStringLiteral("offline")},
                               {QStringLiteral("prompt"), QStringLiteral("consent")}}));
    return url;
}

bool GDriveConnect::grantsReadOnly(const QString& scopes) {
    // Compares whole entries, not substrings: a list holding only the wider "drive" scope does not
    // pass, and extra scopes beside the read-only one do no harm.
    return scopes.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(readOnlyScope);
}

GDriveConnection GDriveConnect::pair(const std::optional<QJsonObject>& answer, int status,
                                     const std::optional<GDriveConnection>& keeping) const {
    // The error member is read before the status because OAuth refusals come with a 4xx. A 400
    // with "invalid_grant" gives refused, which tells a dead grant from a passing fault; testing
    // the status first would turn it into failed.
    if (answer && !answer->isEmpty()) {
        if (const QJsonValue e = answer->value(QStringLiteral("error")); e.isString())
            fail(e.toString() == QStringLiteral("invalid_grant") ? GDriveConnectError::refused : GDriveConnectError::failed);
    }
    if (status < 200 || status > 299 || !answer || answer->isEmpty())
        fail(GDriveConnectError::failed);
    const QJsonValue access = answer->value(QStringLiteral("access_token"));
    if (!access.isString() || !OAuth::tokenShaped(access.toString()))
        fail(GDriveConnectError::failed);
    QString refreshToken;
    // A renewal answer often leaves the refresh token out, and then the kept one stays in use; one
    // that is sent replaces it.
    if (const QJsonValue r = answer->value(QStringLiteral("refresh_token")); r.isString())
        refreshToken = r.toString();  // an empty one does not fall back
    else if (keeping)
        refreshToken = keeping->refreshToken;
    // Also catches the case where neither the answer nor a kept connection supplied a refresh
    // token, since an empty string is not token-shaped.
    if (!OAuth::tokenShaped(refreshToken))
        fail(GDriveConnectError::failed);
    const QJsonValue lifetime = answer->value(QStringLiteral("expires_in"));
    const double seconds = lifetime.isDouble() ? lifetime.toDouble() : defaultLifetimeSeconds;
    GDriveConnection c;
    c.token = access.toString();
    c.refreshToken = refreshToken;
    // Counted from the moment the answer is read: at reference second 1000, an expires_in of 3600
    // gives 4600.
    c.expiresAt = TokenRecord::secondsSinceReference(now()) + seconds;
    // The token answer says nothing about the account or the user's exclusions, so a renewal must
    // carry them over or they would be lost. After a first exchange the account is still to be
    // filled in from about.
    if (keeping) {
        c.account = keeping->account;
        c.accountID = keeping->accountID;
        c.muted = keeping->muted;
    }
    return c;
}

QCoro::Task<GDriveConnection> GDriveConnect::exchange(QString code, QString verifier, QString redirect,
                                                      std::stop_token token) const {
    if (!client)
        fail(GDriveConnectError::unready);
    OAuthRequest request = OAuth::form(tokenURL(), {{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                                    {QStringLiteral("code"), code},
                                                    {QStringLiteral("redirect_uri"), redirect},
                                                    {QStringLiteral("client_id"), client->id},
                                                    {QStringLiteral("client_secret"), client->secret},
                                                    {QStringLiteral("code_verifier"), verifier}});
    auto asking = OAuth::answer<GDriveConnectError>(send, std::move(request), token);
    const OAuthAnswer got = co_await std::move(asking);
    // Stops only a 2xx that is not a JSON object, such as a sign-in page. An error status goes on
    // to pair, whatever its body.
    OAuth::requireObject(got, tokenURL(), GDriveConnectError::failed);
    const auto answer = OAuth::jsonObject(got.body);
    // Tested before pair so that a user who left the Drive permission unticked gets the scope
    // error and no connection. An answer without a scope list passes.
    if (answer) {
        // Only a scope list that is there is tested; it must hold the read-only scope itself.
        if (const QJsonValue scopes = answer->value(QStringLiteral("scope")); scopes.isString() && !grantsReadOnly(scopes.toString()))
            fail(GDriveConnectError::scope);
    }
    co_return pair(answer, got.status, std::nullopt);
}

QCoro::Task<GDriveConnection> GDriveConnect::refresh(GDriveConnection connection, std::stop_token token) const {
    if (!client)
        fail(GDriveConnectError::unready);
    OAuthRequest request = OAuth::form(tokenURL(), {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                                    {QStringLiteral("refresh_token"), connection.refreshToken},
                                                    {QStringLiteral("client_id"), client->id},
                                                    {QStringLiteral("client_secret"), client->secret}});
    auto asking = OAuth::answer<GDriveConnectError>(send, std::move(request), token);
    const OAuthAnswer got = co_await std::move(asking);
    OAuth::requireObject(got, tokenURL(), GDriveConnectError::failed);
    // Passing the old connection as the one to keep is what separates a renewal from a first
    // exchange. The result may hold a new refresh token, so the caller has to save it in place of
    // the old.
    co_return pair(OAuth::jsonObject(got.body), got.status, connection);
}

GDriveConnect::Account GDriveConnect::account(const QByteArray& body, int status) {
    const auto o = OAuth::jsonObject(body);
    // A missing body object or user yields an undefined value, which toObject turns into an empty
    // object, so the single test below covers each of these cases.
    const QJsonValue user = o ? o->value(QStringLiteral("user")) : QJsonValue();
    const QJsonObject u = user.toObject();
    const QJsonValue id = u.value(QStringLiteral("permissionId"));
    if (status < 200 || status > 299 || u.isEmpty() || !id.isString() || id.toString().isEmpty())
        fail(GDriveConnectError::failed);
    const QJsonValue email = u.value(QStringLiteral("emailAddress"));
    // The permission id is required because it identifies the account; the address is optional,
    // and a user object with only an id still succeeds.
    return Account{email.isString() ? std::optional(email.toString()) : std::nullopt, id.toString()};
}

QCoro::Task<GDriveConnect::Account> GDriveConnect::about(QString accessToken, std::stop_token token) const {
    OAuthRequest request;
    request.url = aboutURL();
    // The access token travels in a header and not in the address, which keeps it out of logged
    // URLs.
    request.headers = {{"Authorization", "Bearer " + accessToken.toUtf8()}};
    request.timeoutSeconds = 20;
    auto asking = OAuth::answer<GDriveConnectError>(send, std::move(request), token);
    const OAuthAnswer got = co_await std::move(asking);
    OAuth::requireObject(got, aboutURL(), GDriveConnectError::failed);
    co_return account(got.body, got.status);
}

QCoro::Task<void> GDriveConnect::revoke(QString refreshToken) const {
    try {
        // The empty stop token can never be stopped, so a revocation once begun is not cancelled
        // from here. The answer's status is not looked at and failures are swallowed, so the
        // caller cannot learn whether Google dropped the grant.
        auto asking = OAuth::answer<GDriveConnectError>(send, OAuth::form(revokeURL(), {{QStringLiteral("token"), refreshToken}}), {});
        co_await std::move(asking);
    } catch (...) {
    }
}

}  // namespace velmo
