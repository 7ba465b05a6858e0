#pragma once
// What every browser-based connector link shares, apart from its typed connection (see
// ConnectionLink): the flow's phase, whether the kept connection was lost (the service
// refused a renewal), the running connection attempt, a generation that changes with every
// new attempt and disconnect (so a late result can tell it is stale), a throttle for
// renewals, and single-flight renewals. All of it lives on the main thread.
#include <QObject>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "connectors/common/ConnectorPhase.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"

namespace velmo {

class ConnectorLink : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool connected READ isConnected NOTIFY savedChanged)
    Q_PROPERTY(velmo::ConnectorPhase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(bool lost READ lost NOTIFY lostChanged)
public:
    explicit ConnectorLink(QObject* parent = nullptr);
    ~ConnectorLink() override;

    virtual bool isConnected() const = 0;

    ConnectorPhase phase() const { return phase_; }
    void setPhase(ConnectorPhase phase);
    bool lost() const { return lost_; }
    void setLost(bool lost);
    // Changes whenever the connection in use is replaced or dropped; a renewal that began
    // under another generation is stale.
    quint64 generation() const { return generation_; }

    // Abandons a running attempt and returns to idle: the views' "취소".
    Q_INVOKABLE void cancelWaiting();
    bool waitingRunning() const { return waiting_.running(); }

    // The clock of the renewal throttle; the system clock unless a test sets another.
    void setClock(Clock* clock) { clock_ = clock; }
    Clock* clock() const { return clock_; }

signals:
    void savedChanged();
    void phaseChanged();
    void lostChanged();
    void flightLanded();

protected:
    // Cancels any running attempt; returns the new attempt's stop token.
    std::stop_token beginAttempt();
    // Cancels any running attempt and moves to a new generation (a disconnect).
    void endAttempts();
    // A new connection replaced the one in use.
    void advanceGeneration() { ++generation_; }
    // True, and the throttle armed for `seconds`, when no renewal began within the last
    // `seconds`; false while the throttle holds.
    bool renewalDue(qint64 seconds);
    // Runs `flight` unless one is running, in which case this call waits for that one to
    // land instead. Never throws.
    QCoro::Task<void> singleFlight(std::function<QCoro::Task<void>()> flight);

private:
    ConnectorPhase phase_;
    bool lost_ = false;
    quint64 generation_ = 0;
    TaskSlot waiting_;
    std::optional<qint64> renewedAt_;
    bool flying_ = false;
    Clock* clock_;
};

}  // namespace velmo
