#pragma once
// The windows the shell operations drive: the main window and the first-run guide. The
// views come later; until then the shell runs on a stand-in that only logs. Tests hand
// in their own to see what the shell asked for.
#include <QString>
#include <optional>

#include "app/ShellRules.h"

namespace velmo {

class ShellWindows {
public:
    virtual ~ShellWindows() = default;
    // The main window at a meeting and question; `focus` activates the application.
    virtual void showMain(const std::optional<QString>& meeting, const std::optional<QString>& question,
                          bool focus) = 0;
    // Clears any open settings pane and opens the sign-in prompt for `ask`.
    virtual void askSignIn(SignInAsk ask) = 0;
    // The guide, from the start (`restart`) or at `step` ("account", "sources", "listen";
    // empty: where it stopped).
    virtual void showOnboarding(bool restart, const QString& step) = 0;
    // Starts the guide's microphone request (it runs on by itself).
    virtual void turnOnMic() = 0;
    // The main window with the settings open on `pane` (a pane's raw value).
    virtual void showSettings(const QString& pane);
    // Closes the settings, whatever page they show.
    virtual void closeSettings();
};

// What the shell uses while no window exists in this build: every request is logged.
class LoggedShellWindows final : public ShellWindows {
public:
    void showMain(const std::optional<QString>& meeting, const std::optional<QString>& question, bool focus) override;
    void askSignIn(SignInAsk ask) override;
    void showOnboarding(bool restart, const QString& step) override;
    void turnOnMic() override;
};

}  // namespace velmo
