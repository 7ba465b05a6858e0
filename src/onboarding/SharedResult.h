#pragma once
// The result of a task that any number of waiters can read, at any time, each getting its
// own copy (awaiting a QCoro task hands its result to one waiter only, by moving it). The
// task runs from construction; one that throws gives T{}. Main thread.
#include <coroutine>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmo {

template <typename T>
class SharedResult {
public:
    explicit SharedResult(QCoro::Task<T> task) : state_(std::make_shared<State>()) { run(std::move(task), state_); }

    bool ready() const { return state_->value.has_value(); }
    // A copy of the result once the task has ended.
    QCoro::Task<T> get() const {
        auto state = state_;
        if (!state->value) {
            // Named, not a temporary: GCC 12 mishandles temporaries in co_await operands.
            Waiter waiter{state};
            co_await waiter;
        }
        T copy = *state->value;  // co_return hands its operand on by moving it
        co_return copy;
    }

private:
    struct State {
        std::optional<T> value;
        std::vector<std::coroutine_handle<>> waiting;
    };
    struct Waiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> h) { state->waiting.push_back(h); }
        void await_resume() const noexcept {}
    };
    // Runs on by itself (a QCoro task let go of finishes and frees itself).
    static QCoro::Task<void> run(QCoro::Task<T> task, std::shared_ptr<State> state) {
        try {
            T value = co_await std::move(task);
            state->value = std::move(value);
        } catch (...) {
            state->value = T{};
        }
        const std::vector<std::coroutine_handle<>> waiting = std::move(state->waiting);
        for (std::coroutine_handle<> h : waiting)
            h.resume();
    }

    std::shared_ptr<State> state_;
};

}  // namespace velmo
