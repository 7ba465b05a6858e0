/*
 * Turns each wait into a timerfd on CLOCK_BOOTTIME, watched by a socket notifier in the Qt event
 * loop. callAfter() stores the pair under a fresh id; expiry and cancel() both end in release(),
 * so a callback runs at most once. When no timerfd can be had, the wait goes to the system clock
 * under a marked id.
 */
#include "platform/ContinuousClock.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

#include "platform/Log.h"

namespace velmo {

ContinuousClock::ContinuousClock() = default;

ContinuousClock::~ContinuousClock() {
    // keys() returns a copy, which release() needs here because it erases from timers_ during the
    // loop.
    for (auto id : timers_.keys())
        release(id);
}

QDateTime ContinuousClock::now() const { return QDateTime::currentDateTimeUtc(); }

qint64 ContinuousClock::elapsedMs() const {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<qint64>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

Clock::TimerId ContinuousClock::callAfter(qint64 ms, std::function<void()> fn) {
    const TimerId id = nextId_++;
    const int fd = timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    if (fd < 0) {
        // Without a timerfd the wait still ends, only not across a suspend.
        Log::info(QStringLiteral("continuous clock: no timer (") + QString::fromLocal8Bit(strerror(errno)) +
                  QStringLiteral("), using the monotonic clock"));
        // The top bit marks an id that belongs to the system clock; cancel() strips it and passes
        // the rest on.
        return Clock::system()->callAfter(ms, std::move(fn)) | (TimerId(1) << 63);
    }
    itimerspec spec{};
    const qint64 wait = std::max<qint64>(ms, 0);
    // 1500 ms becomes 1 s and 500,000,000 ns; a negative wait counts as 0.
    spec.it_value.tv_sec = wait / 1000;
    spec.it_value.tv_nsec = (wait % 1000) * 1'000'000;
    if (wait == 0)
        spec.it_value.tv_nsec = 1;  // an all-zero value would disarm the timer
    timerfd_settime(fd, 0, &spec, nullptr);
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    timers_.insert(id, Timer{fd, notifier});
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this, id, fn = std::move(fn)]() {
        if (!timers_.contains(id))
            return;
        uint64_t expirations = 0;
        [[maybe_unused]] const auto n = ::read(timers_.value(id).fd, &expirations, sizeof expirations);
        // Released before fn runs, so a callback that cancels its own id finds nothing to do.
        release(id);
        fn();
    });
    return id;
}

void ContinuousClock::cancel(TimerId id) {
    if (id & (TimerId(1) << 63)) {
        Clock::system()->cancel(id & ~(TimerId(1) << 63));
        return;
    }
    release(id);
}

void ContinuousClock::release(TimerId id) {
    const auto it = timers_.find(id);
    if (it == timers_.end())
        return;
    const Timer timer = it.value();
    timers_.erase(it);
    // The notifier stops watching before its descriptor closes, since the number may be reused at
    // once. It is deleted later because release() can run inside its own activated signal, whose
    // lambda still has fn to call.
    timer.notifier->setEnabled(false);
    timer.notifier->deleteLater();
    ::close(timer.fd);
}

ContinuousClock* ContinuousClock::shared() {
    static ContinuousClock clock;
    return &clock;
}

QCoro::Task<void> continuousSleep(double seconds, std::stop_token token) {
    // 2.5 gives 2500 ms; NaN or infinity, which llround cannot convert, gives a wait of 0.
    const qint64 ms = std::isfinite(seconds) ? static_cast<qint64>(std::llround(seconds * 1000)) : 0;
    auto sleeping = ContinuousClock::shared()->sleep(ms, std::move(token));
    co_await std::move(sleeping);
}

}  // namespace velmo
