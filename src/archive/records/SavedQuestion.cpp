/*
 * Turns a question asked in a meeting into a JSON object and back. Both directions use the same
 * key names, so a change in one needs the same change in the other. Reading stops with an
 * exception at the first required value that is missing or wrong, and no half-filled question is
 * returned.
 */
#include "archive/records/SavedQuestion.h"

#include <cmath>

#include "archive/records/StoredJson.h"
#include "platform/Json.h"

namespace velmo {

QJsonObject SavedQuestion::toJson() const {
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("question"), question},
                  {QStringLiteral("at"), stored::formatDate(at)},
                  {QStringLiteral("unanswered"), unanswered}};
    json::putOptional(o, QStringLiteral("asker"), asker);
    json::putOptional(o, QStringLiteral("answer"), answer);
    QJsonArray cardArray;
    for (const Card& c : cards) {
        // JSON has no form for NaN or infinity, so the whole write fails here rather than storing
        // a score that cannot be read back.
        if (c.score && !std::isfinite(*c.score))
            throw json::JsonError(QStringLiteral("\"score\" is not a finite number"));
        cardArray.append(c.toJson());
    }
    o.insert(QStringLiteral("cards"), cardArray);
    QJsonArray citedArray;
    for (qint64 n : cited)
        citedArray.append(n);
    // Written even when empty, like cards, because fromJson requires both arrays.
    o.insert(QStringLiteral("cited"), citedArray);
    json::putOptional(o, QStringLiteral("noSource"), noSource);
    json::putOptional(o, QStringLiteral("extractive"), extractive);
    json::putOptional(o, QStringLiteral("voice"), voice);
    return o;
}

SavedQuestion SavedQuestion::fromJson(const QJsonObject& o) {
    SavedQuestion q;
    q.id = json::requireString(o, QStringLiteral("id"));
    q.question = json::requireString(o, QStringLiteral("question"));
    q.asker = json::optString(o, QStringLiteral("asker"));
    q.at = stored::requireDate(o, QStringLiteral("at"));
    q.answer = json::optString(o, QStringLiteral("answer"));
    // One unreadable card makes the whole question fail; cards are not skipped one by one.
    q.cards = stored::readObjects<Card>(json::requireArray(o, QStringLiteral("cards")), QStringLiteral("cards"),
                                        Card::fromJson);
    const QJsonArray cited = json::requireArray(o, QStringLiteral("cited"));
    q.cited.reserve(cited.size());
    for (const QJsonValue& v : cited)
        q.cited.append(json::toIntStrict(v, QStringLiteral("cited")));
    q.unanswered = json::requireBool(o, QStringLiteral("unanswered"));
    q.noSource = json::optBool(o, QStringLiteral("noSource"));
    q.extractive = json::optBool(o, QStringLiteral("extractive"));
    q.voice = json::optString(o, QStringLiteral("voice"));
    return q;
}

}  // namespace velmo
