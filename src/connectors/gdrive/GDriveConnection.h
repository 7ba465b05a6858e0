#pragma once
// The connected Google Drive: the OAuth tokens, when the access token runs out, the Google
// account it belongs to, and the shared drives left out of search. Kept as one compact JSON
// object in the secret store; token, account, accountID and muted reach the engine, the
// refresh token and the expiry stay in the application.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmo {

struct GDriveConnection {
    QString token;
    QString refreshToken;
    // Seconds since 2001-01-01 00:00:00 UTC, as stored.
    double expiresAt = 0;
    std::optional<QString> account;  // the account's e-mail address
    std::optional<QString> accountID;  // the account's Drive permission id
    QStringList muted;  // ids of the shared drives the user left out

    bool operator==(const GDriveConnection&) const = default;

    QByteArray toJson() const;
    // None when not a JSON object, or a required key ("token", "refreshToken", "expiresAt",
    // "muted") is missing or of the wrong type; null reads as absent for the optionals.
    static std::optional<GDriveConnection> fromJson(const QByteArray& json);
};

}  // namespace velmo
