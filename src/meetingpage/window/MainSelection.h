#pragma once
// What the main window shows: the selected meeting (absent: the first row), the side view,
// a question to reveal, the search text, the settings pane and why sign-in is asked.
// Every assignment to `id`, even of the same value, clears `view`; other fields have no
// side effects. Observers hear of a field only when its value changes. In QML an absent
// value is `undefined`, kept apart from "".
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "meetingpage/window/SettingsPane.h"
#include "meetingpage/window/SideView.h"

namespace velmo {

class MainSelection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant id READ idValue WRITE setIdValue NOTIFY idChanged)
    Q_PROPERTY(QVariant view READ viewValue WRITE setViewValue NOTIFY viewChanged)
    Q_PROPERTY(QVariant question READ questionValue WRITE setQuestionValue NOTIFY questionChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QVariant settings READ settingsValue WRITE setSettingsValue NOTIFY settingsChanged)
    Q_PROPERTY(QVariant signIn READ signInValue WRITE setSignInValue NOTIFY signInChanged)
public:
    using QObject::QObject;

    const std::optional<QString>& id() const { return id_; }
    void setId(const std::optional<QString>& id);
    const std::optional<SideView>& view() const { return view_; }
    void setView(const std::optional<SideView>& view);
    const std::optional<QString>& question() const { return question_; }
    void setQuestion(const std::optional<QString>& question);
    const QString& query() const { return query_; }
    void setQuery(const QString& query);
    const std::optional<SettingsPane>& settings() const { return settings_; }
    void setSettings(const std::optional<SettingsPane>& pane);
    // "card", "meeting" or "ask": the reason the sign-in modal shows.
    const std::optional<QString>& signIn() const { return signIn_; }
    void setSignIn(const std::optional<QString>& reason);

    QVariant idValue() const { return text(id_); }
    void setIdValue(const QVariant& v) { setId(textOf(v)); }
    QVariant viewValue() const { return view_ ? QVariant(SideViews::rawValue(*view_)) : QVariant(); }
    void setViewValue(const QVariant& v);
    QVariant questionValue() const { return text(question_); }
    void setQuestionValue(const QVariant& v) { setQuestion(textOf(v)); }
    QVariant settingsValue() const { return settings_ ? QVariant(SettingsPanes::rawValue(*settings_)) : QVariant(); }
    void setSettingsValue(const QVariant& v);
    QVariant signInValue() const { return text(signIn_); }
    void setSignInValue(const QVariant& v) { setSignIn(textOf(v)); }

signals:
    void idChanged();
    void viewChanged();
    void questionChanged();
    void queryChanged();
    void settingsChanged();
    void signInChanged();

private:
    static QVariant text(const std::optional<QString>& t) { return t ? QVariant(*t) : QVariant(); }
    // undefined and null are absent; anything else is its text.
    static std::optional<QString> textOf(const QVariant& v);

    std::optional<QString> id_;
    std::optional<SideView> view_;
    std::optional<QString> question_;
    QString query_;
    std::optional<SettingsPane> settings_;
    std::optional<QString> signIn_;
};

}  // namespace velmo
