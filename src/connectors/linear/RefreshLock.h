#pragma once
// Serialises Linear renewals across the processes of the application: an exclusive
// flock(2) on "linear-refresh.lock" in the data folder. The lock belongs to the open
// descriptor, so two openings exclude each other even within one process. The blocking
// call runs on a thread of its own, which the main thread awaits; the file is never
// written or removed.
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmo {

struct RefreshLock {
    // None: bodies run without a lock.
    std::optional<QString> path;

    // The lock the link uses: <data folder>/linear-refresh.lock.
    static RefreshLock app();

    // Runs `body` on the main thread while holding the lock. A file that cannot be opened
    // runs the body without one. Never throws (the body's own errors are its own).
    QCoro::Task<void> run(std::function<QCoro::Task<void>()> body) const;
};

}  // namespace velmo
