/*
 * Turns the bytes of a reply into a JSON tree with renamed members, and reads typed lists out of
 * such a tree. parseReply parses first, then the two engineKeys overloads call each other down
 * through objects and arrays, with keyName deciding each member's name. The list readers convert
 * element by element, so a json::JsonError from one element abandons the whole list. Nothing here
 * keeps state between calls.
 */
#include "engine/link/EngineDecoder.h"

#include <QJsonArray>

#include "platform/Json.h"

namespace velmo::EngineDecoder {

// Trims the outer underscores, camel-cases the middle and puts them back: "_error__kind_" has the
// middle "error__kind" and becomes "_errorKind_".
QString keyName(const QString& wireName) {
    qsizetype first = 0;
    while (first < wireName.size() && wireName[first] == QLatin1Char('_'))
        ++first;
    if (first == wireName.size())
        return wireName;  // nothing but underscores
    qsizetype last = wireName.size() - 1;
    while (last > first && wireName[last] == QLatin1Char('_'))
        --last;
    const QString middle = wireName.mid(first, last - first + 1);
    // Returning early keeps the capitals of a name such as "sessionId", which the lower-casing
    // below would flatten.
    if (!middle.contains(QLatin1Char('_')))
        return wireName;
    // The middle starts and ends with a character other than an underscore, so there is at least
    // one piece and first() has something to return.
    const QStringList pieces = middle.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    QString joined = pieces.first().toLower();
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QString& piece = pieces[i];
        // Capitalise by first code point, so a piece that starts outside the BMP stays whole.
        const qsizetype head = piece.at(0).isHighSurrogate() && piece.size() > 1 ? 2 : 1;
        joined += piece.left(head).toUpper() + piece.mid(head).toLower();
    }
    return wireName.left(first) + joined + wireName.mid(last + 1);
}

QJsonObject engineKeys(const QJsonObject& object) {
    QJsonObject renamed;
    // Names that become equal, such as "session_id" and "sessionId", share one member, and the one
    // visited later replaces the earlier.
    for (auto it = object.begin(); it != object.end(); ++it)
        renamed.insert(keyName(it.key()), engineKeys(it.value()));
    return renamed;
}

QJsonValue engineKeys(const QJsonValue& value) {
    if (value.isObject())
        return engineKeys(value.toObject());
    if (value.isArray()) {
        QJsonArray renamed;
        for (const QJsonValue& element : value.toArray())
            renamed.append(engineKeys(element));
        return renamed;
    }
    // Strings, numbers, Booleans and null pass through as they are; only member names change,
    // never text values.
    return value;
}

QStringList stringList(const QJsonArray& array, const QString& what) {
    QStringList out;
    out.reserve(array.size());
    for (const QJsonValue& element : array)
        out.append(json::toStringStrict(element, what));
    return out;
}

QList<qint64> intList(const QJsonArray& array, const QString& what) {
    QList<qint64> out;
    out.reserve(array.size());
    for (const QJsonValue& element : array)
        out.append(json::toIntStrict(element, what));
    return out;
}

QList<float> floatList(const QJsonArray& array, const QString& what) {
    QList<float> out;
    out.reserve(array.size());
    for (const QJsonValue& element : array)
        out.append(static_cast<float>(json::toDoubleStrict(element, what)));
    return out;
}

QStringList requireStringList(const QJsonObject& o, const QString& key) {
    return stringList(json::requireArray(o, key), key);
}

// An empty array gives an empty list, which stays distinct from an absent one.
std::optional<QStringList> optStringList(const QJsonObject& o, const QString& key) {
    if (auto array = json::optArray(o, key))
        return stringList(*array, key);
    return std::nullopt;
}

QJsonObject parseReply(const QByteArray& body) { return engineKeys(json::parseObject(body)); }

}  // namespace velmo::EngineDecoder
