#pragma once
// The engine's reply to one utterance's audio.
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include "engine/replies/HeardWord.h"

namespace velmo {

struct Heard {
    std::optional<QString> utteranceId;  // names the utterance in the cards request
    QString text;
    bool fired = false;                  // a question to look up
    std::optional<double> pLookup;
    std::optional<double> pEnd;
    std::optional<bool> ending;          // the conversation is closing the meeting
    std::optional<QString> skipped;
    std::optional<QString> mergedFrom;   // an earlier utterance this one was joined with
    std::optional<QString> voice;
    std::optional<QString> person;
    std::optional<QList<HeardWord>> words;
    std::optional<QString> error;
    std::optional<QString> errorKind;
    // With error kind "unresolved": the AI service's host name that no name server knows.
    std::optional<QString> errorHost;
    std::optional<QString> errorDetail;  // why a certificate was refused
    // With error kind "key": the engine's word on the user's own AI key ("missing",
    // "refused", ...), which tells a key never stored from one the service refused.
    std::optional<QString> keyState;

    static Heard fromJson(const QJsonObject& object);  // camel-case keys
};

}  // namespace velmo
