#include "account/SecretWorker.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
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
    std::condition_variable idle;
    std::deque<std::function<void()>> jobs;
    int pending = 0;
    bool started = false;
    bool ending = false;
};

// How long the process's end waits for the calls still out (a save just asked for among
// them): a keyring that answers does so in milliseconds; one that does not is left.
constexpr auto kEndWait = std::chrono::milliseconds(500);

Queue& theQueue() {
    static Queue* q = new Queue;
    return *q;
}

void work(Queue* q) {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(q->mutex);
            q->wake.wait(lock, [q] { return !q->jobs.empty() && !q->ending; });
            job = std::move(q->jobs.front());
            q->jobs.pop_front();
        }
        job();
        std::lock_guard lock(q->mutex);
        --q->pending;
        q->idle.notify_all();
    }
}

// Run as the process ends, before the libraries it loaded are torn down: a call still
// working in them then (the keyring's session is set up with libgcrypt) crashed the process
// as it ended. The calls out are given a moment to end; after that the worker begins no
// other, and one still waiting on a keyring that does not answer waits in a system call,
// where the process's end takes it.
void settleAtExit() {
    Queue& q = theQueue();
    std::unique_lock lock(q.mutex);
    q.idle.wait_for(lock, kEndWait, [&q] { return q.pending == 0; });
    q.ending = true;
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
        std::atexit(settleAtExit);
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
