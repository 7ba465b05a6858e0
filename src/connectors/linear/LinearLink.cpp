#include "connectors/linear/LinearLink.h"

#include <QPointer>
#include <algorithm>

#include "account/SecretWorker.h"
#include "connectors/linear/LinearStore.h"
#include "platform/Log.h"
#include "platform/SecureRandom.h"
#include "platform/Spawn.h"

namespace velmo {

LinearLink::LinearLink(bool loadNow, QObject* parent) : ConnectionLink(QStringLiteral("linear"), false, parent) {
    keepIn<LinearStore>();
    renewal = [this](bool force) { return refreshNow(force); };
    if (loadNow)
        setSaved(load());
}

QString LinearLink::message(LinearConnectError error) {
    switch (error) {
    case LinearConnectError::denied: return QStringLiteral("연결하지 않았어요");
    case LinearConnectError::expired: return QStringLiteral("시간이 지났어요");
    case LinearConnectError::refused: return QStringLiteral("Linear 연결이 끊겼어요");
    case LinearConnectError::failed:
    case LinearConnectError::network: break;
    }
    return QStringLiteral("연결하지 못했어요");
}

bool LinearLink::keepTracked(const LinearConnection& connection) {
    if (keep(connection)) {
        unsaved_.reset();
        return true;
    }
    unsaved_ = connection;
    Log::info(QStringLiteral("linear: the keychain did not take the connection, kept in memory"));
    return false;
}

void LinearLink::keepRefused(const LinearConnection& connection) {
    // The keyring's refusal comes after the connection was taken into use: it speaks only
    // while that connection is still the one in use.
    if (saved() != connection)
        return;
    unsaved_ = connection;
    Log::info(QStringLiteral("linear: the keychain did not take the connection, kept in memory"));
}

void LinearLink::revokeDropped(const LinearConnection& connection) {
    if (saved())
        return;
    spawnNow([api = api, connection]() { return api.revoke(connection); });
}

void LinearLink::connect() {
    const std::stop_token token = beginAttempt();
    if (api.clientID.isEmpty()) {
        cancelWaiting();
        setPhase(ConnectorPhase::failed(QStringLiteral("Linear 연결은 아직 준비 중이에요")));
        return;
    }
    // Without a usable relay the browser would be sent to Linear with no address to come
    // back to: fail before opening anything.
    if (!OAuth::relayServer(QStringLiteral("linear"))) {
        cancelWaiting();
        setPhase(ConnectorPhase::failed(message(LinearConnectError::failed)));
        Log::info(QStringLiteral("linear connect failed: ") + caseName(LinearConnectError::failed));
        return;
    }
    const QString state = SecureRandom::token(48);
    const QString verifier = SecureRandom::token(48);
    open(api.authorizeURL(state, OAuth::challenge(verifier)));
    setPhase(ConnectorPhase::waiting());
    spawnNow([self = QPointer<LinearLink>(this), state, verifier, token]() -> QCoro::Task<void> {
        std::optional<LinearConnectError> failure;
        HttpFailure named;
        std::optional<LinearConnection> connection;
        try {
            auto waiting = self->api.waitForCode(state, token);
            const QString code = co_await std::move(waiting);
            if (!self)
                co_return;
            auto exchanging = self->api.exchange(code, verifier, token);
            connection = co_await std::move(exchanging);
        } catch (const Cancelled&) {
            co_return;
        } catch (const LinearConnectFailure& f) {
            failure = f.error;
            named = f.named;
        } catch (const std::exception&) {
            failure = LinearConnectError::failed;
        }
        if (!self)
            co_return;
        if (failure) {
            if (token.stop_requested())
                co_return;
            self->setPhase(ConnectorPhase::failed(failureWords(named, QStringLiteral("Linear"), message(*failure))));
            Log::info(QStringLiteral("linear connect failed: ") + caseName(*failure) +
                      (named.kind == HttpFailure::Kind::none ? QString() : QStringLiteral(": ") + named.logText()));
            co_return;
        }
        // Cancelled (a newer attempt, a disconnect) before the tokens were taken: they are
        // not used, and revoked unless another connection is in use.
        if (token.stop_requested()) {
            self->revokeDropped(*connection);
            co_return;
        }
        self->advanceGeneration();
        const quint64 generation = self->generation();
        self->keepTracked(*connection);
        self->setSaved(*connection);
        self->setLost(false);
        try {
            auto asking = self->api.organization(connection->token, token);
            const auto [id, name] = co_await std::move(asking);
            if (self && self->generation() == generation) {
                connection->workspaceID = id;
                connection->workspace = name;
                self->keepTracked(*connection);
                self->setSaved(*connection);
            }
        } catch (...) {
        }
        // A disconnect or a newer connection while the organization was asked ends it here.
        if (!self || self->generation() != generation)
            co_return;
        self->setPhase(ConnectorPhase::idle());
        Log::info(QStringLiteral("linear connected"));
        self->onConnected();
        auto pushing = self->push(*connection);
        co_await std::move(pushing);
    });
}

QCoro::Task<void> LinearLink::disconnect() {
    endAttempts();
    const auto before = saved();
    forget();
    setSaved(std::nullopt);
    unsaved_.reset();
    setLost(false);
    setPhase(ConnectorPhase::idle());
    Log::info(QStringLiteral("linear disconnected"));
    QPointer<LinearLink> self(this);
    auto pushing = push(std::nullopt);
    co_await std::move(pushing);
    if (before && self) {
        auto revoking = api.revoke(*before);
        co_await std::move(revoking);
    }
}

QCoro::Task<void> LinearLink::setMuted(QStringList teams) {
    std::optional<LinearConnection> taken;
    if (unsaved_) {
        // The store holds an older copy than the one in memory; change only the teams.
        taken = saved();
    } else {
        QPointer<LinearLink> self(this);
        auto loading = loadStored();
        taken = co_await std::move(loading);
        if (!self)
            co_return;
        if (!taken || (saved() && taken->workspaceID != saved()->workspaceID))
            taken = saved();
    }
    if (!taken)
        co_return;
    std::sort(teams.begin(), teams.end());
    taken->muted = teams;
    keepTracked(*taken);
    setSaved(*taken);
    auto pushing = push(*taken);
    co_await std::move(pushing);
}

QCoro::Task<void> LinearLink::renew() {
    if (!saved() || lost() || !renewalDue(renewalSpacingSeconds))
        co_return;
    auto renewing = fresh(true);
    co_await std::move(renewing);
}

QCoro::Task<void> LinearLink::refreshNow(bool force) {
    if (unsaved_) {
        if (keepTracked(*unsaved_)) {
            marker.set(false);
            co_return;
        }
        // The store still refuses: renew the connection in memory all the same, or Linear
        // would stop once its token runs out.
    }
    if (!saved() || lost())
        co_return;
    const quint64 generation = this->generation();
    QPointer<LinearLink> self(this);
    auto locked = lock.run([self, force, generation]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto renewing = self->renewUnderLock(force, generation);
        co_await std::move(renewing);
    });
    co_await std::move(locked);
}

