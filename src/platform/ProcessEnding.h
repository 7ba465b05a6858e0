#pragma once
// The process's end has begun: its event loop is over, what the quit had to write is
// written, and nothing takes a worker's result any more. Long work left on a worker (a
// large record being read, a long page's rows being made or let go of) stops early once it
// has, so that it holds neither a core nor the allocator's locks from the process's end.
namespace velmo {

class ProcessEnding {
public:
    static void begin();
    static bool begun();
    // For a test of a read that the process's end overtakes: a record of more than this
    // many bytes read whole, words and all, waits before it is read until the process's
    // end has begun (VELMO_TEST_HOLD_READS_OVER; none when unset).
    static void holdLargeRead(long long bytes);
};

}  // namespace velmo
