#pragma once
// Whether the process allocates through glibc's own allocator. Under AddressSanitizer or
// ThreadSanitizer their allocator stands in for it (freed blocks held back in quarantine,
// no arenas, no mapped-block statistics, frees counted by the sanitizer): what a test
// measures of glibc's allocator does not hold there, and such a test is skipped.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELMO_GLIBC_ALLOCATOR 0
#else
#define VELMO_GLIBC_ALLOCATOR 1
#endif
