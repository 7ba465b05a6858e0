#pragma once
// A clock whose waits keep counting while the computer sleeps: its count and timers run on
// CLOCK_BOOTTIME (a timerfd watched on the main thread), so a five-minute limit set before a
// suspend has passed when the lid opens five minutes later. Time limits of sign-in flows and
// polls that must not stretch across a sleep use it; everything else uses Clock::system().
#include <QHash>

#include "platform/Clock.h"

class QSocketNotifier;

namespace velmo {

class ContinuousClock final : public Clock {
public:
    ContinuousClock();
    ~ContinuousClock() override;
    ContinuousClock(const ContinuousClock&) = delete;
    ContinuousClock& operator=(const ContinuousClock&) = delete;

    QDateTime now() const override;
    qint64 elapsedMs() const override;  // milliseconds of CLOCK_BOOTTIME
    TimerId callAfter(qint64 ms, std::function<void()> fn) override;
    void cancel(TimerId id) override;

    // The process's one continuous clock.
    static ContinuousClock* shared();

private:
    struct Timer {
        int fd = -1;
        QSocketNotifier* notifier = nullptr;
    };
    void release(TimerId id);

    TimerId nextId_ = 1;
    QHash<TimerId, Timer> timers_;
};

// Waits `seconds` on the continuous clock; throws Cancelled when the token stops first.
QCoro::Task<void> continuousSleep(double seconds, std::stop_token token = {});

}  // namespace velmo
