#pragma once
// The engine writes its JSON member names in snake case; reply types use camel case.
// Every engine reply is read through engineKeys() first, which renames the members of
// every object in the document, then decoded strictly (required members present and
// of the right type, absent or null optionals both mean absent, unknown members ignored).
// A reply that is a map keyed by strings (the AI-credentials reply) is not renamed.
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmo::EngineDecoder {

// "session_id" -> "sessionId", "error_kind" -> "errorKind", "connected" unchanged.
// Leading and trailing underscores stay; a name with no inner underscore is unchanged;
// otherwise the pieces between underscores (empty ones dropped) are joined, the first
// lower-cased and every later one capitalised.
QString keyName(const QString& wireName);

// The value with every object member, at every depth, renamed by keyName().
QJsonValue engineKeys(const QJsonValue& value);
QJsonObject engineKeys(const QJsonObject& object);

// Strict list readers for the reply types (json::JsonError naming `what` on a wrong type).
QStringList stringList(const QJsonArray& array, const QString& what);
QList<qint64> intList(const QJsonArray& array, const QString& what);
QList<float> floatList(const QJsonArray& array, const QString& what);
template <typename T>
QList<T> objectList(const QJsonArray& array, const QString& what);  // T::fromJson per element
// Required / optional list members.
QStringList requireStringList(const QJsonObject& o, const QString& key);
std::optional<QStringList> optStringList(const QJsonObject& o, const QString& key);
template <typename T>
QList<T> requireObjectList(const QJsonObject& o, const QString& key);

// Parses a 200 reply body as a JSON object and renames its members. Throws json::JsonError.
QJsonObject parseReply(const QByteArray& body);

}  // namespace velmo::EngineDecoder

#include "platform/Json.h"

template <typename T>
QList<T> velmo::EngineDecoder::objectList(const QJsonArray& array, const QString& what) {
    QList<T> out;
    out.reserve(array.size());
    for (const QJsonValue& element : array)
        out.append(T::fromJson(json::toObjectStrict(element, what)));
    return out;
}

template <typename T>
QList<T> velmo::EngineDecoder::requireObjectList(const QJsonObject& o, const QString& key) {
    return objectList<T>(json::requireArray(o, key), key);
}
