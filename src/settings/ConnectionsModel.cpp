/*
 * Turns the state of the index keeper, the meeting and the engine into the values a connections
 * page binds to, and passes the page's actions on. Signals from those objects just raise
 * changed(); getters then take a fresh facts() snapshot, or read the keeper for the GitHub card,
 * and hand it to ConnectionsRules. The two values kept in preferences follow the settings object
 * instead, through watchDefaults(). The context and its services may be absent, so getters fall
 * back to defaults and index actions return early.
 */
#include "settings/ConnectionsModel.h"

#include "account/KeychainTokenStore.h"
#include "account/SecretWorker.h"
#include "analytics/Analytics.h"
#include "connectors/github/GitHubDevice.h"
#include "engine/index/IndexKeeper.h"
#include "engine/link/EngineProcess.h"
#include "meeting/MeetingModel.h"
#include "platform/BuildOffers.h"
#include "platform/Preferences.h"
#include "platform/Spawn.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsContext.h"

namespace velmo {

namespace {
// A function-local static, returned by reference so that useStore() can assign it. While it is
// null the constructor makes a keychain store; a store set here is shared by the models made after
// it, and earlier ones keep theirs.
std::shared_ptr<TokenStore>& storeForNew() {
    static std::shared_ptr<TokenStore> store;
    return store;
}
std::optional<QString>& clientIdForNew() {
    static std::optional<QString> id;
    return id;
}
}  // namespace

void ConnectionsModel::useStore(std::shared_ptr<TokenStore> store) { storeForNew() = std::move(store); }
void ConnectionsModel::useClientId(std::optional<QString> id) { clientIdForNew() = std::move(id); }

ConnectionsModel::ConnectionsModel(QObject* parent)
    : QObject(parent),
      store_(storeForNew() ? storeForNew()
                           : std::make_shared<KeychainTokenStore>(QStringLiteral("ai.velmo.github"), QStringLiteral("token"))),
      clientId_(clientIdForNew()) {
    // No context exists yet, so a new model follows the standard settings until setContext() or
    // setDefaults() gives it others.
    watchDefaults();
}

ConnectionsModel::~ConnectionsModel() = default;

void ConnectionsModel::setContext(SettingsContext* context) {
    if (context == context_)
        return;
    // The old context's objects may live on and would keep raising changed() for a model that no
    // longer reads them. The call is qualified because this class's own disconnect(), which drops
    // GitHub, hides the inherited one.
    for (const auto& c : std::as_const(watches_))
        QObject::disconnect(c);
    watches_.clear();
    context_ = context;
    if (context) {
        if (IndexKeeper* k = context->keeper()) {
            // The braced list gives auto a single pointer type, so a signal added here needs the
            // same signature as the others.
            for (auto signal : {&IndexKeeper::stepChanged, &IndexKeeper::figuresChanged, &IndexKeeper::problemChanged,
                                &IndexKeeper::problemKindChanged, &IndexKeeper::partialChanged, &IndexKeeper::builtAtChanged, &IndexKeeper::infoChanged,
                                &IndexKeeper::clearedChanged, &IndexKeeper::connectedChanged,
                                &IndexKeeper::switchingToChanged})
                watches_ << connect(k, signal, this, &ConnectionsModel::changed);
        }
        if (MeetingModel* m = context->meeting())
            watches_ << connect(m, &MeetingModel::stateChanged, this, &ConnectionsModel::changed);
        if (EngineProcess* e = context->engine()) {
            watches_ << connect(e, &EngineProcess::stateChanged, this, &ConnectionsModel::changed);
            watches_ << connect(e, &EngineProcess::clientChanged, this, &ConnectionsModel::changed);
        }
    }
    // Must come after context_ is replaced, as defaults() may resolve through it.
    watchDefaults();
    emit contextChanged();
    emit changed();
}

void ConnectionsModel::setDefaults(UserDefaults* defaults) {
    defaults_ = defaults;
    watchDefaults();
}

// Moves the one settings connection to whatever defaults() resolves to now. Both signals go out
// even without a write, because another settings object may hold other values.
void ConnectionsModel::watchDefaults() {
    if (defaultsWatch_)
        QObject::disconnect(defaultsWatch_);
    defaultsWatch_ = connect(&defaults(), &UserDefaults::changed, this, [this](const QString& key) {
        if (key == Preferences::autoSync)
            emit autoSyncChanged();
        if (key == Preferences::devGithubLogin)
            emit disconnectMessageChanged();
    });
    emit autoSyncChanged();
    emit disconnectMessageChanged();
}

// An injected settings object wins over the context's, and the standard one comes last. defaults_
// is a QPointer, so once its object is destroyed the lookup falls through.
UserDefaults& ConnectionsModel::defaults() const {
    if (defaults_)
        return *defaults_;
    return context_ ? context_->defaults() : UserDefaults::standard();
}

ConnectionsRules::Facts ConnectionsModel::facts() const {
    ConnectionsRules::Facts f;
    f.now = now ? now() : QDateTime::currentDateTime();
    f.notionOffered = BuildOffers::current().notion();
    // Without a context there is no source and no ready engine, so canSync() and canRebuild() are
    // false.
    if (!context_)
        return f;
    if (const IndexKeeper* k = context_->keeper()) {
        f.stepLine = k->stepLine();
        f.stepRunning = k->step().has_value();
        f.cleared = k->cleared();
        f.problem = k->problem();
        f.problemKind = k->problemKind();
        f.partial = k->partial();
        f.builtAt = k->builtAt();
        f.info = k->info();
        f.anySource = k->anySource();
    }
    if (const MeetingModel* m = context_->meeting())
        f.running = m->isRunning();
    // A ready engine without a client gives engineReady false, which blocks canSync() but not
    // canRebuild().
    if (const EngineProcess* e = context_->engine())
        f.engineReady = e->isReady() && e->hasClient();
    return f;
}

// An override wins even when it is set but empty, which gives true; only an unset one falls back
// to the default id.
bool ConnectionsModel::noClientId() const { return clientId_.value_or(GitHubDevice::defaultClientID()).isEmpty(); }

bool ConnectionsModel::autoSync() const { return Preferences::flag(defaults(), Preferences::autoSync); }

bool ConnectionsModel::githubConnected() const { return context_ && context_->keeper() && context_->keeper()->connected(); }

QString ConnectionsModel::cardLogin() const {
    return context_ && context_->keeper() ? ConnectionsRules::cardLogin(context_->keeper()->info()).value_or(QString())
                                          : QString();
}

QString ConnectionsModel::cardSecond() const {
    if (!context_ || !context_->keeper())
        return {};
    const IndexKeeper* k = context_->keeper();
    return ConnectionsRules::cardSecond(k->info(), k->switchingTo()).value_or(QString());
}

bool ConnectionsModel::cardPicksRepo() const {
    const IndexKeeper* k = context_ ? context_->keeper() : nullptr;
    return k && ConnectionsRules::cardPicksRepo(k->info(), k->switchingTo());
}

QString ConnectionsModel::cardHoldings() const {
    return context_ && context_->keeper() ? ConnectionsRules::cardHoldings(context_->keeper()->info()).value_or(QString())
                                          : QString();
}

bool ConnectionsModel::cardLost() const {
    return context_ && context_->keeper() && ConnectionsRules::cardLost(context_->keeper()->info());
}

// The keeper is held as a QPointer and tested again inside the coroutine, since it can be
// destroyed before the body runs.
void ConnectionsModel::checkIndex() {
    QPointer<IndexKeeper> keeper = context_ ? context_->keeper() : nullptr;
    if (!keeper)
        return;
    spawnNow([keeper]() -> QCoro::Task<void> {
        if (keeper)
            co_await keeper->check(false);
    });
}

// Compares with the effective value, so choosing the present state writes nothing and sends no
// event. autoSyncChanged() comes from the settings watch, not from here.
void ConnectionsModel::setAutoSync(bool on) {
    if (autoSync() == on)
        return;
    defaults().set(Preferences::autoSync, on);
    Analytics::send(AnalyticsEvent::settingChanged(ASetting::autoSync, on ? ASettingValue::on : ASettingValue::off));
}

void ConnectionsModel::sync() {
    if (context_)
        context_->sync();
}

void ConnectionsModel::rebuild() {
    QPointer<IndexKeeper> keeper = context_ ? context_->keeper() : nullptr;
    if (!keeper)
        return;
    spawnOnMain([keeper]() -> QCoro::Task<void> {
        if (keeper)
            co_await keeper->rebuild(std::nullopt, std::nullopt, true);
    });
}

QString ConnectionsModel::disconnectMessage() const {
    // The road the engine is told: the terminal's gh login when it was chosen.
    return ConnectionsRules::disconnectMessage(defaults().stringValue(Preferences::devGithubLogin) == QStringLiteral("gh"));
}

void ConnectionsModel::disconnect() {
    // The flag first: from now on the engine is told "none" whatever the store holds.
    defaults().set(Preferences::githubDisconnected, true);
    QPointer<ConnectionsModel> self(this);
    QPointer<IndexKeeper> keeper = context_ ? context_->keeper() : nullptr;
    // The keyring's item goes on its worker (a missing item is no error); the engine is
    // told at once, as the flag already says "none".
    spawnNow([self, store = store_]() -> QCoro::Task<void> {
        auto removing = SecretWorker::remove(store);
        const bool removed = co_await std::move(removing);
        if (!removed && self && !self->disconnectFailed_) {
            self->disconnectFailed_ = true;
            emit self->disconnectFailedChanged();
        }
    });
    if (!keeper)
        return;
    spawnOnMain([keeper]() -> QCoro::Task<void> {
        if (keeper)
            co_await keeper->pushCredentials();
    });
}

}  // namespace velmo
