/*
 * Holds the window's view state behind setters that compare, store and then emit, so a handler
 * that reads the field back sees the new value. Values written from QML arrive as QVariant and are
 * reduced to optional text by textOf() before they reach the typed setters.
 */
#include "meetingpage/window/MainSelection.h"

#include <QJSValue>

namespace velmo {

std::optional<QString> MainSelection::textOf(const QVariant& v) {
    QVariant value = v;
    // Unwrapped before the check below, because a QJSValue holding undefined is itself a valid
    // variant and would otherwise pass as text.
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        value = value.value<QJSValue>().toVariant();
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

void MainSelection::setId(const std::optional<QString>& id) {
    // Choosing a meeting always leaves a collected list, even the meeting already chosen.
    setView(std::nullopt);
    // The view is already cleared here, so viewChanged goes out before idChanged and its handlers
    // still read the old id.
    if (id_ == id)
        return;
    id_ = id;
    emit idChanged();
}

void MainSelection::setView(const std::optional<SideView>& view) {
    if (view_ == view)
        return;
    view_ = view;
    emit viewChanged();
}

void MainSelection::setViewValue(const QVariant& v) {
    const auto raw = textOf(v);
    // Absent text and text that names no view both clear the view.
    setView(raw ? SideViews::fromRaw(*raw) : std::nullopt);
}

void MainSelection::setQuestion(const std::optional<QString>& question) {
    if (question_ == question)
        return;
    question_ = question;
    emit questionChanged();
}

void MainSelection::setQuery(const QString& query) {
    if (query_ == query)
        return;
    query_ = query;
    emit queryChanged();
}

void MainSelection::setSettings(const std::optional<SettingsPane>& pane) {
    if (settings_ == pane)
        return;
    settings_ = pane;
    emit settingsChanged();
}

void MainSelection::setSettingsValue(const QVariant& v) {
    const auto raw = textOf(v);
    setSettings(raw ? SettingsPanes::fromRaw(*raw) : std::nullopt);
}

void MainSelection::setSignIn(const std::optional<QString>& reason) {
    if (signIn_ == reason)
        return;
    signIn_ = reason;
    emit signInChanged();
}

}  // namespace velmo
