/*
 * Translates settings panes to and from text, with rawValue() as the one table and fromRaw()
 * searching it by way of all(). A pane missing from the list could still be written as text but
 * not read back.
 */
#include "meetingpage/window/SettingsPane.h"

namespace velmo {

const QList<SettingsPane>& SettingsPanes::all() {
    static const QList<SettingsPane> panes{SettingsPane::account,     SettingsPane::general, SettingsPane::ai,
                                           SettingsPane::connections, SettingsPane::privacy, SettingsPane::developer};
    return panes;
}

QString SettingsPanes::rawValue(SettingsPane pane) {
    switch (pane) {
    case SettingsPane::account: return QStringLiteral("account");
    case SettingsPane::general: return QStringLiteral("general");
    case SettingsPane::ai: return QStringLiteral("ai");
    case SettingsPane::connections: return QStringLiteral("connections");
    case SettingsPane::privacy: return QStringLiteral("privacy");
    case SettingsPane::developer: return QStringLiteral("developer");
    }
    return {};
}

std::optional<SettingsPane> SettingsPanes::fromRaw(const QString& raw) {
    // Compares exactly, so "ai" finds its pane while "AI" finds none.
    for (SettingsPane p : all())
        if (rawValue(p) == raw)
            return p;
    return std::nullopt;
}

}  // namespace velmo
