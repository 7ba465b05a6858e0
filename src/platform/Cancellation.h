#pragma once
// Cooperative cancellation for coroutines: a stop token travels with the work; awaiters
// (HTTP, sleeps) abort and throw `Cancelled`; code re-checks the token after every co_await.
#include <QtGlobal>
#include <exception>
#include <stop_token>

namespace velmo {

struct Cancelled : std::exception {
    const char* what() const noexcept override { return "cancelled"; }
};

inline void throwIfStopped(const std::stop_token& token) {
    if (token.stop_requested())
        throw Cancelled();
}

// A field that holds one running task: starting a newer one cancels the older, and the
// generation tells a late result which start it belongs to.
class TaskSlot {
public:
    TaskSlot() = default;
    TaskSlot(const TaskSlot&) = delete;
    TaskSlot& operator=(const TaskSlot&) = delete;
    ~TaskSlot() { source_.request_stop(); }

    // Cancels the current task and returns the token of the next one.
    std::stop_token renew() {
        source_.request_stop();
        source_ = std::stop_source();
        ++generation_;
        running_ = true;
        return source_.get_token();
    }
    void cancel() {
        source_.request_stop();
        running_ = false;
    }
    // The task marks itself done (only if it is still the current one).
    void finish(quint64 generation) {
        if (generation == generation_)
            running_ = false;
    }
    bool running() const { return running_; }
    quint64 generation() const { return generation_; }
    std::stop_token token() const { return source_.get_token(); }

private:
    std::stop_source source_;
    quint64 generation_ = 0;
    bool running_ = false;
};

}  // namespace velmo
