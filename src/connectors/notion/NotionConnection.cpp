/*
 * Turns a connection into compact JSON and back. Optional fields that are none are left out on
 * writing and read back as none, which keeps an absent value distinct from an empty string.
 */
#include "connectors/notion/NotionConnection.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace velmo {

QByteArray NotionConnection::toJson() const {
    QJsonObject o{{QStringLiteral("token"), token}};
    if (refreshToken)
        o.insert(QStringLiteral("refreshToken"), *refreshToken);
    if (workspace)
        o.insert(QStringLiteral("workspace"), *workspace);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<NotionConnection> NotionConnection::fromJson(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    // Only the type is checked: the token's shape was tested when the relay's answer was read, and
    // is not tested again here.
    if (!o.value(QStringLiteral("token")).isString())
        return std::nullopt;
    NotionConnection c;
    c.token = o.value(QStringLiteral("token")).toString();
    // An optional string: absent or null reads as none, any other type rejects the record.
    const auto optional = [&](const char* key, std::optional<QString>& into) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return true;
        if (!v.isString())
            return false;
        into = v.toString();
        return true;
    };
    // Stops at the first field of a wrong type. The record may be half filled by then, but it is
    // discarded whole.
    if (!optional("refreshToken", c.refreshToken) || !optional("workspace", c.workspace))
        return std::nullopt;
    return c;
}

}  // namespace velmo
