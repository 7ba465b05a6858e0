/*
 * Turns a speaker's voice print into a JSON object and back. The two directions share their member
 * names, so a name changed in one has to change in the other, or prints already stored no longer
 * read back whole.
 */
#include "archive/records/MeetingPrint.h"

#include "archive/records/StoredJson.h"
#include "platform/Json.h"

namespace velmo {

QJsonObject MeetingPrint::toJson() const {
    QJsonObject o{{QStringLiteral("key"), key},
                  {QStringLiteral("channel"), channel},
                  {QStringLiteral("vector"), stored::floatArray(vector)},
                  {QStringLiteral("seconds"), stored::floatForJson(seconds)}};
    json::putOptional(o, QStringLiteral("person"), person);
    return o;
}

// A print is filled member by member and returned at the end, so a throw leaves the caller no
// half-read one.
MeetingPrint MeetingPrint::fromJson(const QJsonObject& o) {
    MeetingPrint p;
    p.key = json::requireString(o, QStringLiteral("key"));
    p.channel = json::requireString(o, QStringLiteral("channel"));
    p.vector = stored::requireFloatArray(o, QStringLiteral("vector"));
    p.seconds = stored::requireFloat(o, QStringLiteral("seconds"));
    p.person = json::optString(o, QStringLiteral("person"));
    return p;
}

}  // namespace velmo
