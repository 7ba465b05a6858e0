#pragma once
// Starting a task "after the current code": a QCoro coroutine runs at once up to its first
// co_await, so work that must start later is posted to the main loop first.
#include <QCoreApplication>
#include <QTimer>
#include <memory>
#include <qcoro/qcorotask.h>

#include "platform/Cancellation.h"

namespace velmo {

void logTaskFailure(const char* what);

namespace detail {

// Runs the held work to its end. Cancellation ends it quietly; any other escaping
// exception is logged.
template <typename F>
QCoro::Task<void> runHeld(std::shared_ptr<F> work) {
    try {
        auto task = (*work)();
        co_await std::move(task);
    } catch (const Cancelled&) {
    } catch (const std::exception& e) {
        logTaskFailure(e.what());
    } catch (...) {
        logTaskFailure("unknown error");
    }
}

}  // namespace detail

// `work` is a callable returning QCoro::Task<void>; it is kept alive until the task ends.
// Cancellation ends the task quietly; any other escaping exception is logged.
template <typename F>
void spawnOnMain(F work) {
    auto holder = std::make_shared<F>(std::move(work));
    QTimer::singleShot(0, QCoreApplication::instance(), [holder]() { detail::runHeld(holder); });
}

// Runs `work` now (up to its first co_await) and keeps it alive until it ends.
template <typename F>
void spawnNow(F work) {
    detail::runHeld(std::make_shared<F>(std::move(work)));
}

}  // namespace velmo
