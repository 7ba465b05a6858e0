#pragma once
// The account record the account server sends: who the user is, the approval status
// ("none", "waiting", "active", "blocked", or whatever else the server says) and this
// month's AI spending against its limit.
#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace velmo {

struct AccountInfo {
    struct Month {
        double spentUsd = 0;
        double limitUsd = 0;
        bool operator==(const Month&) const = default;
    };

    std::optional<QString> email;
    std::optional<QString> name;
    std::optional<QString> picture;
    QString status;
    Month month;
    std::optional<QString> analyticsId;
    bool operator==(const AccountInfo&) const = default;

    // The record in `value`, or none when it does not decode. Each key is read in the
    // server's snake_case ("spent_usd") or in the field's own form ("spentUsd"); "status"
    // and "month" (with both numbers) are required; an optional key that is null counts as
    // absent; a key of the wrong type fails the whole record; integers serve as numbers;
    // other keys are ignored.
    static std::optional<AccountInfo> fromJson(const QJsonValue& value);
    static std::optional<AccountInfo> fromBody(const QByteArray& body);
};

}  // namespace velmo
