#pragma once
// The settings' context over the connector views' fixture: the real index keeper and
// engine process in front of the scripted engine, the keeper's GitHub login read from a
// store of our own, the refresh action wired as the shell wires it, and every usage
// event sent meanwhile.
#include <QTemporaryDir>
#include <memory>

#include "account/MemoryTokenStore.h"
#include "analytics/Analytics.h"
#include "platform/Preferences.h"
#include "platform/Spawn.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsContext.h"
#include "support/ConnectorViewsFixture.h"

namespace velmo::test {

class SettingsFixture : public ConnectorViewsFixture {
public:
    SettingsFixture() {
        defaults = std::make_unique<UserDefaults>(folder() + QStringLiteral("/settings-defaults.json"));
        store = std::make_shared<MemoryTokenStore>();
        keeper()->credentials = [this] {
            if (Preferences::flag(*defaults, Preferences::githubDisconnected))
                return IndexKeeper::GitHubLogin{QStringLiteral("none"), std::nullopt};
            const auto token = store->read();
            return token ? IndexKeeper::GitHubLogin{QStringLiteral("token"), token}
                         : IndexKeeper::GitHubLogin{QStringLiteral("none"), std::nullopt};
        };
        SettingsActions actions;
        QPointer<IndexKeeper> k(keeper());
        actions.sync = [k] {
            spawnOnMain([k]() -> QCoro::Task<void> {
                if (k)
                    co_await k->refresh();
            });
        };
        actions.restartEngine = [this] { ++restarts; };
        context = std::make_unique<SettingsContext>(nullptr, nullptr, nullptr, keeper(), keeper()->engine(), actions);
        context->setDefaults(defaults.get());
        Analytics::sink = [this](const AnalyticsEvent& e) { events.append(e); };
    }
    ~SettingsFixture() { Analytics::sink = nullptr; }

    // The requests the engine got at `path` so far.
    std::vector<FakeHttpServer::Request> requests(const std::string& method, const std::string& path) {
        return engine().requests(method, path);
    }

    std::unique_ptr<UserDefaults> defaults;
    std::shared_ptr<MemoryTokenStore> store;
    std::unique_ptr<SettingsContext> context;
    QList<AnalyticsEvent> events;
    int restarts = 0;
};

}  // namespace velmo::test
