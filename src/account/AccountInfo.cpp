#include "account/AccountInfo.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace velmo {

namespace {

// The value under the snake_case key, else under the field's own key; Undefined when
// neither is there.
QJsonValue field(const QJsonObject& object, const QString& snake, const QString& own) {
    if (object.contains(snake))
        return object.value(snake);
    return object.value(own);
}

struct Reader {
    const QJsonObject& object;
    bool ok = true;

    std::optional<QString> optionalString(const QString& snake, const QString& own) {
        const QJsonValue v = field(object, snake, own);
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        if (!v.isString()) {
            ok = false;
            return std::nullopt;
        }
        return v.toString();
    }
    QString string(const QString& key) {
        const QJsonValue v = object.value(key);
        if (!v.isString())
            ok = false;
        return v.toString();
    }
    double number(const QString& snake, const QString& own) {
        const QJsonValue v = field(object, snake, own);
        if (!v.isDouble())
            ok = false;
        return v.toDouble();
    }
};

}  // namespace

std::optional<AccountInfo> AccountInfo::fromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    Reader r{object};
    AccountInfo info;
    info.email = r.optionalString(QStringLiteral("email"), QStringLiteral("email"));
    info.name = r.optionalString(QStringLiteral("name"), QStringLiteral("name"));
    info.picture = r.optionalString(QStringLiteral("picture"), QStringLiteral("picture"));
    info.status = r.string(QStringLiteral("status"));
    info.analyticsId = r.optionalString(QStringLiteral("analytics_id"), QStringLiteral("analyticsId"));
    const QJsonValue month = object.value(QStringLiteral("month"));
    if (!month.isObject())
        return std::nullopt;
    const QJsonObject m = month.toObject();
    Reader mr{m};
    info.month.spentUsd = mr.number(QStringLiteral("spent_usd"), QStringLiteral("spentUsd"));
    info.month.limitUsd = mr.number(QStringLiteral("limit_usd"), QStringLiteral("limitUsd"));
    if (!r.ok || !mr.ok)
        return std::nullopt;
    return info;
}

std::optional<AccountInfo> AccountInfo::fromBody(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return fromJson(doc.object());
}

}  // namespace velmo
