#pragma once
// One speaker voice of a meeting with the name, remembered person and merge target given to it.
#include <QJsonObject>
#include <QString>
#include <optional>

namespace velmo {

struct VoiceEntry {
    QString key;
    std::optional<QString> name;
    std::optional<QString> person;
    std::optional<QString> same;

    bool operator==(const VoiceEntry&) const = default;

    QJsonObject toJson() const;
    static VoiceEntry fromJson(const QJsonObject& o);  // throws json::JsonError
};

}  // namespace velmo
