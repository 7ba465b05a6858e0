// Put in front of the application with LD_PRELOAD, a disk that never finishes a sync: every
// fdatasync and fsync of a file or folder under $VELMO_TEST_HELD_DISK waits for good (until
// the process ends), as on a disk that stopped answering. Other syncs go through. Every
// mkdir of a folder under $VELMO_TEST_HELD_FOLDER waits for good too, as on a file system
// that is frozen (where making a folder waits, even one that exists, while reads answer).
// Every mkdir under $VELMO_TEST_SLOW_FOLDER takes 2.5 s and then is made, as on a disk that
// answers each call, slowly.
// Under $VELMO_TEST_SILENT_FOLDER every touch waits for good (opening, looking at, making,
// changing the mode of, renaming, removing, listing or watching anything there), as on a
// network share or an external disk gone away, which answers nothing at all.
//
// With $VELMO_TEST_HOLD_WHILE naming a file (outside the held folders), the disk holds only
// while that file exists, and answers again once it is gone: a test lets the launch come up,
// makes the file to have the disk stop answering at the moment it chooses, drives the
// program meanwhile, and removes the file to let the calls held go on.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {

bool under(const char* variable, const char* path) {
    const char* folder = getenv(variable);
    return folder && *folder && path && strncmp(path, folder, strlen(folder)) == 0;
}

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

// Whether the disk holds now: always, or while the switch file exists (looked at with the
// system call itself, never through this library's own calls).
bool holding() {
    const char* whileThere = getenv("VELMO_TEST_HOLD_WHILE");
    if (!whileThere || !*whileThere)
        return true;
    return syscall(SYS_faccessat, AT_FDCWD, whileThere, F_OK, 0) == 0;
}

// Holds the calling thread while the disk holds: for good, or until the switch file goes.
void hold() {
    const char* whileThere = getenv("VELMO_TEST_HOLD_WHILE");
    if (!whileThere || !*whileThere) {
        for (;;)
            pause();
    }
    while (holding()) {
        const timespec step{0, 20'000'000};
        nanosleep(&step, nullptr);
    }
}

// A touch of `path` (taken from `folder` when relative) under the silent folder waits while
// the disk holds.
void silent(int folder, const char* path) {
    const char* root = getenv("VELMO_TEST_SILENT_FOLDER");
    if (!root || !*root || !path)
        return;
    if (path[0] == '/' || folder == AT_FDCWD) {
        if (under("VELMO_TEST_SILENT_FOLDER", path) && holding())
            hold();
        return;
    }
    char link[64];
    char full[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", folder);
    const ssize_t n = readlink(link, full, sizeof full - 1);
    if (n < 0)
        return;
    full[n] = '\0';
    snprintf(full + n, sizeof full - size_t(n), "/%s", path);
    if (under("VELMO_TEST_SILENT_FOLDER", full) && holding())
        hold();
}

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

mode_t modeOf(int flags, va_list& rest) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(rest, int)) : 0;
}

}  // namespace

extern "C" int fdatasync(int fd) {
    if (held(fd) && holding())
        hold();
    return next<int (*)(int)>("fdatasync")(fd);
}

extern "C" int fsync(int fd) {
    if (held(fd) && holding())
        hold();
    return next<int (*)(int)>("fsync")(fd);
}

