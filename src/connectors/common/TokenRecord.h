#pragma once
// The fields every renewable connector connection keeps (the OAuth tokens, when the access
// token runs out, who it belongs to, and what the user left out of search) and their JSON
// form in the secret store. Each connector names the two owner keys its own way ("workspace"
// and "workspaceID", "account" and "accountID").
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmo {

struct TokenRecord {
    QString token;
    QString refreshToken;
    // Seconds since 2001-01-01 00:00:00 UTC, as stored, so that a round trip and "strictly
    // later" comparisons stay exact.
    double expiresAt = 0;
    std::optional<QString> owner;
    std::optional<QString> ownerID;
    QStringList muted;

    struct Keys {
        QString owner;
        QString ownerID;
    };

    // One compact object; the owner keys only when present, "muted" always.
    QByteArray toJson(const Keys& keys) const;
    // None when not a JSON object, or a required key ("token", "refreshToken", "expiresAt",
    // "muted") is missing or of the wrong type; null reads as absent for the owner keys;
    // unknown keys are ignored.
    static std::optional<TokenRecord> fromJson(const QByteArray& json, const Keys& keys);

    // The stored time of `time` and back.
    static double secondsSinceReference(const QDateTime& time);
    static QDateTime fromReference(double seconds);
};

}  // namespace velmo
