#pragma once
// One item of the meeting notes.
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmo {

struct LedgerItem {
    QString kind;                  // "decision", "commitment", or another word
    QString text;
    QStringList utteranceIds;      // the utterances the item rests on
    std::optional<QString> owner;  // as the engine names them ("나", "상대", a name)
    std::optional<QString> due;    // as the engine words it

    static LedgerItem fromJson(const QJsonObject& object);  // camel-case keys
    bool operator==(const LedgerItem&) const = default;
};

}  // namespace velmo
