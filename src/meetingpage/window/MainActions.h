#pragma once
// The shell's closures that the main window's views call. A plain value, copied into
// every view that needs it; an unset closure does nothing.
#include <QString>
#include <functional>

#include "meetingpage/window/OnboardingLeftover.h"

namespace velmo {

struct MainActions {
    std::function<void()> start;                         // starts a meeting in the last mode
    std::function<void()> stop;                          // stops the running meeting
    std::function<void()> ask;                           // opens the island's question field
    std::function<void()> copyNotice;                    // the consent notice onto the clipboard
    std::function<void(const QString&)> rewriteNotes;    // notes of that meeting written again
    std::function<void()> dismissFailure;                // a failed meeting state back to idle
    std::function<void(const OnboardingLeftover&)> fixLeftover;
    std::function<void(bool)> afterSignIn;               // true: signed in, false: dismissed
};

}  // namespace velmo