QCoro::Task<void> LinearLink::renewUnderLock(bool force, quint64 generationAtStart) {
    std::optional<LinearConnection> current = saved();
    if (!current || generation() != generationAtStart)
        co_return;
    // Another process may have renewed already: its copy is the same workspace with another
    // refresh token and a later expiry.
    QPointer<LinearLink> alive(this);
    auto loading = loadStored();
    const std::optional<LinearConnection> stored = co_await std::move(loading);
    if (!alive || generation() != generationAtStart)
        co_return;
    if (stored && stored->workspaceID == current->workspaceID && stored->refreshToken != current->refreshToken &&
        stored->expiresAt > current->expiresAt) {
        setSaved(*stored);
        current = stored;
        if (stored->expiresAt - nowSeconds() >= renewBeforeSeconds && !marker.isSet()) {
            auto pushing = push(*stored);
            co_await std::move(pushing);
            co_return;
        }
    }
    if (!force && current->expiresAt - nowSeconds() >= renewBeforeSeconds && !marker.isSet())
        co_return;
    marker.set(true);
    QPointer<LinearLink> self(this);
    std::optional<LinearConnection> renewed;
    std::optional<LinearConnectError> failure;
    HttpFailure named;
    try {
        auto refreshing = api.refresh(*current);
        renewed = co_await std::move(refreshing);
    } catch (const LinearConnectFailure& f) {
        failure = f.error;
        named = f.named;
    } catch (...) {
        failure = LinearConnectError::failed;
    }
    if (!self)
        co_return;
    const bool stale = generation() != generationAtStart || !saved() || saved()->refreshToken != current->refreshToken;
    if (failure == LinearConnectError::refused) {
        marker.set(false);
        if (stale) {
            // Refused for a connection no longer in use: the one in use is not lost.
            Log::info(QStringLiteral("linear: a refresh finished after the connection changed, dropped"));
            co_return;
        }
        setLost(true);
        Log::info(QStringLiteral("linear refresh refused"));
        co_return;
    }
    if (failure) {
        Log::info(QStringLiteral("linear refresh failed: ") + caseName(*failure) +
                  (named.kind == HttpFailure::Kind::none ? QString() : QStringLiteral(": ") + named.logText()));
        co_return;
    }
    if (stale) {
        Log::info(QStringLiteral("linear: a refresh finished after the connection changed, dropped"));
        revokeDropped(*renewed);
        co_return;
    }
    LinearConnection next = *saved();
    next.token = renewed->token;
    next.refreshToken = renewed->refreshToken;
    next.expiresAt = renewed->expiresAt;
    const bool kept = keepTracked(next);
    // Another process reads the keyring once it holds the lock: the renewed copy is there
    // before the lock is let go. The worker takes calls in order, so an empty call queued
    // behind the save ends after it.
    auto saving = SecretWorker::run<bool>([] { return true; });
    co_await std::move(saving);
    if (!self)
        co_return;
    if (kept)
        marker.set(false);
    setSaved(next);
    Log::info(QStringLiteral("linear token renewed"));
    auto pushing = push(next);
    co_await std::move(pushing);
}

}  // namespace velmo
