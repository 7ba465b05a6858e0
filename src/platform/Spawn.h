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

// `work` is a callable returning QCoro::Task<void>; it is kept alive until the task ends.
// Cancellation ends the task quietly; any other escaping exception is logged.
template <typename F>
void spawnOnMain(F work) {
    auto holder = std::make_shared<F>(std::move(work));
    QTimer::singleShot(0, QCoreApplication::instance(), [holder]() {
        [](std::shared_ptr<F> h) -> QCoro::Task<void> {
            try {
                co_await (*h)();
            } catch (const Cancelled&) {
            } catch (const std::exception& e) {
                logTaskFailure(e.what());
            } catch (...) {
                logTaskFailure("unknown error");
            }
        }(holder);
    });
}

// Runs `work` now (up to its first co_await) and keeps it alive until it ends.
template <typename F>
void spawnNow(F work) {
    auto holder = std::make_shared<F>(std::move(work));
    [](std::shared_ptr<F> h) -> QCoro::Task<void> {
        try {
            co_await (*h)();
        } catch (const Cancelled&) {
        } catch (const std::exception& e) {
            logTaskFailure(e.what());
        } catch (...) {
            logTaskFailure("unknown error");
        }
    }(holder);
}

}  // namespace velmo
