#include "account/SecretWorker.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "account/KeychainTokenStore.h"

namespace velmo {

namespace {

// One worker for the life of the process, made on first use and never joined. Its state is
// never destroyed either, so a call still out when the process ends touches nothing gone.
struct Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    int pending = 0;
    bool started = false;
};

Queue& theQueue() {
    static Queue* q = new Queue;
    return *q;
}

void work(Queue* q) {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(q->mutex);
            q->wake.wait(lock, [q] { return !q->jobs.empty(); });
            job = std::move(q->jobs.front());
            q->jobs.pop_front();
        }
        job();
        std::lock_guard lock(q->mutex);
        --q->pending;
    }
}

}  // namespace

bool SecretWorker::outside(const TokenStore& store) { return dynamic_cast<const KeychainTokenStore*>(&store); }

void SecretWorker::post(std::function<void()> job) {
    Queue& q = theQueue();
    std::lock_guard lock(q.mutex);
    q.jobs.push_back(std::move(job));
    ++q.pending;
    if (!q.started) {
        q.started = true;
        std::thread(work, &q).detach();
    }
    q.wake.notify_one();
}

int SecretWorker::pending() {
    Queue& q = theQueue();
    std::lock_guard lock(q.mutex);
    return q.pending;
}

SecretWorker::Read SecretWorker::readNow(const TokenStore& store) {
    try {
        if (const auto* item = dynamic_cast<const KeychainTokenStore*>(&store))
            return Read{item->lookup(), true};
        return Read{store.read(), true};
    } catch (const KeychainTokenStore::Failure& failure) {
        return Read{std::nullopt, failure.status != KeychainTokenStore::kNoAnswer};
    } catch (...) {
        return Read{};
    }
}

QCoro::Task<SecretWorker::Read> SecretWorker::read(std::shared_ptr<TokenStore> store) {
    if (!store)
        co_return Read{};
    if (!outside(*store))
        co_return readNow(*store);
    auto reading = run<Read>([store] { return readNow(*store); });
    co_return co_await std::move(reading);
}

QCoro::Task<bool> SecretWorker::save(std::shared_ptr<TokenStore> store, QString value) {
    const auto call = [store, value] {
        try {
            store->save(value);
            return true;
        } catch (...) {
            return false;
        }
    };
    if (!store)
        co_return false;
    if (!outside(*store))
        co_return call();
    auto saving = run<bool>(call);
    co_return co_await std::move(saving);
}

QCoro::Task<bool> SecretWorker::remove(std::shared_ptr<TokenStore> store) {
    const auto call = [store] {
        try {
            store->remove();
            return true;
        } catch (...) {
            return false;
        }
    };
    if (!store)
        co_return true;
    if (!outside(*store))
        co_return call();
    auto removing = run<bool>(call);
    co_return co_await std::move(removing);
}

}  // namespace velmo
