#pragma once
// One timed word of a transcript line; times are milliseconds on the recording's time line.
#include <QJsonObject>
#include <QString>

namespace velmo {

struct SpokenWord {
    QString text;
    qint64 start = 0;
    qint64 end = 0;

    bool operator==(const SpokenWord&) const = default;

    QJsonObject toJson() const;
    static SpokenWord fromJson(const QJsonObject& o);  // throws json::JsonError
};

}  // namespace velmo
