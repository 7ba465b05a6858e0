#pragma once
// The meeting notes: the reply to both notes requests (a running session's, and the
// rewrite of a saved transcript's).
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "engine/replies/LedgerItem.h"

namespace velmo {

struct Ledger {
    QList<LedgerItem> items;
    std::optional<QString> title;          // a proposed meeting title
    std::optional<QStringList> summary;    // absent is applied as an empty list
    std::optional<QString> error;          // "unreadable": the engine could not read its own notes
    std::optional<QString> errorKind;
    std::optional<QString> errorHost;      // with "unresolved": the host no name server knows
    std::optional<QString> errorDetail;  // why a certificate was refused
    bool extractive = false;               // made by phrase rules: no AI wrote them

    static Ledger fromJson(const QJsonObject& object);  // camel-case keys
};

}  // namespace velmo
