#pragma once
// Awaiting a request whose failure the caller handles itself: the outcome is the value or
// the error, never a throw, except that cancellation still unwinds the caller.
#include <qcoro/qcorotask.h>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/Cancellation.h"

namespace velmo {

template <typename T>
struct Attempt {
    std::optional<T> value;
    std::exception_ptr error;  // set exactly when there is no value
    explicit operator bool() const { return value.has_value(); }
    T& operator*() { return *value; }
    const T& operator*() const { return *value; }
    T* operator->() { return &*value; }
    const T* operator->() const { return &*value; }
};

template <>
struct Attempt<void> {
    std::exception_ptr error;
    explicit operator bool() const { return !error; }
};

template <typename T>
QCoro::Task<Attempt<T>> attempt(QCoro::Task<T> request) {
    Attempt<T> outcome;
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(request);
        else
            outcome.value = co_await std::move(request);
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

}  // namespace velmo
