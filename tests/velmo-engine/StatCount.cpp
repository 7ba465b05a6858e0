/*
 * Stands in front of stat, lstat and fstatat: each wrapper looks up the next definition of its
 * name once, adds one to the calling thread's counter and forwards the arguments.
 */
#include "StatCount.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

thread_local long long calls = 0;

template <class F>
F next(const char* name)
{
    // RTLD_NEXT skips the program's own definition; a default lookup would find the wrapper again
    // and recurse.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

namespace kit {

long long statCalls()
{
    return calls;
}

} // namespace kit

extern "C" {

int stat(const char* path, struct stat* out) noexcept
{
    static const auto real = next<int (*)(const char*, struct stat*)>("stat");
    ++calls;
    return real(path, out);
}

int lstat(const char* path, struct stat* out) noexcept
{
    static const auto real = next<int (*)(const char*, struct stat*)>("lstat");
    ++calls;
    return real(path, out);
}

int fstatat(int dir, const char* path, struct stat* out, int flags) noexcept
{
    static const auto real = next<int (*)(int, const char*, struct stat*, int)>("fstatat");
    ++calls;
    return real(dir, path, out, flags);
}

} // extern "C"
