#pragma once
// A stretch of the recording, in milliseconds, that the engine failed to transcribe.
#include <QJsonObject>

namespace velmo {

struct AudioSpan {
    qint64 start = 0;
    qint64 end = 0;

    bool operator==(const AudioSpan&) const = default;

    QJsonObject toJson() const;
    static AudioSpan fromJson(const QJsonObject& o);  // throws json::JsonError
};

}  // namespace velmo
