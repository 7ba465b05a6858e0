#include "platform/ExitDeadline.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "platform/FolderLock.h"
#include "platform/Log.h"
#include "platform/Paths.h"

namespace velmo {

namespace {

struct State {
    std::mutex lock;
    std::condition_variable changed;
    std::chrono::steady_clock::time_point at;
    bool armed = false;
    bool watching = false;
    QString why;
    int status = 0;
    ExitDeadline::End replaced;
};

// Never destroyed: the watch outlives every static of the process.
State& state() {
    static State* s = new State;
    return *s;
}

void watch() {
    State& s = state();
    std::unique_lock<std::mutex> held(s.lock);
    for (;;) {
        s.changed.wait(held, [&] { return s.armed; });
        if (s.changed.wait_until(held, s.at, [&] { return !s.armed; }))
            continue;
        if (std::chrono::steady_clock::now() < s.at)
            continue;
        // Held until the process ends: a disarm coming now waits for the end.
        const QByteArray line = s.why.toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        Log::info(s.why);
        Log::flush();
        if (!s.replaced) {
            // What holds the process may be a disk that never answers, which keeps it (and
            // its folders' locks) past this end: a launch meanwhile reads why.
            FolderLock::noteEnding(QDateTime::currentDateTimeUtc(), Paths::runtimeDir());
            ::_exit(s.status);
        }
        s.replaced(s.status);
        s.armed = false;
    }
}

}  // namespace

void ExitDeadline::arm(qint64 withinMs, const QString& why, int status) {
    State& s = state();
    const std::lock_guard<std::mutex> held(s.lock);
    s.at = std::chrono::steady_clock::now() + std::chrono::milliseconds(withinMs);
    s.armed = true;
    s.why = why;
    s.status = status;
    if (!s.watching) {
        s.watching = true;
        std::thread(watch).detach();
    }
    s.changed.notify_all();
}

void ExitDeadline::disarm() {
    State& s = state();
    const std::lock_guard<std::mutex> held(s.lock);
    s.armed = false;
    s.changed.notify_all();
}

ExitDeadline::Replacement::Replacement(End end) {
    const std::lock_guard<std::mutex> held(state().lock);
    state().replaced = std::move(end);
}

ExitDeadline::Replacement::~Replacement() {
    const std::lock_guard<std::mutex> held(state().lock);
    state().replaced = nullptr;
    state().armed = false;
}

}  // namespace velmo
