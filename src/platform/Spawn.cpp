/*
 * Puts a failed task's message, read as UTF-8, in the log.
 */
#include "platform/Spawn.h"

#include "platform/Log.h"

namespace velmo {

void logTaskFailure(const char* what) {
    Log::info(QStringLiteral("task failed: %1").arg(QString::fromUtf8(what)));
}

}  // namespace velmo
