/*
 * Converts a connection's token fields to and from JSON, with times held as seconds from a fixed
 * UTC instant. toJson and fromJson must be given the same Keys, or the owner values are dropped on
 * reading as unknown members. Reading is all or nothing: a record comes back only after its
 * members passed their type checks.
 */
#include "connectors/common/TokenRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace velmo {

namespace {
const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
}

double TokenRecord::secondsSinceReference(const QDateTime& time) {
    // Milliseconds survive as the fraction: 2001-01-02 00:00:01.500 UTC is 86401500 ms, stored as
    // 86401.5.
    return static_cast<double>(reference.msecsTo(time)) / 1000.0;
}

QDateTime TokenRecord::fromReference(double seconds) {
    // Rounds because the product can land just under a whole millisecond, which a plain cast would
    // cut to the one before.
    return reference.addMSecs(static_cast<qint64>(std::llround(seconds * 1000.0)));
}

QByteArray TokenRecord::toJson(const Keys& keys) const {
    QJsonObject o{{QStringLiteral("token"), token},
                  {QStringLiteral("refreshToken"), refreshToken},
                  {QStringLiteral("expiresAt"), expiresAt},
                  {QStringLiteral("muted"), QJsonArray::fromStringList(muted)}};
    if (owner)
        o.insert(keys.owner, *owner);
    if (ownerID)
        o.insert(keys.ownerID, *ownerID);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<TokenRecord> TokenRecord::fromJson(const QByteArray& json, const Keys& keys) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue token = o.value(QStringLiteral("token"));
    const QJsonValue refresh = o.value(QStringLiteral("refreshToken"));
    const QJsonValue expires = o.value(QStringLiteral("expiresAt"));
    const QJsonValue muted = o.value(QStringLiteral("muted"));
    if (!token.isString() || !refresh.isString() || !expires.isDouble() || !muted.isArray())
        return std::nullopt;
    TokenRecord r;
    r.token = token.toString();
    r.refreshToken = refresh.toString();
    r.expiresAt = expires.toDouble();
    for (const QJsonValue& v : muted.toArray()) {
        // One bad entry voids the record; skipping it would silently bring something the user left
        // out back into search.
        if (!v.isString())
            return std::nullopt;
        r.muted.append(v.toString());
    }
    // False only for a present value of the wrong type; absent and null leave the field unset and
    // succeed.
    const auto optional = [&](const QString& key, std::optional<QString>& into) {
        const QJsonValue v = o.value(key);
        if (v.isUndefined() || v.isNull())
            return true;
        if (!v.isString())
            return false;
        into = v.toString();
        return true;
    };
    if (!optional(keys.owner, r.owner) || !optional(keys.ownerID, r.ownerID))
        return std::nullopt;
    return r;
}

}  // namespace velmo
