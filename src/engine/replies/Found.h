#pragma once
// The engine's reply to the request for the cards of a heard question. Unlike
// AskResponse it has no error and no bestP, and lowConfidence may be absent.
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include "engine/replies/Card.h"

namespace velmo {

struct Found {
    QList<Card> cards;
    bool shown = false;
    std::optional<bool> lowConfidence;
    std::optional<QString> errorKind;

    static Found fromJson(const QJsonObject& object);  // camel-case keys
};

}  // namespace velmo
