/*
 * Converts a remembered person to a JSON object and back. Writer and reader share their member
 * names, and the vector, seconds and date go through the same stored-form helpers on both sides,
 * so a change to one side needs its match in the other.
 */
#include "archive/records/Person.h"

#include "archive/records/StoredJson.h"
#include "platform/Json.h"

namespace velmo {

QJsonObject Person::toJson() const {
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("vector"), stored::floatArray(vector)},
                       {QStringLiteral("seconds"), stored::floatForJson(seconds)},
                       {QStringLiteral("meetings"), meetings},
                       {QStringLiteral("last"), stored::formatDate(last)},
                       {QStringLiteral("color"), color}};
}

Person Person::fromJson(const QJsonObject& o) {
    Person p;
    p.id = json::requireString(o, QStringLiteral("id"));
    p.name = json::requireString(o, QStringLiteral("name"));
    p.vector = stored::requireFloatArray(o, QStringLiteral("vector"));
    p.seconds = stored::requireFloat(o, QStringLiteral("seconds"));
    p.meetings = json::requireInt(o, QStringLiteral("meetings"));
    p.last = stored::requireDate(o, QStringLiteral("last"));
    // Read as 64 bits and checked before the cast: 2147483648 does not fit a 32-bit int and
    // throws, where a bare cast would turn it into another number.
    const qint64 color = json::requireInt(o, QStringLiteral("color"));
    if (color < std::numeric_limits<int>::min() || color > std::numeric_limits<int>::max())
        throw json::JsonError(QStringLiteral("\"color\" is out of range"));
    p.color = static_cast<int>(color);
    return p;
}

}  // namespace velmo
