#pragma once
// The engine's reply to the request for an answer built from cards. Every field is
// optional; an empty object is a valid answer with nothing in it.
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace velmo {

struct Answer {
    std::optional<QString> answer;          // cites as "[n]", n from 1
    std::optional<QList<qint64>> cited;     // absent is stored as an empty list
    std::optional<QString> dropped;         // why no answer was given (logged)
    std::optional<QString> error;
    bool extractive = false;                // the passages' own lines: no AI wrote it

    static Answer fromJson(const QJsonObject& object);  // camel-case keys
};

}  // namespace velmo
