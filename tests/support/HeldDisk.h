#pragma once
// A slow disk under one folder, in place of the system's syncs (DiskSync): open (every
// sync done at once), holding each sync until the test lets it go, or failing each with an
// error. A sync the main thread makes is never held, only counted: it is the fault these
// tests look for, and holding it would hang the test instead of failing it. Syncs outside
// the folder go through.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/DiskSync.h"
#include "platform/Json.h"
#include "support/TaskTestUtil.h"

namespace velmo::test {

class HeldDisk {
public:
    explicit HeldDisk(const QString& folder) : state_(std::make_shared<State>()) {
        QDir().mkpath(folder);
        state_->under = QDir(folder).canonicalPath() + "/";
        replacement_.emplace([state = state_](int fd, bool folder) {
            const QString path = QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget() +
                                 (folder ? QStringLiteral("/") : QString());
            if (!path.startsWith(state->under))
                return 0;
            std::unique_lock<std::mutex> held(state->lock);
            if (!folder) {
                // The file a temporary one is written for: ".a.json.velmo-save-Xy12Zq34Ab56" is "a.json"'s.
                const QString name = QFileInfo(path).fileName();
                state->files << json::temporaryOf(name).value_or(name);
            }
            if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
                ++state->onMainThread;
                return state->failWith;
            }
            if (state->failWith)
                return state->failWith;
            ++state->holding;
            ++state->held;
            // Let go by the test; after a long while in any case, so that a fault never
            // hangs the test.
            state->changed.wait_for(held, std::chrono::seconds(20), [&] { return state->open; });
            --state->holding;
            return 0;
        });
    }
    ~HeldDisk() {
        release();
        replacement_.reset();
    }
    HeldDisk(const HeldDisk&) = delete;
    HeldDisk& operator=(const HeldDisk&) = delete;

    void hold() { set([](State& s) { s.open = false; }); }
    void release() { set([](State& s) { s.open = true; }); }
    void fail(int error) { set([error](State& s) { s.failWith = error; s.open = true; }); }
    // Syncs waiting on the disk now, and held in all; syncs the main thread made.
    int holding() const { return get([](const State& s) { return s.holding; }); }
    int held() const { return get([](const State& s) { return s.held; }); }
    int onMainThread() const { return get([](const State& s) { return s.onMainThread; }); }
    // The files whose data was synced, in order, by name.
    QStringList files() const {
        const std::lock_guard<std::mutex> held(state_->lock);
        return state_->files;
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        QString under;
        bool open = true;
        int failWith = 0;
        int holding = 0;
        int held = 0;
        int onMainThread = 0;
        QStringList files;
    };
    template <typename F>
    void set(F change) {
        const std::lock_guard<std::mutex> held(state_->lock);
        change(*state_);
        state_->changed.notify_all();
    }
    template <typename F>
    int get(F read) const {
        const std::lock_guard<std::mutex> held(state_->lock);
        return read(*state_);
    }
    std::shared_ptr<State> state_;
    std::optional<DiskSync::Replacement> replacement_;
};

// The main thread's timer ticks counted while the disk holds a sync, up to `wanted`: what
// an animation or the island's frames would get done meanwhile. 0 when no sync is held
// (one made on the main thread is over before the main thread can look).
inline int ticksWhileHeld(const HeldDisk& disk, int wanted) {
    if (!waitUntil([&] { return disk.holding() > 0; }))
        return 0;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (disk.holding() > 0)
            ++ticks;
    });
    timer.start(1);
    waitUntil([&] { return ticks >= wanted || disk.holding() == 0; }, 30'000);
    return ticks;
}

}  // namespace velmo::test
