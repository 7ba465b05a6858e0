#pragma once
// One transcribed utterance of a meeting.
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include "archive/records/SpokenWord.h"
#include "audio/cutting/Speaker.h"

namespace velmo {

struct TranscriptLine {
    QString key;                       // "e<epoch>:<utterance id>", unique within the meeting
    QDateTime at;                      // when it was heard (UTC)
    std::optional<Speaker> speaker;    // audio channel, when known
    QString text;
    bool question = false;
    std::optional<QString> voice;      // the engine's voice key
    std::optional<QString> name;       // a name given to this one line
    std::optional<qint64> audioAt;     // start in the recording, ms
    std::optional<QList<SpokenWord>> words;
    // The line's words are in its meeting's file but were not read into memory (never
    // stored; the library reads them back before writing the meeting).
    bool wordsOnDisk = false;

    bool operator==(const TranscriptLine&) const = default;

    QJsonObject toJson() const;
    static TranscriptLine fromJson(const QJsonObject& o);  // throws json::JsonError
};

}  // namespace velmo
