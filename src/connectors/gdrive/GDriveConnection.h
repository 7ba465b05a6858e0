#pragma once
// The stored Google Drive connection. token, account, accountID and muted reach the
// engine; the refresh token and the expiry stay in the application.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmo {

struct GDriveConnection {
    QString token;
    std::optional<QString> account;  // the account's e-mail address
    std::optional<QString> accountID;
    QStringList muted;  // ids of the shared drives the user left out
    std::optional<QString> refreshToken;
    std::optional<QDateTime> expiresAt;

    bool operator==(const GDriveConnection&) const = default;
};

}  // namespace velmo
