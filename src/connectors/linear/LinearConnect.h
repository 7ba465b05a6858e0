#pragma once
// Linear's OAuth and GraphQL endpoints and the authorisation relay: the authorization
// address (PKCE), the wait at the relay for the code, the code exchange, renewals,
// revocation and the organization lookup. Holds no tokens and logs nothing; failures are
// thrown as LinearConnectFailure (or Cancelled).
#include <QDateTime>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stop_token>

#include "connectors/common/OAuth.h"
#include "connectors/linear/LinearConnectError.h"
#include "connectors/linear/LinearConnection.h"

namespace velmo {

struct LinearConnect {
    // Registered with Linear for this application (32 lowercase hex digits, from the
    // bundle information's "linearClientID"); empty: Linear cannot be connected.
    QString clientID = defaultClientID();
    OAuth::Send send = OAuth::defaultSend();
    OAuth::Sleep sleep = OAuth::defaultSleep();
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };

    static QString defaultClientID();
    static QUrl authorize();  // Linear's web host + "/oauth/authorize"
    static QUrl token();      // Linear's API host + "/oauth/token"
    static QUrl revokeURL();  // Linear's API host + "/oauth/revoke"
    static QUrl graphql();    // Linear's API host + "/graphql"
    // The relay + "/linear/callback"; empty when the relay address is unusable.
    static QUrl redirect();

    QUrl authorizeURL(const QString& state, const QString& challenge) const;
    QCoro::Task<QString> waitForCode(QString state, std::stop_token token = {}) const;
    QCoro::Task<LinearConnection> exchange(QString code, QString verifier, std::stop_token token = {}) const;
    QCoro::Task<LinearConnection> refresh(LinearConnection connection, std::stop_token token = {}) const;
    // Both tokens, one request after the other; outcomes ignored. Never throws.
    QCoro::Task<void> revoke(LinearConnection connection) const;
    // (id, name) of the organization the token belongs to.
    QCoro::Task<QPair<QString, QString>> organization(QString accessToken, std::stop_token token = {}) const;

    // Reads a token answer; the workspace and muted teams come from `keeping`.
    LinearConnection pair(const QByteArray& body, int status, const std::optional<LinearConnection>& keeping) const;
    // The relay's answer to a code pickup.
    static QString code(const QByteArray& body, int status);
};

}  // namespace velmo
