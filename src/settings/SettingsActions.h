#pragma once
// What only the shell can do for the settings and the guide. The shell fills these with
// closures that hold it weakly, so a call after it is gone does nothing.
#include <QString>
#include <functional>
#include <optional>

namespace velmo {

struct SettingsActions {
    std::function<void()> sync;                      // refresh the search index
    std::function<void()> resetIsland;               // forget the island's place
    std::function<void(bool)> islandAlwaysChanged;   // apply a new "islandAlways"
    std::function<void()> copyNotice;                // the attendee notice to the clipboard
    std::function<void()> restartEngine;             // unless something blocks it
    std::function<void()> restartOnboarding;         // show the guide from its start
    // Writes the problem report: the archive's path, or none when it could not be made.
    std::function<std::optional<QString>()> makeReport;
};

}  // namespace velmo
