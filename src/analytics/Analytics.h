#pragma once
// The one door for usage events. Every sender builds an AnalyticsEvent and hands it to
// Analytics::send, which passes it to the sink when analytics are on and drops it
// otherwise. Analytics come on once, at launch, when the bundle information holds an
// analytics token and host and the process is not a test run (VELMO_TEST_RUN).
#include <QJsonObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "analytics/AnalyticsClient.h"
#include "analytics/AnalyticsEvent.h"

namespace velmo {

class UserDefaults;

class Analytics {
public:
    using Sink = std::function<void(const AnalyticsEvent&)>;

    // Empty while analytics are off; tests may set their own to watch what is sent.
    static inline Sink sink;
    static void send(const AnalyticsEvent& event) {
        if (sink)
            sink(event);
    }

    // Where the analytics service is: the "analytics" object of the bundle information
    // ({"token", "host"}); a missing or non-string value counts as "". VELMO_ANALYTICS_URL
    // replaces the host.
    struct Settings {
        QString token;
        QString host;
    };
    static Settings settingsFrom(const QJsonObject& bundleInfo);
    // Whether these settings name a service events can go to: a token and an http(s) host.
    static bool configured(const Settings& settings);

    // Launch: turns analytics on from the bundle information unless this is a test run.
    static void start();
    // The same with the settings and the test-run check given (tests exercise the client
    // through this). `options` supplies clock, batching and storage; token and host are
    // taken from `settings`.
    static void start(const Settings& settings, bool testRun, AnalyticsClient::Options options = {});

    // Right after the onboarding progress is read: "app_opened", then "app_updated" when the
    // version differs from the one stored at the previous launch, which is then replaced.
    static void launched(bool loginItem, bool firstLaunch);
    static void launched(bool loginItem, bool firstLaunch, UserDefaults& defaults, const QString& version);

    static bool started();
    static AnalyticsClient* client();
    // Posts what is queued (before quitting).
    static void flush();
    // Posts what is queued and waits up to `waitMs` for it to go out; true when nothing is
    // left (also when analytics are off).
    static bool drain(int waitMs);

    // Back to the state of a fresh process. Tests only: analytics never go off in the app.
    static void resetForTesting();

    static const QString lastVersionKey;
};

// The account object's three reports, sent on to analytics (live) or nowhere (none).
struct AccountAnalytics {
    std::function<void(AAccount status, std::optional<QString> identifier, ASignInWith provider)> signedIn;
    std::function<void(AAccount status, std::optional<QString> identifier)> refreshed;
    std::function<void(ASignOut reason)> signedOut;

    static AccountAnalytics none();
    static AccountAnalytics live();
};

}  // namespace velmo
