#include "platform/DiskSync.h"

#include <cerrno>
#include <mutex>
#include <unistd.h>

namespace velmo {

namespace {

std::mutex hookLock;
DiskSync::Hook* hook = nullptr;

int run(int fd, bool folder) {
    {
        const std::lock_guard<std::mutex> held(hookLock);
        if (hook)
            return (*hook)(fd, folder);
    }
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
    delete hook;
    hook = new Hook(std::move(replacement));
}

DiskSync::Replacement::~Replacement() {
    const std::lock_guard<std::mutex> held(hookLock);
    delete hook;
    hook = nullptr;
}

}  // namespace velmo
