#pragma once
// The connected Notion workspace as the relay hands it over: the access token the engine
// reads Notion with, the refresh token the relay renews it with, and the workspace's name.
// Kept as one compact JSON object ("token", and "refreshToken" and "workspace" only when
// present).
#include <QByteArray>
#include <QString>
#include <optional>

namespace velmo {

struct NotionConnection {
    QString token;
    std::optional<QString> refreshToken;
    std::optional<QString> workspace;

    bool operator==(const NotionConnection&) const = default;

    QByteArray toJson() const;
    // None when the text is not a JSON object, lacks a string "token", or has a value of the
    // wrong type; null reads as absent and unknown keys are ignored.
    static std::optional<NotionConnection> fromJson(const QByteArray& json);
};

}  // namespace velmo
