#pragma once
// One item of the meeting notes: a decision, a to-do ("commitment") or an open point.
#include <QJsonObject>
#include <QString>
#include <optional>

namespace velmo {

struct LedgerEntry {
    QString kind;
    QString text;
    std::optional<QString> owner;
    std::optional<QString> due;
    bool done = false;

    bool operator==(const LedgerEntry&) const = default;

    QJsonObject toJson() const;
    static LedgerEntry fromJson(const QJsonObject& o);  // throws json::JsonError
};

}  // namespace velmo
