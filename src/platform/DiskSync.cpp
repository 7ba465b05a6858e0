#include "platform/DiskSync.h"

#include <cerrno>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace velmo {

namespace {

std::mutex hookLock;
// Shared with the syncs under way, which run it outside the lock: a replacement that holds
// a sync (a slow disk, as a test makes one) holds only the thread that syncs.
std::shared_ptr<DiskSync::Hook> hook;

int run(int fd, bool folder) {
    std::shared_ptr<DiskSync::Hook> replaced;
    {
        const std::lock_guard<std::mutex> held(hookLock);
        replaced = hook;
    }
    if (replaced)
        return (*replaced)(fd, folder);
    for (;;) {
        if ((folder ? ::fsync(fd) : ::fdatasync(fd)) == 0)
            return 0;
        if (errno != EINTR)
            return errno;
    }
}

}  // namespace

int DiskSync::data(int fd) { return run(fd, false); }

int DiskSync::folder(int fd) { return run(fd, true); }

DiskSync::Replacement::Replacement(Hook replacement) {
    const std::lock_guard<std::mutex> held(hookLock);
    hook = std::make_shared<Hook>(std::move(replacement));
}

DiskSync::Replacement::~Replacement() {
    const std::lock_guard<std::mutex> held(hookLock);
    hook.reset();
}

}  // namespace velmo
