#pragma once
// The process's resident memory at its highest while a watch lives, sampled on a thread of
// its own so that a busy main thread cannot hide a peak. Measures how much an exchange
// held, not how fast it ran.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

namespace velmo::test {

class PeakMemory {
public:
    PeakMemory() : base_(residentBytes()), peak_(base_) {
        thread_ = std::thread([this] {
            while (!stop_) {
                const long long now = residentBytes();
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
        const long long now = residentBytes();
        return (now > peak_ ? now : peak_.load()) - base_;
    }

    static long long residentBytes() {
        std::ifstream statm("/proc/self/statm");
        long long size = 0;
        long long resident = 0;
        statm >> size >> resident;
        return resident * sysconf(_SC_PAGESIZE);
    }

private:
    const long long base_;
    std::atomic<long long> peak_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace velmo::test
