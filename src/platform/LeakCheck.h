#pragma once
// The leak check of a sanitized build. The process ends with _Exit (its lookups and
// workers are left unjoined), which skips the exit hook in which LeakSanitizer checks: the
// check is run here instead, before the end, through the sanitizer's own interface. In any
// other build both calls do nothing.
namespace velmo {

class LeakCheck {
public:
    // The status LeakSanitizer ends a process with when it found a leak.
    static constexpr int leakedStatus = 23;

    // For the test that a quit reports a leak: with VELMO_TEST_LEAK set, one block of
    // leakedBytes is left unfreed. Honoured only in a sanitized build.
    static constexpr int leakedBytes = 4242;
    static void leakIfAsked();

    // Runs the check (its report goes where the sanitizer's options send it) and gives the
    // status the process is to end with: `status`, or leakedStatus when the check found a
    // leak and `status` said nothing went wrong.
    static int beforeExit(int status);
};

}  // namespace velmo
