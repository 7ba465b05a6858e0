#pragma once
// The frees of large blocks made on the main thread while a watch lives: freeing what holds
// a long meeting's lines or a long page's rows ends with the free of the list's block (after
// one free per line), so a block that large freed there means the whole list went there.
// Frees on other threads are not counted. So are the trims of the heap there (a walk of all
// its free blocks, as many as a long page left).
//
// Every free of the process, the libraries' among them, passes through the test program's
// own `free` (and every trim through its `malloc_trim`), which one source file of the program
// defines with VELMO_COUNT_MAIN_THREAD_FREES(). Under the sanitizers their allocator stands
// in for glibc's and no free reaches it: `counts()` is false there, and such a test is
// skipped.
#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>

#include <atomic>
#include <cstddef>

#include "support/GlibcAllocator.h"

namespace velmo::test {

class MainThreadFrees {
public:
    // Counts the frees, on the calling (main) thread, of blocks of `atLeast` bytes or more.
    explicit MainThreadFrees(size_t atLeast) {
        state().main = pthread_self();
        state().atLeast.store(atLeast, std::memory_order_relaxed);
        state().count.store(0, std::memory_order_relaxed);
        state().trims.store(0, std::memory_order_relaxed);
        state().watching.store(true, std::memory_order_release);
    }
    ~MainThreadFrees() { state().watching.store(false, std::memory_order_release); }
    MainThreadFrees(const MainThreadFrees&) = delete;
    MainThreadFrees& operator=(const MainThreadFrees&) = delete;

    int count() const { return state().count.load(std::memory_order_relaxed); }
    int trims() const { return state().trims.load(std::memory_order_relaxed); }
    static constexpr bool counts() { return VELMO_GLIBC_ALLOCATOR; }

    struct State {
        std::atomic<bool> watching{false};
        std::atomic<size_t> atLeast{0};
        std::atomic<int> count{0};
        std::atomic<int> trims{0};
        pthread_t main{};
    };
    static State& state() {
        static State s;
        return s;
    }
    // Called by the program's `free` before the block goes.
    static void freeing(void* p) {
        State& s = state();
        if (p && s.watching.load(std::memory_order_relaxed) && pthread_equal(pthread_self(), s.main) &&
            malloc_usable_size(p) >= s.atLeast.load(std::memory_order_relaxed))
            s.count.fetch_add(1, std::memory_order_relaxed);
    }
    // Called by the program's `malloc_trim`, which then trims as the C library does.
    static int trim(size_t pad) {
        State& s = state();
        if (s.watching.load(std::memory_order_relaxed) && pthread_equal(pthread_self(), s.main))
            s.trims.fetch_add(1, std::memory_order_relaxed);
        using Trim = int (*)(size_t);
        static const auto next = reinterpret_cast<Trim>(dlsym(RTLD_NEXT, "malloc_trim"));
        return next ? next(pad) : 0;
    }
};

}  // namespace velmo::test

#if VELMO_GLIBC_ALLOCATOR
#define VELMO_COUNT_MAIN_THREAD_FREES()                                              \
    extern "C" void __libc_free(void* p);                                            \
    extern "C" void free(void* p) {                                                  \
        velmo::test::MainThreadFrees::freeing(p);                                    \
        __libc_free(p);                                                              \
    }                                                                                \
    extern "C" int malloc_trim(size_t pad) { return velmo::test::MainThreadFrees::trim(pad); }
#else
#define VELMO_COUNT_MAIN_THREAD_FREES()
#endif
