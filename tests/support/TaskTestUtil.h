#pragma once
// Running coroutines to completion inside a test.
#include <QCoreApplication>
#include <QElapsedTimer>
#include "support/Patience.h"
#include <QTest>
#include <exception>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>


namespace velmo::test {

// Runs the task on the event loop until it finishes and returns its value (rethrowing
// its exception). Unlike QCoro::waitFor this also copes with a task that ends before
// its first suspension.
template <typename T>
T runTask(QCoro::Task<T>&& task) {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
    auto wrapper = [](QCoro::Task<T> t, bool& d, std::optional<T>& v, std::exception_ptr& e) -> QCoro::Task<void> {
        try {
            v.emplace(co_await std::move(t));
        } catch (...) {
            e = std::current_exception();
        }
        d = true;
    };
    auto running = wrapper(std::move(task), done, value, error);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void runTask(QCoro::Task<void>&& task) {
    bool done = false;
    std::exception_ptr error;
    auto wrapper = [](QCoro::Task<void> t, bool& d, std::exception_ptr& e) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
            e = std::current_exception();
        }
        d = true;
    };
    auto running = wrapper(std::move(task), done, error);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    if (error)
        std::rethrow_exception(error);
}

// Processes events until `condition` holds or `timeoutMs` passes; returns the condition.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = kPatienceMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qSleep(1);
    }
    return true;
}

// Lets queued events (posted resumes, zero-delay timers) run.
inline void drainEvents(int rounds = 5) {
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace velmo::test
