#pragma once
// The voice print of one speaker of one meeting, as the engine reported it.
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace velmo {

struct MeetingPrint {
    QString key;       // the speaker's voice key in that meeting
    QString channel;   // the engine's channel label, kept as it came
    QList<float> vector;
    float seconds = 0;
    std::optional<QString> person;

    bool operator==(const MeetingPrint&) const = default;

    QJsonObject toJson() const;
    static MeetingPrint fromJson(const QJsonObject& o);  // throws json::JsonError
};

}  // namespace velmo
