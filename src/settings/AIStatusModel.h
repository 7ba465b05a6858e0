#pragma once
// The AI verdict for a view: the AI pane's status row and the account page's section.
// It fetches the engine's configuration when the view appears and at every change of the
// engine's state, and redraws when the meeting's trouble, the engine or that fetch changes.
#include <QObject>
#include <QPointer>
#include <qqmlintegration.h>

#include "settings/SettingsContext.h"

#include "settings/EngineConfigFetch.h"

namespace velmo {



class AIStatusModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmo::SettingsContext* context READ context WRITE setContext NOTIFY contextChanged)
    // The problem text; empty when all is well.
    Q_PROPERTY(QString problem READ problemText NOTIFY problemChanged)
    Q_PROPERTY(bool fetched READ fetched NOTIFY problemChanged)
    // The words under the problem (AIStatus::detail).
    Q_PROPERTY(QString detail READ detail NOTIFY problemChanged)
    // The command that stores the user's own key, while the problem names the key.
    Q_PROPERTY(QString keyCommand READ keyCommand NOTIFY problemChanged)
    // Whether "다시 확인" is offered: not while the address is the trouble (AIStatus::recheckHelps).
    Q_PROPERTY(bool recheck READ recheck NOTIFY problemChanged)
    // The proxies Velmo cannot use, and why (AIStatus::proxyText); empty when there are none.
    Q_PROPERTY(QString proxy READ proxy NOTIFY problemChanged)

public:
    explicit AIStatusModel(QObject* parent = nullptr);

    SettingsContext* context() const { return context_; }
    void setContext(SettingsContext* context);
    std::optional<QString> problem() const;
    QString problemText() const { return problem().value_or(QString()); }
    QString keyCommand() const;
    bool recheck() const;
    QString proxy() const;
    QString detail() const;
    bool fetched() const { return fetch_->config().has_value(); }

    // "다시 확인": fetches the configuration again; the verdict follows.
    Q_INVOKABLE void reload();

signals:
    void contextChanged();
    void problemChanged();

private:
    QPointer<SettingsContext> context_;
    EngineConfigFetch* fetch_;
    QList<QMetaObject::Connection> watches_;
};

}  // namespace velmo
