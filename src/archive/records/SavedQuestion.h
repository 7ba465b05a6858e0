#pragma once
// A question asked during a meeting, with its origin, search results, answer and status.
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include "engine/replies/Card.h"

namespace velmo {

struct SavedQuestion {
    QString id;                        // the question block's identifier
    QString question;
    std::optional<QString> asker;      // "typed" for a typed question
    QDateTime at;
    std::optional<QString> answer;
    QList<Card> cards;                 // stored in their camelCase form
    QList<qint64> cited;
    bool unanswered = false;
    std::optional<bool> noSource;
    std::optional<QString> voice;
    std::optional<bool> extractive;    // true: the answer is the sources' own lines, no AI wrote it

    bool operator==(const SavedQuestion&) const = default;

    QJsonObject toJson() const;  // throws json::JsonError for a card that cannot be written
    static SavedQuestion fromJson(const QJsonObject& o);  // throws json::JsonError
};

}  // namespace velmo
