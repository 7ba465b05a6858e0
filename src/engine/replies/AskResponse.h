#pragma once
// The engine's reply to a typed question (and to onboarding's practice candidates).
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include "engine/replies/Card.h"

namespace velmo {

struct AskResponse {
    QList<Card> cards;                  // in the engine's order
    std::optional<double> bestP;        // best match probability; absent reads as 0
    bool shown = false;                 // the hits are good enough to show
    bool lowConfidence = false;         // the hits are a weak fallback (required here)
    std::optional<QString> error;
    std::optional<QString> errorKind;   // "key", "credit", "network", "busy", "engine", "model", ...
    std::optional<QString> errorHost;   // with "unresolved": the host no name server knows
    std::optional<QString> errorDetail;  // why a certificate was refused

    static AskResponse fromJson(const QJsonObject& object);  // camel-case keys
};

}  // namespace velmo
