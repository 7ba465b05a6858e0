#pragma once
// The thread that talks to the keyring. The Secret Service answers over D-Bus, and a daemon
// that is stopped, still starting or waiting on a prompt no one sees answers nothing: each
// call then waits for the bus's 25 s time-out (a read makes two or three such calls). So no
// call of the keyring is made on the main thread: they run here, one after another in the
// order they were asked for (a save and then a removal land as asked), and their answers
// come back to the main thread. Nothing waits long for this thread: the process's end
// gives the calls out half a second, then leaves one that has not answered where it is,
// and ends without it.
//
// A store kept in this process (a MemoryTokenStore in tests and previews) waits on nothing
// outside: `call` runs it at once, in the caller's order.
#include <QFuture>
#include <QPromise>
#include <functional>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include "account/TokenStore.h"

namespace velmo {

class SecretWorker {
public:
    // After this long without an answer, a read is said to wait on the keyring.
    static constexpr qint64 slowAfterMs = 3000;

    // Whether calls of `store` go to the keyring (and so to the worker).
    static bool outside(const TokenStore& store);

    // Queues `call` behind the calls asked for before it; the future answers what it
    // returns. `call` must not throw: it catches what it can meet and answers that.
    template <typename T>
    static QFuture<T> queue(std::function<T()> call) {
        auto promise = std::make_shared<QPromise<T>>();
        QFuture<T> future = promise->future();
        post([promise, call = std::move(call)] {
            promise->start();
            promise->addResult(call());
            promise->finish();
        });
        return future;
    }
    // The same, awaited on the main thread.
    template <typename T>
    static QCoro::Task<T> run(std::function<T()> call) {
        QFuture<T> future = queue<T>(std::move(call));
        auto waiting = qCoro(future).waitForFinished();
        T result = co_await std::move(waiting);
        co_return result;
    }

    // What a read found: the value, and whether the keyring answered at all (a keyring
    // that took the calls and said nothing is no missing value).
    struct Read {
        std::optional<QString> value;
        bool answered = true;
    };
    // Reads `store` in the caller's thread: KeychainTokenStore::lookup for the keyring.
    static Read readNow(const TokenStore& store);

    // `store`'s calls, on the worker when they go to the keyring, else at once.
    static QCoro::Task<Read> read(std::shared_ptr<TokenStore> store);
    // Saves `value`; false when the store refused it.
    static QCoro::Task<bool> save(std::shared_ptr<TokenStore> store, QString value);
    // Removes the value; false when the store refused (a missing value is no refusal).
    static QCoro::Task<bool> remove(std::shared_ptr<TokenStore> store);

    // Jobs handed to the worker and not yet ended (tests).
    static int pending();

private:
    static void post(std::function<void()> job);
};

}  // namespace velmo
