#pragma once
// A person remembered by voice across meetings.
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace velmo {

struct Person {
    QString id;              // uppercase UUID text, fixed at creation
    QString name;            // never empty, trimmed
    QList<float> vector;     // unit-length voice print
    float seconds = 0;       // seconds of speech behind the vector
    qint64 meetings = 0;     // meetings the person was remembered in
    QDateTime last;          // latest start of such a meeting
    int color = 0;           // 0 to 5, fixed at creation

    bool operator==(const Person&) const = default;

    QJsonObject toJson() const;
    static Person fromJson(const QJsonObject& o);  // throws json::JsonError
};

}  // namespace velmo
