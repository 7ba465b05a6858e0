#pragma once
// The panes of the settings view, shown as a modal over the main window.
#include <QList>
#include <QString>
#include <optional>

namespace velmo {

enum class SettingsPane { account, general, ai, connections, privacy, developer };

struct SettingsPanes {
    static const QList<SettingsPane>& all();
    static QString rawValue(SettingsPane pane);
    static std::optional<SettingsPane> fromRaw(const QString& raw);
};

}  // namespace velmo
