/*
 * Passes jobs from any thread through one deque to a single worker thread, which runs them in
 * order. mutex_ guards the deque and the quitting flag, and wake_ tells the worker that either
 * changed. sync() is async() plus a promise to wait on.
 */
#include "audio/capture/SerialQueue.h"

#include <future>
#include <pthread.h>

#include "platform/Log.h"

namespace velmo {

SerialQueue::SerialQueue(QString label) : label_(std::move(label)) {
    thread_ = std::thread([this] { run(); });
    // Thread names are limited to 15 bytes; the tail of the label tells queues apart best.
    QByteArray name = label_.toUtf8();
    if (name.size() > 15)
        name = name.right(15);
    pthread_setname_np(thread_.native_handle(), name.constData());
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard guard(mutex_);
        quitting_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void SerialQueue::async(std::function<void()> job) {
    {
        std::lock_guard guard(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void SerialQueue::sync(const std::function<void()>& job) {
    // Waiting here for its own thread would never end, so the job runs at once, ahead of those
    // queued.
    if (isCurrent()) {
        job();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    // References suffice, because get() below keeps this frame alive until the job ends. It also
    // rethrows the job's exception to the caller.
    async([&job, &done] {
        try {
            job();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    finished.get();
}

void SerialQueue::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock guard(mutex_);
            wake_.wait(guard, [this] { return quitting_ || !jobs_.empty(); });
            if (jobs_.empty())
                return;  // quitting with nothing left
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // The mutex is free here, so a job may queue others. An exception leaving the thread would
        // end the process.
        try {
            job();
        } catch (const std::exception& e) {
            Log::info(QStringLiteral("%1: job failed: %2").arg(label_, QString::fromUtf8(e.what())));
        } catch (...) {
            Log::info(QStringLiteral("%1: job failed").arg(label_));
        }
    }
}

}  // namespace velmo
