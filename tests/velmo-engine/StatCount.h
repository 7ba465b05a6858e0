#pragma once
// How often this thread has asked the file system for a file's status (stat, lstat and
// fstatat, from the engine's code or the standard library's) since the program started:
// the test program puts its own counting versions of those calls in front of the C
// library's.

namespace kit {

long long statCalls();

} // namespace kit
