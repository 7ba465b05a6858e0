#pragma once
// A serial work queue on its own thread: jobs run one after another in the order given.
// async() returns at once; sync() waits for the job (never call it from the queue itself).
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace velmo {

class SerialQueue {
public:
    explicit SerialQueue(QString label);
    // Runs every job already queued, then ends the thread.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> job);
    void sync(const std::function<void()>& job);
    bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }
    const QString& label() const { return label_; }

private:
    void run();

    QString label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool quitting_ = false;
    std::thread thread_;
};

}  // namespace velmo
