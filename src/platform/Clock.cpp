#include "platform/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <coroutine>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "platform/Cancellation.h"
#include "platform/ContinuousClock.h"

namespace velmo {

namespace {

struct SleepState {
    std::coroutine_handle<> handle;
    bool resumed = false;
    Clock::TimerId timer = 0;
    std::optional<std::stop_callback<std::function<void()>>> onStop;
};

// The sleeps whose coroutines wait to be resumed. A sleep whose timer goes without firing
// (the process ends, a test's clock goes) never resumes, and neither do the coroutines
// awaiting it: they stay here, where the process still knows them, until it ends. Never
// destroyed, so that it outlasts every static that may still hold a sleep.
struct Sleeping {
    std::mutex lock;
    std::unordered_set<std::shared_ptr<SleepState>> states;
};
Sleeping& sleeping() {
    static auto* s = new Sleeping;
    return *s;
}

// Resumes the sleep once, from its timer or its stop, whichever comes first.
void wake(const std::shared_ptr<SleepState>& st) {
    if (st->resumed)
        return;
    st->resumed = true;
    {
        const std::lock_guard held(sleeping().lock);
        sleeping().states.erase(st);
    }
    st->handle.resume();
}

struct SleepAwaiter {
    Clock* clock;
    qint64 ms;
    std::stop_token token;
    bool continuous = false;
    std::shared_ptr<SleepState> state = std::make_shared<SleepState>();

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        state->handle = handle;
        auto st = state;
        Clock* c = clock;
        {
            const std::lock_guard held(sleeping().lock);
            sleeping().states.insert(st);
        }
        st->timer = continuous ? c->callAfterContinuous(ms, [st] { wake(st); }) : c->callAfter(ms, [st] { wake(st); });
        if (token.stop_possible()) {
            // The stop may be requested from inside code we must not re-enter: resume later.
            // The state holds this callback, so the callback holds the state only weakly
            // (the two would otherwise keep each other after the sleep is over).
            std::weak_ptr<SleepState> weak = st;
            st->onStop.emplace(token, std::function<void()>([weak, c]() {
                QTimer::singleShot(0, QCoreApplication::instance(), [weak, c]() {
                    const std::shared_ptr<SleepState> st = weak.lock();
                    if (!st || st->resumed)
                        return;
                    c->cancel(st->timer);
                    wake(st);
                });
            }));
        }
    }
    void await_resume() const noexcept {}
};

}  // namespace

QCoro::Task<void> Clock::sleep(qint64 ms, std::stop_token token) {
    throwIfStopped(token);
    // A named awaiter: g++ 12 may destroy a temporary awaiter twice.
    SleepAwaiter awaiter{this, ms < 0 ? 0 : ms, token};
    co_await awaiter;
    throwIfStopped(token);
}

QCoro::Task<void> Clock::sleepContinuous(qint64 ms, std::stop_token token) {
    throwIfStopped(token);
    SleepAwaiter awaiter{this, ms < 0 ? 0 : ms, token, true};
    co_await awaiter;
    throwIfStopped(token);
}

Clock* Clock::system() {
    static SystemClock clock;
    return &clock;
}

struct SystemClock::Impl {
    QElapsedTimer elapsed;
    TimerId nextId = 1;
    std::unordered_map<TimerId, QPointer<QTimer>> timers;
    // Continuous timers: our id -> the continuous clock's id.
    std::unordered_map<TimerId, TimerId> bootTimers;
};

SystemClock::SystemClock() : d(new Impl) { d->elapsed.start(); }
SystemClock::~SystemClock() { delete d; }

QDateTime SystemClock::now() const { return QDateTime::currentDateTimeUtc(); }
qint64 SystemClock::elapsedMs() const { return d->elapsed.elapsed(); }

Clock::TimerId SystemClock::callAfter(qint64 ms, std::function<void()> fn) {
    TimerId id = d->nextId++;
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, fn = std::move(fn)]() {
        d->timers.erase(id);
        timer->deleteLater();
        fn();
    });
    d->timers[id] = timer;
    timer->start(static_cast<int>(std::min<qint64>(ms, std::numeric_limits<int>::max())));
    return id;
}

Clock::TimerId SystemClock::callAfterContinuous(qint64 ms, std::function<void()> fn) {
    // The process's continuous clock keeps the CLOCK_BOOTTIME timers; ids stay ours.
    const TimerId id = d->nextId++;
    d->bootTimers[id] = ContinuousClock::shared()->callAfter(ms, [this, id, fn = std::move(fn)]() {
        d->bootTimers.erase(id);
        fn();
    });
    return id;
}

void SystemClock::cancel(TimerId id) {
    if (auto boot = d->bootTimers.find(id); boot != d->bootTimers.end()) {
        ContinuousClock::shared()->cancel(boot->second);
        d->bootTimers.erase(boot);
        return;
    }
    auto it = d->timers.find(id);
    if (it == d->timers.end())
        return;
    if (it->second) {
        it->second->stop();
        it->second->deleteLater();
    }
    d->timers.erase(it);
}

VirtualClock::VirtualClock(QDateTime start) : now_(start.toUTC()) {}

Clock::TimerId VirtualClock::callAfter(qint64 ms, std::function<void()> fn) {
    TimerId id = nextId_++;
    timers_.emplace(Key{elapsed_ + std::max<qint64>(0, ms), id}, std::move(fn));
    return id;
}

void VirtualClock::cancel(TimerId id) {
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->first.id == id) {
            timers_.erase(it);
            return;
        }
    }
}

void VirtualClock::advance(qint64 ms) {
    const qint64 target = elapsed_ + std::max<qint64>(0, ms);
    while (!timers_.empty() && timers_.begin()->first.due <= target) {
        auto it = timers_.begin();
        qint64 step = it->first.due - elapsed_;
        elapsed_ = it->first.due;
        now_ = now_.addMSecs(step);
        auto fn = std::move(it->second);
        timers_.erase(it);
        fn();
    }
    now_ = now_.addMSecs(target - elapsed_);
    elapsed_ = target;
}

qint64 VirtualClock::nextTimerIn() const {
    if (timers_.empty())
        return -1;
    return timers_.begin()->first.due - elapsed_;
}

}  // namespace velmo
