#include "platform/Memory.h"

#include <malloc.h>

namespace velmo::Memory {

namespace {

// glibc's own starting values, kept fixed rather than raised by the allocator.
constexpr int trimThreshold = 128 * 1024;
constexpr int mapThreshold = 128 * 1024;
constexpr int arenas = 2;

}  // namespace

void configure() {
    mallopt(M_ARENA_MAX, arenas);
    mallopt(M_TRIM_THRESHOLD, trimThreshold);
    mallopt(M_MMAP_THRESHOLD, mapThreshold);
}

void giveBack() { malloc_trim(0); }

}  // namespace velmo::Memory
