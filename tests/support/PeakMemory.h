#pragma once
// The bytes the process's allocations hold at their highest while a watch lives, sampled
// on a thread of its own so that a busy main thread cannot hide a peak. Measures how much an
// exchange held, not how fast it ran.
//
// Counted from the allocator, not from the pages the kernel lends: on a crowded machine it
// drops pages of the mapped libraries and reads them back, and with transparent huge pages a
// thread's first touch of its stack or heap can take 2 MB at once; either moved the resident
// figure by tens of megabytes without the process holding a byte more.
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace velmo::test {

class PeakMemory {
public:
    PeakMemory() : base_(ownBytes()), peak_(base_) {
        thread_ = std::thread([this] {
            while (!stop_) {
                const long long now = ownBytes();
                if (now > peak_)
                    peak_ = now;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~PeakMemory() {
        stop_ = true;
        thread_.join();
    }
    PeakMemory(const PeakMemory&) = delete;
    PeakMemory& operator=(const PeakMemory&) = delete;

    // How far the process grew above where it stood when the watch began.
    long long growth() const {
        const long long now = ownBytes();
        return (now > peak_ ? now : peak_.load()) - base_;
    }

    static long long ownBytes() {
        const struct mallinfo2 info = mallinfo2();
        return static_cast<long long>(info.uordblks + info.hblkhd);  // in use in the arenas, and mapped blocks
    }

private:
    const long long base_;
    std::atomic<long long> peak_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace velmo::test
