#pragma once
// The process's heap after a large release (a closed window's page, a finished meeting):
// the allocator keeps freed pages for reuse unless asked to return them to the system.
namespace velmo::Memory {

// Sets the allocator up so that freed memory can go back: called once at the start, before
// any thread. By default glibc gives every thread that allocates an arena of its own (up to
// eight per core) and raises its trim and map thresholds each time a large block is freed;
// then the pool threads that load a window's page leave arenas full of freed pages that no
// trim reaches, and each opening of the window adds more. Two shared arenas and the fixed
// default thresholds keep a closed window's memory returnable.
void configure();

// Returns the heap's free pages to the system.
void giveBack();

}  // namespace velmo::Memory
