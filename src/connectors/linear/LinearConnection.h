#pragma once
// The stored Linear connection. token, workspace, workspaceID and muted reach the engine;
// the refresh token and the expiry stay in the application.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmo {

struct LinearConnection {
    QString token;
    std::optional<QString> workspace;
    std::optional<QString> workspaceID;
    QStringList muted;  // ids of the teams the user left out
    std::optional<QString> refreshToken;
    std::optional<QDateTime> expiresAt;

    bool operator==(const LinearConnection&) const = default;
};

}  // namespace velmo
