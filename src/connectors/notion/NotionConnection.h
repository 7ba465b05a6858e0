#pragma once
// The stored Notion connection. token and workspace reach the engine; the refresh token
// stays in the application.
#include <QString>
#include <optional>

namespace velmo {

struct NotionConnection {
    QString token;
    std::optional<QString> workspace;
    std::optional<QString> refreshToken;

    bool operator==(const NotionConnection&) const = default;
};

}  // namespace velmo
