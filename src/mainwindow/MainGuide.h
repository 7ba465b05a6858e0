#pragma once
// What the main window takes from the first-run guide: its unfinished setup tasks, hiding
// one for good, and a fresh look at the permissions when the application becomes active.
// The shell fills it in; left empty, the window lists no tasks and refreshes nothing.
#include <QList>
#include <functional>

#include "meetingpage/window/OnboardingLeftover.h"

namespace velmo {

struct MainGuide {
    std::function<QList<OnboardingLeftover>()> tasks;
    std::function<void(const OnboardingLeftover&)> dismiss;
    std::function<void()> refreshPermissions;
    // A sync of the sources runs (the compact bar's warning dot).
    std::function<bool()> syncing;
};

}  // namespace velmo
