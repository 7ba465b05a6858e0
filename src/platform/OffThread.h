#pragma once
// Work that blocks (a file read, a digest, a keyring answer over D-Bus) done on a thread
// of its own, so that it never holds the main thread nor waits behind other work in a
// shared pool; its result comes back as a future.
#include <QFuture>
#include <QPromise>
#include <thread>
#include <type_traits>
#include <utility>

namespace velmo::OffThread {

// Runs `work` on a new thread and answers the future of what it returns. `work` must not
// throw: it catches what it can meet and answers that.
template <typename Work>
QFuture<std::invoke_result_t<Work&>> run(Work work) {
    using Result = std::invoke_result_t<Work&>;
    QPromise<Result> promise;
    QFuture<Result> future = promise.future();
    std::thread([promise = std::move(promise), work = std::move(work)]() mutable {
        promise.start();
        promise.addResult(work());
        promise.finish();
    }).detach();
    return future;
}

}  // namespace velmo::OffThread
