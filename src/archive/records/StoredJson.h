#pragma once
// Reading and writing helpers for the archive's own JSON documents: dates are ISO-8601 in
// UTC with whole seconds; a date with a fraction of a second is not readable.
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include "platform/Json.h"

namespace velmo::stored {

// "2025-03-04T05:06:07Z" (a "+09:00" style offset is read as well). Invalid otherwise.
QDateTime parseDate(const QString& text);
QString formatDate(const QDateTime& date);

QDateTime requireDate(const QJsonObject& o, const QString& key);
std::optional<QDateTime> optDate(const QJsonObject& o, const QString& key);

// 32-bit floats are written in their shortest decimal form (0.1f as 0.1).
double floatForJson(float f);
QJsonArray floatArray(const QList<float>& values);
QList<float> requireFloatArray(const QJsonObject& o, const QString& key);
float requireFloat(const QJsonObject& o, const QString& key);

// Reads an array of objects with `read`, failing as a whole on the first bad element.
template <typename T, typename F>
QList<T> readObjects(const QJsonArray& a, const QString& what, F read) {
    QList<T> out;
    out.reserve(a.size());
    for (const QJsonValue& v : a)
        out.append(read(json::toObjectStrict(v, what)));
    return out;
}

template <typename T>
QJsonArray writeObjects(const QList<T>& items) {
    QJsonArray a;
    for (const T& item : items)
        a.append(item.toJson());
    return a;
}

}  // namespace velmo::stored
