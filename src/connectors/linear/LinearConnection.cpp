#include "connectors/linear/LinearConnection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace velmo {

namespace {
const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
}

double LinearConnection::secondsSinceReference(const QDateTime& time) {
    return static_cast<double>(reference.msecsTo(time)) / 1000.0;
}

QDateTime LinearConnection::fromReference(double seconds) {
    return reference.addMSecs(static_cast<qint64>(std::llround(seconds * 1000.0)));
}

QByteArray LinearConnection::toJson() const {
    QJsonObject o{{QStringLiteral("token"), token},
                  {QStringLiteral("refreshToken"), refreshToken},
                  {QStringLiteral("expiresAt"), expiresAt},
                  {QStringLiteral("muted"), QJsonArray::fromStringList(muted)}};
    if (workspace)
        o.insert(QStringLiteral("workspace"), *workspace);
    if (workspaceID)
        o.insert(QStringLiteral("workspaceID"), *workspaceID);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<LinearConnection> LinearConnection::fromJson(const QByteArray& json) {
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
    LinearConnection c;
    c.token = token.toString();
    c.refreshToken = refresh.toString();
    c.expiresAt = expires.toDouble();
    for (const QJsonValue& v : muted.toArray()) {
        if (!v.isString())
            return std::nullopt;
        c.muted.append(v.toString());
    }
    const auto optional = [&](const char* key, std::optional<QString>& into) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return true;
        if (!v.isString())
            return false;
        into = v.toString();
        return true;
    };
    if (!optional("workspace", c.workspace) || !optional("workspaceID", c.workspaceID))
        return std::nullopt;
    return c;
}

}  // namespace velmo
