#include "platform/LeakCheck.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#define VELMO_LEAK_CHECK 1
#endif

namespace velmo {

#ifdef VELMO_LEAK_CHECK
namespace {

// Out of line, so that no frame of the caller keeps the block's address.
__attribute__((noinline)) void leakOneBlock() {
    char* block = new char[LeakCheck::leakedBytes];
    std::memset(block, 0x5a, LeakCheck::leakedBytes);
    // Kept from being optimised away; its address is then dropped.
    asm volatile("" : : "r"(block) : "memory");
}

}  // namespace

void LeakCheck::leakIfAsked() {
    if (std::getenv("VELMO_TEST_LEAK"))
        leakOneBlock();
}

int LeakCheck::beforeExit(int status) {
    if (__lsan_do_recoverable_leak_check() == 0)
        return status;
    std::fputs("velmo: the leak check found memory never freed (see the sanitizer's report)\n", stderr);
    return status == 0 ? leakedStatus : status;
}
#else
void LeakCheck::leakIfAsked() {}

int LeakCheck::beforeExit(int status) { return status; }
#endif

}  // namespace velmo
