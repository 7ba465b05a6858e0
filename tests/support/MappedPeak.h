#pragma once
// The most bytes the allocator has held in blocks mapped on their own, at once, since the
// process began: a high-water mark the allocator keeps itself, so a large list made and
// freed within one call still shows, however briefly it lived. Every block of `threshold`
// bytes or more is mapped on its own while one of these exists (the threshold stays).
// Measures what a call held, not how fast it ran.
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velmo::test {

class MappedPeak {
public:
    explicit MappedPeak(int threshold = 256 * 1024) { mallopt(M_MMAP_THRESHOLD, threshold); }

    // The allocator's "max mmap bytes", read from its own report on standard error.
    static long long bytes() {
        std::fflush(stderr);
        FILE* report = std::tmpfile();
        if (!report)
            return -1;
        const int saved = dup(STDERR_FILENO);
        dup2(fileno(report), STDERR_FILENO);
        malloc_stats();
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
        std::rewind(report);
        char line[256];
        long long found = -1;
        while (std::fgets(line, sizeof line, report))
            if (const char* at = std::strstr(line, "max mmap bytes"))
                if (const char* eq = std::strchr(at, '='))
                    found = std::atoll(eq + 1);
        std::fclose(report);
        return found;
    }
};

}  // namespace velmo::test
