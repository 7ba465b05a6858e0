// Put in front of the application with LD_PRELOAD, a disk that never finishes a sync: every
// fdatasync and fsync of a file or folder under $VELMO_TEST_HELD_DISK waits for good (until
// the process ends), as on a disk that stopped answering. Other syncs go through. Every
// mkdir of a folder under $VELMO_TEST_HELD_FOLDER waits for good too, as on a file system
// that is frozen (where making a folder waits, even one that exists).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int held(int fd) {
    const char* under = getenv("VELMO_TEST_HELD_DISK");
    if (!under || !*under)
        return 0;
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n < 0)
        return 0;
    path[n] = '\0';
    return strncmp(path, under, strlen(under)) == 0;
}

[[noreturn]] void holdForGood() {
    for (;;)
        pause();
}

}  // namespace

extern "C" int fdatasync(int fd) {
    if (held(fd))
        holdForGood();
    int (*real)(int) = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
    return real(fd);
}

extern "C" int fsync(int fd) {
    if (held(fd))
        holdForGood();
    int (*real)(int) = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}

extern "C" int mkdir(const char* path, mode_t mode) {
    const char* under = getenv("VELMO_TEST_HELD_FOLDER");
    if (under && *under && strncmp(path, under, strlen(under)) == 0)
        holdForGood();
    int (*real)(const char*, mode_t) = reinterpret_cast<int (*)(const char*, mode_t)>(dlsym(RTLD_NEXT, "mkdir"));
    return real(path, mode);
}
