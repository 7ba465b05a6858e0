#pragma once
// The engine's answer to whether the sources changed since the last build.
#include <QJsonObject>
#include <optional>

namespace velmo {

struct IndexCheck {
    std::optional<bool> code;
    std::optional<bool> github;
    std::optional<bool> notion;
    std::optional<bool> linear;
    std::optional<bool> gdrive;
    bool changed = false;  // a refresh is due; the only field the keeper acts on

    static IndexCheck fromJson(const QJsonObject& object);  // camel-case keys
};

}  // namespace velmo
