#pragma once
// One word of a Heard reply: seconds from the start of the utterance's audio.
#include <QJsonObject>
#include <QString>

namespace velmo {

struct HeardWord {
    QString text;
    double start = 0;
    double end = 0;

    static HeardWord fromJson(const QJsonObject& object);  // camel-case keys
    bool operator==(const HeardWord&) const = default;
};

}  // namespace velmo
