#include "LeakCheck.h"

#include "Log.h"

#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#define VELMO_ENGINE_LEAK_CHECK 1
#endif

namespace velmo::engine::leakcheck {

#ifdef VELMO_ENGINE_LEAK_CHECK
namespace {

// Out of line, so that no frame of the caller keeps the block's address.
__attribute__((noinline)) void leakOneBlock()
{
    char* block = new char[leakedBytes];
    std::memset(block, 0x5a, leakedBytes);
    // Kept from being optimised away; its address is then dropped.
    asm volatile("" : : "r"(block) : "memory");
}

} // namespace

void leakIfAsked()
{
    if (std::getenv("VELMO_TEST_LEAK"))
        leakOneBlock();
}

int beforeExit(int status)
{
    if (__lsan_do_recoverable_leak_check() == 0)
        return status;
    log::info("leak check: memory never freed (see the sanitizer's report)");
    return status == 0 ? leakedStatus : status;
}
#else
void leakIfAsked() {}

int beforeExit(int status) { return status; }
#endif

} // namespace velmo::engine::leakcheck
