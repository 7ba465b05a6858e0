#pragma once
// Work that blocks (a file read, a digest, a keyring answer over D-Bus) done on a thread
// of its own, so that it never holds the main thread nor waits behind other work in a
// shared pool; its result comes back as a future.
#include <QFuture>
#include <QPromise>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/ProcessEnding.h"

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

// Lets go of `value` on a thread of its own: freeing what holds hundreds of thousands of
// pieces (a long page's rows or lines) would hold the caller as long as making them. Once
// the process is ending it is not freed at all: that would only hold a core and the
// allocator from the end.
template <typename T>
void letGo(T value) {
    run([gone = std::move(value)]() mutable {
        if (ProcessEnding::begun())
            static_cast<void>(new T(std::move(gone)));
        else
            T last = std::move(gone);
        return true;
    });
}

}  // namespace velmo::OffThread
