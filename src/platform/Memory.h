#pragma once
// The process's heap after a large release (a closed window's page, a finished meeting):
// the allocator keeps freed pages for reuse unless asked to return them to the system.
namespace velmo::Memory {

// Returns the heap's free pages to the system.
void giveBack();

}  // namespace velmo::Memory