extern "C" int mkdir(const char* path, mode_t mode) {
    if (under("VELMO_TEST_HELD_FOLDER", path) && holding())
        hold();
    if (under("VELMO_TEST_SLOW_FOLDER", path)) {
        timespec left{2, 500'000'000};
        while (nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
    }
    silent(AT_FDCWD, path);
    return next<int (*)(const char*, mode_t)>("mkdir")(path, mode);
}

#define VELMO_OPEN(name)                                                               \
    extern "C" int name(const char* path, int flags, ...) {                             \
        va_list rest;                                                                   \
        va_start(rest, flags);                                                          \
        const mode_t mode = modeOf(flags, rest);                                        \
        va_end(rest);                                                                   \
        silent(AT_FDCWD, path);                                                         \
        return next<int (*)(const char*, int, ...)>(#name)(path, flags, mode);          \
    }
VELMO_OPEN(open)
VELMO_OPEN(open64)

#define VELMO_OPENAT(name)                                                             \
    extern "C" int name(int folder, const char* path, int flags, ...) {                 \
        va_list rest;                                                                   \
        va_start(rest, flags);                                                          \
        const mode_t mode = modeOf(flags, rest);                                        \
        va_end(rest);                                                                   \
        silent(folder, path);                                                           \
        return next<int (*)(int, const char*, int, ...)>(#name)(folder, path, flags, mode); \
    }
VELMO_OPENAT(openat)
VELMO_OPENAT(openat64)

extern "C" int __open_2(const char* path, int flags) {
    silent(AT_FDCWD, path);
    return next<int (*)(const char*, int)>("__open_2")(path, flags);
}
extern "C" int __open64_2(const char* path, int flags) {
    silent(AT_FDCWD, path);
    return next<int (*)(const char*, int)>("__open64_2")(path, flags);
}
extern "C" int __openat_2(int folder, const char* path, int flags) {
    silent(folder, path);
    return next<int (*)(int, const char*, int)>("__openat_2")(folder, path, flags);
}
extern "C" int __openat64_2(int folder, const char* path, int flags) {
    silent(folder, path);
    return next<int (*)(int, const char*, int)>("__openat64_2")(folder, path, flags);
}

#define VELMO_LOOK(name, type)                                                         \
    extern "C" int name(const char* path, struct type* st) {                            \
        silent(AT_FDCWD, path);                                                         \
        return next<int (*)(const char*, struct type*)>(#name)(path, st);               \
    }
VELMO_LOOK(stat, stat)
VELMO_LOOK(lstat, stat)
VELMO_LOOK(stat64, stat64)
VELMO_LOOK(lstat64, stat64)

extern "C" int fstatat(int folder, const char* path, struct stat* st, int flags) {
    silent(folder, path);
    return next<int (*)(int, const char*, struct stat*, int)>("fstatat")(folder, path, st, flags);
}
extern "C" int fstatat64(int folder, const char* path, struct stat64* st, int flags) {
    silent(folder, path);
    return next<int (*)(int, const char*, struct stat64*, int)>("fstatat64")(folder, path, st, flags);
}
extern "C" int statx(int folder, const char* path, int flags, unsigned int mask, struct statx* st) {
    silent(folder, path);
    return next<int (*)(int, const char*, int, unsigned int, struct statx*)>("statx")(folder, path, flags, mask, st);
}
extern "C" int access(const char* path, int how) {
    silent(AT_FDCWD, path);
    return next<int (*)(const char*, int)>("access")(path, how);
}
extern "C" int faccessat(int folder, const char* path, int how, int flags) {
    silent(folder, path);
    return next<int (*)(int, const char*, int, int)>("faccessat")(folder, path, how, flags);
}
extern "C" int chmod(const char* path, mode_t mode) {
    silent(AT_FDCWD, path);
    return next<int (*)(const char*, mode_t)>("chmod")(path, mode);
}
extern "C" DIR* opendir(const char* path) {
    silent(AT_FDCWD, path);
    return next<DIR* (*)(const char*)>("opendir")(path);
}
extern "C" int inotify_add_watch(int fd, const char* path, uint32_t mask) {
    silent(AT_FDCWD, path);
    return next<int (*)(int, const char*, uint32_t)>("inotify_add_watch")(fd, path, mask);
}
extern "C" int mkdirat(int folder, const char* path, mode_t mode) {
    silent(folder, path);
    return next<int (*)(int, const char*, mode_t)>("mkdirat")(folder, path, mode);
}
extern "C" int fchmodat(int folder, const char* path, mode_t mode, int flags) {
    silent(folder, path);
    return next<int (*)(int, const char*, mode_t, int)>("fchmodat")(folder, path, mode, flags);
}
extern "C" int unlink(const char* path) {
    silent(AT_FDCWD, path);
    return next<int (*)(const char*)>("unlink")(path);
}
extern "C" int unlinkat(int folder, const char* path, int flags) {
    silent(folder, path);
    return next<int (*)(int, const char*, int)>("unlinkat")(folder, path, flags);
}
extern "C" int rmdir(const char* path) {
    silent(AT_FDCWD, path);
    return next<int (*)(const char*)>("rmdir")(path);
}
extern "C" int rename(const char* from, const char* to) {
    silent(AT_FDCWD, from);
    silent(AT_FDCWD, to);
    return next<int (*)(const char*, const char*)>("rename")(from, to);
}
extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    silent(fromFolder, from);
    silent(toFolder, to);
    return next<int (*)(int, const char*, int, const char*)>("renameat")(fromFolder, from, toFolder, to);
}
extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) {
    silent(fromFolder, from);
    silent(toFolder, to);
    return next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2")(fromFolder, from, toFolder, to,
                                                                                         flags);
}
extern "C" int utimensat(int folder, const char* path, const struct timespec times[2], int flags) {
    silent(folder, path);
    return next<int (*)(int, const char*, const struct timespec*, int)>("utimensat")(folder, path, times, flags);
}
