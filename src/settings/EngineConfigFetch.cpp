/*
 * Keeps the last fetched engine configuration in step with the engine. Each reload takes a new
 * generation and stop token from the task slot and starts a coroutine, which stores its answer
 * only while that generation is still the current one. A failed fetch and an engine without a
 * client both end as an empty configuration.
 */
#include "settings/EngineConfigFetch.h"

#include "engine/link/EngineProcess.h"
#include "platform/Spawn.h"

namespace velmo {

EngineConfigFetch::EngineConfigFetch(QObject* parent) : QObject(parent) {}

void EngineConfigFetch::watch(EngineProcess* engine) {
    if (watch_)
        disconnect(watch_);
    engine_ = engine;
    if (engine)
        watch_ = connect(engine, &EngineProcess::stateChanged, this, [this] { reload(); });
    reload();
}

void EngineConfigFetch::reload(std::function<void()> done) {
    const std::stop_token token = fetch_.renew();
    spawnNow([self = QPointer<EngineConfigFetch>(this), generation = fetch_.generation(), token,
              done = std::move(done)]() { return run(self, generation, token, done); });
}

QCoro::Task<void> EngineConfigFetch::run(QPointer<EngineConfigFetch> self, quint64 generation, std::stop_token token,
                                         std::function<void()> done) {
    std::optional<EngineConfig> fetched;
    const std::optional<EngineClient> client =
        self && self->engine_ ? self->engine_->client() : std::optional<EngineClient>();
    if (client) {
        try {
            fetched = co_await client->config(token);
        } catch (...) {
            fetched.reset();  // cancelled, refused, timed out or unreadable: nothing shown
        }
    }
    // During the await the object may have gone or a newer reload may have begun; leaving here
    // keeps an old answer from replacing a newer one, and `done` is then not called.
    if (!self || token.stop_requested() || generation != self->fetch_.generation())
        co_return;
    self->fetch_.finish(generation);
    self->set(std::move(fetched));
    if (done)
        done();
}

void EngineConfigFetch::set(std::optional<EngineConfig> config) {
    // Going from none to none is silent, but a configuration that arrives is announced even when
    // it equals the previous one.
    const bool same = !config && !config_;
    config_ = std::move(config);
    if (!same)
        emit changed();
}

}  // namespace velmo
