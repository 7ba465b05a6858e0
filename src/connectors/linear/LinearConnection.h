#pragma once
// The connected Linear workspace: the OAuth tokens, when the access token runs out, the
// organization it belongs to, and the teams left out of search. Kept as one compact JSON
// object in the secret store; token, workspace, workspaceID and muted reach the engine,
// the refresh token and the expiry stay in the application.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmo {

struct LinearConnection {
    QString token;
    QString refreshToken;
    // Seconds since 2001-01-01 00:00:00 UTC, as stored, so that a round trip and "strictly
    // later" comparisons stay exact.
    double expiresAt = 0;
    std::optional<QString> workspace;
    std::optional<QString> workspaceID;
    QStringList muted;  // ids of the teams the user left out

    bool operator==(const LinearConnection&) const = default;

    QByteArray toJson() const;
    // None when not a JSON object, or a required key ("token", "refreshToken", "expiresAt",
    // "muted") is missing or of the wrong type; null reads as absent for the optionals.
    static std::optional<LinearConnection> fromJson(const QByteArray& json);

    // The stored time of `time` and back.
    static double secondsSinceReference(const QDateTime& time);
    static QDateTime fromReference(double seconds);
};

}  // namespace velmo
