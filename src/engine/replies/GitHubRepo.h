#pragma once
// One repository the user's GitHub account can see. Identified by fullName.
#include <QJsonObject>
#include <QString>
#include <optional>

namespace velmo {

struct GitHubRepo {
    QString fullName;                 // owner/name
    bool isPrivate = false;           // "private" on the wire
    QString defaultBranch;
    std::optional<QString> pushedAt;  // ISO-8601 internet date-time without fractions

    static GitHubRepo fromJson(const QJsonObject& object);  // camel-case keys
    bool operator==(const GitHubRepo&) const = default;
};

}  // namespace velmo
