#pragma once
// One voice of an engine session, as listed by the session's voices request.
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace velmo {

struct EngineVoice {
    QString voice;                    // the session's label (same as Heard::voice)
    QString channel;                  // sent back unchanged when a session is restored
    QList<float> vector;              // the voice print
    float seconds = 0;                // speech the print was made from
    std::optional<QString> person;    // the remembered person it is linked to
    std::optional<QString> near;      // a remembered person close to it (a suggestion)

    static EngineVoice fromJson(const QJsonObject& object);  // camel-case keys
    bool operator==(const EngineVoice&) const = default;
};

}  // namespace velmo
