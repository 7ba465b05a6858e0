#pragma once
// The connections pane's model: its texts and enabled states follow the index keeper, the
// live meeting and the engine; it keeps the automatic-sync switch, asks the engine for its
// index report when the status row appears, starts the confirmed rebuild and disconnects
// GitHub.
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <qqmlintegration.h>

#include "settings/SettingsContext.h"

#include "settings/ConnectionsRules.h"

namespace velmo {


class TokenStore;
class UserDefaults;

class ConnectionsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmo::SettingsContext* context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(QString headline READ headline NOTIFY changed)
    Q_PROPERTY(QString detail READ detailText NOTIFY changed)
    Q_PROPERTY(QString blocker READ blockerText NOTIFY changed)
    Q_PROPERTY(bool canSync READ canSync NOTIFY changed)
    Q_PROPERTY(bool canRebuild READ canRebuild NOTIFY changed)
    Q_PROPERTY(bool canClear READ canClear NOTIFY changed)
    Q_PROPERTY(bool offersReconnect READ offersReconnect NOTIFY changed)
    // GitHub cannot be connected in this build (no client id).
    Q_PROPERTY(bool noClientId READ noClientId NOTIFY changed)
    Q_PROPERTY(bool autoSync READ autoSync NOTIFY autoSyncChanged)
    Q_PROPERTY(bool disconnectFailed READ disconnectFailed NOTIFY disconnectFailedChanged)
    // What the GitHub disconnect does, for its confirmation.
    Q_PROPERTY(QString disconnectMessage READ disconnectMessage NOTIFY disconnectMessageChanged)
    // The GitHub card.
    Q_PROPERTY(bool githubConnected READ githubConnected NOTIFY changed)
    Q_PROPERTY(QString cardLogin READ cardLogin NOTIFY changed)
    Q_PROPERTY(QString cardSecond READ cardSecond NOTIFY changed)
    Q_PROPERTY(bool cardPicksRepo READ cardPicksRepo NOTIFY changed)
    Q_PROPERTY(QString cardHoldings READ cardHoldings NOTIFY changed)
    Q_PROPERTY(bool cardLost READ cardLost NOTIFY changed)

public:
    explicit ConnectionsModel(QObject* parent = nullptr);
    ~ConnectionsModel() override;

    SettingsContext* context() const { return context_; }
    void setContext(SettingsContext* context);

    ConnectionsRules::Facts facts() const;
    QString headline() const { return ConnectionsRules::headline(facts()); }
    QString detailText() const { return ConnectionsRules::detail(facts()).value_or(QString()); }
    QString blockerText() const { return ConnectionsRules::blocker(facts()).value_or(QString()); }
    bool canSync() const { return ConnectionsRules::canSync(facts()); }
    bool canRebuild() const { return ConnectionsRules::canRebuild(facts()); }
    bool canClear() const { return ConnectionsRules::canClear(facts()); }
    // Without a registered GitHub app the connect page offers the terminal's gh login, so
    // a reconnect always has a road.
    bool offersReconnect() const { return ConnectionsRules::offersReconnect(facts(), false); }
    bool noClientId() const;
    bool autoSync() const;
    bool disconnectFailed() const { return disconnectFailed_; }
    QString disconnectMessage() const;
    bool githubConnected() const;
    QString cardLogin() const;
    QString cardSecond() const;
    bool cardPicksRepo() const;
    QString cardHoldings() const;
    bool cardLost() const;

    // The status row came on screen: the engine's index report, without a sync.
    Q_INVOKABLE void checkIndex();
    // The automatic-sync menu: stores and reports only a change.
    Q_INVOKABLE void setAutoSync(bool on);
    // "지금 동기화".
    Q_INVOKABLE void sync();
    // The confirmed "다시 만들기": the whole index from scratch.
    Q_INVOKABLE void rebuild();
    // The confirmed "연결 해제": GitHub stops for the engine whatever the secret store does.
    Q_INVOKABLE void disconnect();

    // ---- replaceable services (C++) --------------------------------------------------
    // The GitHub token's secret item; "ai.velmo.github" / "token" by default.
    void setStore(std::shared_ptr<TokenStore> store) { store_ = std::move(store); }
    // The settings written and read; the context's by default.
    void setDefaults(UserDefaults* defaults);
    // GitHub's OAuth client id; the bundle's by default.
    void setClientId(std::optional<QString> id) { clientId_ = std::move(id); emit changed(); }
    // What every model made from now on starts with, for previews of pages made by QML;
    // none puts the defaults back.
    static void useStore(std::shared_ptr<TokenStore> store);
    static void useClientId(std::optional<QString> id);
    // The present moment for the last sync's time.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

signals:
    void contextChanged();
    void changed();
    void autoSyncChanged();
    void disconnectFailedChanged();
    void disconnectMessageChanged();

private:
    UserDefaults& defaults() const;
    void watchDefaults();

    QPointer<SettingsContext> context_;
    QList<QMetaObject::Connection> watches_;
    std::shared_ptr<TokenStore> store_;
    QPointer<UserDefaults> defaults_;
    QMetaObject::Connection defaultsWatch_;
    std::optional<QString> clientId_;
    bool disconnectFailed_ = false;
};

}  // namespace velmo
