/*
 * Keeps the state shared by connector links: phase and lost flag, which signal only real changes,
 * the stop source of the current attempt, and token renewal. Ending attempts also advances the
 * generation, while cancelling a wait returns the phase to idle. Renewals are spaced by time and
 * run one at a time.
 */
#include "connectors/common/ConnectorLink.h"

#include <qcoro/qcorosignal.h>

#include "platform/Log.h"

namespace velmo {

ConnectorLink::ConnectorLink(QObject* parent) : QObject(parent), clock_(Clock::system()) {
    qRegisterMetaType<ConnectorPhase>();
}

ConnectorLink::~ConnectorLink() = default;

void ConnectorLink::setPhase(ConnectorPhase phase) {
    if (phase_ == phase)
        return;
    phase_ = std::move(phase);
    emit phaseChanged();
}

void ConnectorLink::setLost(bool lost) {
    if (lost_ == lost)
        return;
    lost_ = lost;
    emit lostChanged();
}

void ConnectorLink::cancelWaiting() {
    waiting_.cancel();
    setPhase(ConnectorPhase::idle());
}

std::stop_token ConnectorLink::beginAttempt() {
    return waiting_.renew();
}

void ConnectorLink::endAttempts() {
    ++generation_;
    waiting_.cancel();
}

// A true answer starts the interval at once, whether or not the renewal then succeeds. For 60
// seconds, a yes at 10000 ms means no until 70000 ms.
bool ConnectorLink::renewalDue(qint64 seconds) {
    const qint64 now = clock_->elapsedMs();
    if (renewedAt_ && now - *renewedAt_ < seconds * 1000)
        return false;
    renewedAt_ = now;
    return true;
}

QCoro::Task<void> ConnectorLink::singleFlight(std::function<QCoro::Task<void>()> flight) {
    if (flying_) {
        co_await qCoro(this, &ConnectorLink::flightLanded);
        co_return;
    }
    flying_ = true;
    try {
        auto running = flight();
        co_await std::move(running);
    } catch (const std::exception& e) {
        Log::info(QStringLiteral("connector renewal failed: ") + QString::fromUtf8(e.what()));
    }
    // Cleared before the signal, so a waiter resumed by it can start a new flight.
    flying_ = false;
    emit flightLanded();
}

}  // namespace velmo
