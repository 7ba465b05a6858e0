#pragma once
// The process's own memory at its highest while a watch lives, sampled on a thread of
// its own so that a busy main thread cannot hide a peak. Measures how much an exchange
// held, not how fast it ran.
//
// Only anonymous memory counts, in RAM or swapped out: on a crowded machine the kernel drops
// pages of the mapped libraries and reads them back when they run again, which moves the
// resident figure by tens of megabytes without the process holding a byte more.
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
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
        std::ifstream status("/proc/self/status");
        long long total = 0;
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("RssAnon:", 0) == 0 || line.rfind("VmSwap:", 0) == 0)
                total += std::stoll(line.substr(line.find(':') + 1)) * 1024;  // given in kB
        return total;
    }

private:
    const long long base_;
    std::atomic<long long> peak_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace velmo::test
