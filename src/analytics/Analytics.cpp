/*
 * Turns usage reporting on at launch and ties the account's reports to it. Settings come from the
 * bundle information and the environment; a usable pair makes one client, puts the filter in front
 * of its queue and sets the sink, after which Analytics::send reaches the client's capture. Events
 * sent before that, with no other sink set, are dropped. The live account hooks change the
 * client's identity and registered properties around the events they send, so the order of their
 * calls decides whom an event is counted for.
 */
#include "analytics/Analytics.h"

#include <QJsonObject>

#include "analytics/AnalyticsFilter.h"
#include "platform/BuildOffers.h"
#include "platform/Endpoints.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"

namespace velmo {

const QString Analytics::lastVersionKey = QStringLiteral("analytics.lastVersion");

namespace {

// Written on the main thread during launch only, read afterwards.
bool started_ = false;
// Lives until the process ends; never destroyed during static teardown, when the clock
// and the network it uses may already be gone.
AnalyticsClient* client_ = nullptr;

QJsonObject toJson(const AnalyticsProperties& properties) {
    QJsonObject o;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        o.insert(it.key(), it.value().toJson());
    return o;
}

}  // namespace

Analytics::Settings Analytics::settingsFrom(const QJsonObject& bundleInfo) {
    const QJsonObject analytics = bundleInfo.value(QStringLiteral("analytics")).toObject();
    // toString() gives "" for anything that is not a string.
    Settings s{analytics.value(QStringLiteral("token")).toString(),
               analytics.value(QStringLiteral("host")).toString()};
    const QString overridden = qEnvironmentVariable("VELMO_ANALYTICS_URL");
    // An empty variable counts as unset, so it cannot blank the host given by the bundle
    // information.
    if (!overridden.isEmpty())
        s.host = overridden;
    return s;
}

bool Analytics::configured(const Settings& settings) {
    if (settings.token.isEmpty() || settings.host.isEmpty())
        return false;
    // Events are sent over https only, or to a stand-in on this computer.
    return BuildOffers::names(QUrl(settings.host, QUrl::StrictMode));
}

void Analytics::start() {
    start(settingsFrom(Endpoints::bundleInfo()), qEnvironmentVariableIsSet("VELMO_TEST_RUN"));
}

// Every early return leaves started_ false and the sink as it was, so a later call can still
// succeed; after one success further calls change nothing, whatever settings they bring. A missing
// token or host and a test run end quietly, and only a host that is given but unusable is logged.
void Analytics::start(const Settings& settings, bool testRun, AnalyticsClient::Options options) {
    if (started_)
        return;
    if (settings.token.isEmpty() || settings.host.isEmpty())
        return;
    if (testRun)
        return;
    const QUrl host(settings.host, QUrl::StrictMode);
    if (!configured(settings)) {
        Log::info(QStringLiteral("bundle info: analytics host %1 %2; analytics are off")
                      .arg(Endpoints::loggedAddress(settings.host), Endpoints::unusableWhy(settings.host)));
        return;
    }

    options.token = settings.token;
    options.host = host;
    options.personProfiles = AnalyticsClient::PersonProfiles::identifiedOnly;
    // Null and empty differ here: a null path means the default file, while an empty one that is
    // not null is kept and makes the client hold its identity in memory only.
    if (options.storagePath.isNull())
        options.storagePath = Paths::dataRoot() + QStringLiteral("/analytics.json");
    client_ = new AnalyticsClient(std::move(options));
    // Runs once the client has merged in its standard and registered properties, so the filter
    // judges those too, and the $identify event as well as captured ones.
    client_->setBeforeSend({[](AnalyticsClient::Outgoing event) -> std::optional<AnalyticsClient::Outgoing> {
        auto kept = AnalyticsFilter::filter(event.name, event.properties);
        if (!kept)
            return std::nullopt;
        event.properties = std::move(*kept);
        return event;
    }});
    started_ = true;
    sink = [](const AnalyticsEvent& event) {
        if (client_)
            client_->capture(event.name(), toJson(event.properties()));
    };
    client_->registerSuperProperties({{"build", "product"}});
}

void Analytics::launched(bool loginItem, bool firstLaunch) {
    launched(loginItem, firstLaunch, UserDefaults::standard(), Endpoints::version());
}

// With "1.4" stored and version "1.5", app_updated goes out from 1.4 to 1.5; with nothing stored,
// or the same version, only app_opened does. The version is stored even while analytics are off,
// so a later launch compares with the last one run, not with the last one reported.
void Analytics::launched(bool loginItem, bool firstLaunch, UserDefaults& defaults, const QString& version) {
    send(AnalyticsEvent::appOpened(firstLaunch, loginItem));
    const std::optional<QString> stored = defaults.stringValue(lastVersionKey);
    if (stored && *stored != version)
        send(AnalyticsEvent::appUpdated(*stored, version));
    defaults.set(lastVersionKey, version);
}

bool Analytics::started() { return started_; }

AnalyticsClient* Analytics::client() { return client_; }

void Analytics::flush() {
    if (client_)
        client_->flush();
}

bool Analytics::drain(int waitMs) { return client_ ? client_->drain(waitMs) : true; }

// The sink goes first because the one set by start forwards to the client deleted next. The
// version stored under lastVersionKey stays.
void Analytics::resetForTesting() {
    sink = nullptr;
    delete client_;
    client_ = nullptr;
    started_ = false;
}

// Empty functions rather than unset ones: calling an unset std::function throws, and these can be
// called without a check.
AccountAnalytics AccountAnalytics::none() {
    return {[](AAccount, std::optional<QString>, ASignInWith) {}, [](AAccount, std::optional<QString>) {},
            [](ASignOut) {}};
}

AccountAnalytics AccountAnalytics::live() {
    AccountAnalytics a;
    // The status is registered before the event so that signed_in already carries it. The identity
    // changes after, so signed_in still goes out under the id in use until then and $identify
    // follows it. The started() checks keep client() from being used while null; the send needs
    // none, as it only looks at the sink.
    a.signedIn = [](AAccount status, std::optional<QString> identifier, ASignInWith provider) {
        if (Analytics::started())
            Analytics::client()->registerSuperProperties({{"account", rawValue(status)}});
        Analytics::send(AnalyticsEvent::signedIn(status, provider));
        if (identifier && Analytics::started())
            Analytics::client()->identify(*identifier);
    };
    a.refreshed = [](AAccount status, std::optional<QString> identifier) {
        if (Analytics::started())
            Analytics::client()->registerSuperProperties({{"account", rawValue(status)}});
        if (identifier && Analytics::started())
            Analytics::client()->identify(*identifier);
    };
    a.signedOut = [](ASignOut reason) {
        // Still sent under the signed-in identity and account.
        Analytics::send(AnalyticsEvent::signedOut(reason));
        if (Analytics::started()) {
            // The reset also wipes the registered properties, so the build set at the start has to
            // be registered again along with the account's "none".
            Analytics::client()->reset();
            Analytics::client()->registerSuperProperties({{"build", "product"}});
            Analytics::client()->registerSuperProperties({{"account", "none"}});
        }
    };
    return a;
}

}  // namespace velmo
