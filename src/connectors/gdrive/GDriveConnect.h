#pragma once
// Google's OAuth and Drive endpoints for the Drive connector: the consent address (PKCE,
// loopback redirect), the code exchange, renewals and the account lookup. Holds no tokens
// and logs nothing; failures are thrown as GDriveConnectFailure (or Cancelled).
#include <QDateTime>
#include <QJsonObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stop_token>

#include "connectors/common/OAuth.h"
#include "connectors/gdrive/GDriveClient.h"
#include "connectors/gdrive/GDriveConnectError.h"
#include "connectors/gdrive/GDriveConnection.h"

namespace velmo {

struct GDriveConnect {
    // The account's e-mail address (when Google gives one) and Drive permission id.
    struct Account {
        std::optional<QString> email;
        QString id;
    };

    // None: Google Drive cannot be connected; nothing is sent.
    std::optional<GDriveClient> client = GDriveClient::bundled();
    OAuth::Send send = OAuth::defaultSend();
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };

    // Read-only access to Drive: the one scope asked for and required.
    static const QString readOnlyScope;
    // A renewal answer without a lifetime lasts this long.
    static constexpr double defaultLifetimeSeconds = 3599;

    static QUrl authorize();  // "google-auth" + "/o/oauth2/v2/auth"
    static QUrl tokenURL();   // "google-token" + "/token"
    static QUrl revokeURL();  // "google-token" + "/revoke"
    static QUrl aboutURL();   // "google-api" + "/drive/v3/about?fields=user(emailAddress,permissionId)"

    // The consent address for this attempt; empty without a client or a usable host.
    QUrl authorizeURL(const QString& redirect, const QString& state, const QString& challenge) const;

    QCoro::Task<GDriveConnection> exchange(QString code, QString verifier, QString redirect, std::stop_token token = {}) const;
    QCoro::Task<GDriveConnection> refresh(GDriveConnection connection, std::stop_token token = {}) const;
    QCoro::Task<Account> about(QString accessToken, std::stop_token token = {}) const;
    // Asks Google to revoke the grant of `refreshToken`; the outcome is ignored. Never throws.
    QCoro::Task<void> revoke(QString refreshToken) const;

    // Whether the granted scopes (blank-separated) include the read-only scope exactly.
    static bool grantsReadOnly(const QString& scopes);
    // Reads a token answer (`answer` none when the body was not a JSON object); the refresh
    // token, the account and the muted drives fall back to `keeping`.
    GDriveConnection pair(const std::optional<QJsonObject>& answer, int status,
                          const std::optional<GDriveConnection>& keeping) const;
    // Reads the about answer.
    static Account account(const QByteArray& body, int status);
};

}  // namespace velmo
