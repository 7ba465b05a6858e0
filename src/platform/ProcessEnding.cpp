/*
 * Keeps one process-wide flag that begin sets and nothing clears; workers poll it through begun,
 * and holdLargeRead can block a worker until it is set.
 */
#include "platform/ProcessEnding.h"

#include <QByteArray>
#include <QThread>
#include <atomic>

#include "platform/Log.h"

namespace velmo {

namespace {
// Relaxed ordering is enough for a bare stop signal, but seeing it set does not make other data
// written before begin visible.
std::atomic<bool> ending{false};
}  // namespace

void ProcessEnding::begin() { ending.store(true, std::memory_order_relaxed); }

bool ProcessEnding::begun() { return ending.load(std::memory_order_relaxed); }

void ProcessEnding::holdLargeRead(long long bytes) {
    static const long long over = [] {
        bool ok = false;
        const long long n = qEnvironmentVariable("VELMO_TEST_HOLD_READS_OVER").toLongLong(&ok);
        return ok ? n : -1;
    }();
    if (over < 0 || bytes <= over)
        return;
    Log::info(QStringLiteral("a read of %1 bytes held until the process's end").arg(bytes));
    while (!begun())
        QThread::msleep(10);
}

}  // namespace velmo
