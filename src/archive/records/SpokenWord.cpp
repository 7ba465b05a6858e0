/*
 * Writes a timed word as a JSON object and reads it back; all three values are required, and start
 * and end are not compared with each other.
 */
#include "archive/records/SpokenWord.h"

#include "platform/Json.h"

namespace velmo {

QJsonObject SpokenWord::toJson() const {
    return QJsonObject{{QStringLiteral("text"), text}, {QStringLiteral("start"), start}, {QStringLiteral("end"), end}};
}

SpokenWord SpokenWord::fromJson(const QJsonObject& o) {
    SpokenWord w;
    w.text = json::requireString(o, QStringLiteral("text"));
    w.start = json::requireInt(o, QStringLiteral("start"));
    w.end = json::requireInt(o, QStringLiteral("end"));
    return w;
}

}  // namespace velmo
