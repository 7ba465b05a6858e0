/*
 * Converts a transcript line to JSON and back, with its timed words nested as objects. Optional
 * fields stay apart from empty ones, so an absent voice, name or word list is still absent after
 * reading.
 */
#include "archive/records/TranscriptLine.h"

#include "archive/records/StoredJson.h"
#include "platform/Json.h"

namespace velmo {

QJsonObject TranscriptLine::toJson() const {
    QJsonObject o{{QStringLiteral("key"), key},
                  {QStringLiteral("at"), stored::formatDate(at)},
                  {QStringLiteral("text"), text},
                  {QStringLiteral("question"), question}};
    if (speaker)
        o.insert(QStringLiteral("speaker"), rawValue(*speaker));
    json::putOptional(o, QStringLiteral("voice"), voice);
    json::putOptional(o, QStringLiteral("name"), name);
    json::putOptional(o, QStringLiteral("audioAt"), audioAt);
    // Depends on words alone and not on wordsOnDisk: a line whose words were not loaded is written
    // without them. An empty list is still written, as an empty array.
    if (words)
        o.insert(QStringLiteral("words"), stored::writeObjects(*words));
    return o;
}

TranscriptLine TranscriptLine::fromJson(const QJsonObject& o) {
    TranscriptLine l;
    l.key = json::requireString(o, QStringLiteral("key"));
    l.at = stored::requireDate(o, QStringLiteral("at"));
    if (const auto raw = json::optString(o, QStringLiteral("speaker"))) {
        l.speaker = speakerFromRaw(*raw);
        // A channel that is present but unknown fails the read instead of passing as a line
        // without a channel.
        if (!l.speaker)
            throw json::JsonError(QStringLiteral("\"speaker\" is not a known channel"));
    }
    l.text = json::requireString(o, QStringLiteral("text"));
    l.question = json::requireBool(o, QStringLiteral("question"));
    l.voice = json::optString(o, QStringLiteral("voice"));
    l.name = json::optString(o, QStringLiteral("name"));
    l.audioAt = json::optInt(o, QStringLiteral("audioAt"));
    if (const auto words = json::optArray(o, QStringLiteral("words")))
        l.words = stored::readObjects<SpokenWord>(*words, QStringLiteral("words"), SpokenWord::fromJson);
    return l;
}

}  // namespace velmo
