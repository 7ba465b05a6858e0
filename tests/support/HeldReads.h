#pragma once
// A slow disk under the meeting files' reads (MeetingStore::ReadWatch), while it lives:
// each read off the main thread is held until the test lets it go; a read the main thread
// makes is never held, only counted: it is the fault these tests look for, and holding it
// would hang the test instead of failing it.
#include <QCoreApplication>
#include <QStringList>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "archive/store/MeetingStore.h"

namespace velmo::test {

class HeldReads {
public:
    HeldReads() = default;
    ~HeldReads() { release(); }
    HeldReads(const HeldReads&) = delete;
    HeldReads& operator=(const HeldReads&) = delete;

    void release() {
        const std::lock_guard<std::mutex> held(state_->lock);
        state_->open = true;
        state_->changed.notify_all();
    }
    // Reads waiting on the disk now; the files the main thread read, by name.
    int holding() const {
        const std::lock_guard<std::mutex> held(state_->lock);
        return state_->holding;
    }
    QStringList onMainThread() const {
        const std::lock_guard<std::mutex> held(state_->lock);
        return state_->onMain;
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        bool open = false;
        int holding = 0;
        QStringList onMain;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    MeetingStore::ReadWatch watch_{[state = state_](const QString& name) {
        std::unique_lock<std::mutex> held(state->lock);
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            state->onMain.append(name);
            return;
        }
        ++state->holding;
        // Let go by the test; after a long while in any case, so that a fault never hangs
        // the test.
        state->changed.wait_for(held, std::chrono::seconds(20), [&] { return state->open; });
        --state->holding;
    }};
};

}  // namespace velmo::test
