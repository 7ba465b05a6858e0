#pragma once
// The one source of time: wall time, a monotonic count, one-shot timers and sleeps.
// Production code takes a Clock*; tests hand in a VirtualClock and move time by hand.
#include <QDateTime>
#include <functional>
#include <map>
#include <qcoro/qcorotask.h>
#include <stop_token>

namespace velmo {

class Clock {
public:
    using TimerId = quint64;
    virtual ~Clock() = default;

    virtual QDateTime now() const = 0;    // wall time, UTC
    virtual qint64 elapsedMs() const = 0;  // monotonic milliseconds since an arbitrary start
    // Runs `fn` on the main thread after `ms`; cancel() before then drops it.
    virtual TimerId callAfter(qint64 ms, std::function<void()> fn) = 0;
    virtual void cancel(TimerId id) = 0;

    // Like callAfter, but counted on the continuous clock, which keeps counting while the
    // computer sleeps (CLOCK_BOOTTIME): for waits that must include suspended time.
    virtual TimerId callAfterContinuous(qint64 ms, std::function<void()> fn) { return callAfter(ms, std::move(fn)); }

    // Resumes after `ms`; throws Cancelled when the token stops first (or already has).
    QCoro::Task<void> sleep(qint64 ms, std::stop_token token = {});
    // The same on the continuous clock.
    QCoro::Task<void> sleepContinuous(qint64 ms, std::stop_token token = {});

    // The real clock of the process.
    static Clock* system();
};

class SystemClock final : public Clock {
public:
    SystemClock();
    ~SystemClock() override;
    QDateTime now() const override;
    qint64 elapsedMs() const override;
    TimerId callAfter(qint64 ms, std::function<void()> fn) override;
    TimerId callAfterContinuous(qint64 ms, std::function<void()> fn) override;
    void cancel(TimerId id) override;

private:
    struct Impl;
    Impl* d;
};

class VirtualClock final : public Clock {
public:
    explicit VirtualClock(QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC));
    QDateTime now() const override { return now_; }
    qint64 elapsedMs() const override { return elapsed_; }
    TimerId callAfter(qint64 ms, std::function<void()> fn) override;
    void cancel(TimerId id) override;

    // Moves time forward, running every timer that falls due in order, each at its own moment.
    void advance(qint64 ms);
    // Moves the wall clock only (a change of the system time); timers are not affected.
    void setNow(const QDateTime& now) { now_ = now; }
    int pendingTimers() const { return static_cast<int>(timers_.size()); }
    // Milliseconds until the next timer, or -1 when none is pending.
    qint64 nextTimerIn() const;

private:
    struct Key {
        qint64 due;
        TimerId id;
        bool operator<(const Key& o) const { return due != o.due ? due < o.due : id < o.id; }
    };
    QDateTime now_;
    qint64 elapsed_ = 0;
    TimerId nextId_ = 1;
    std::map<Key, std::function<void()>> timers_;
};

}  // namespace velmo
