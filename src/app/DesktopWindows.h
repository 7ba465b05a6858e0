#pragma once
// The windows the running application drives: the main window and the first-run guide,
// each made by the shell on first use.
#include <functional>

#include "app/ShellWindows.h"

namespace velmo {

class MainWindowController;
class OnboardingModel;
class OnboardingWindowController;

class DesktopWindows final : public ShellWindows {
public:
    struct Makers {
        std::function<MainWindowController*()> main;
        std::function<OnboardingWindowController*()> guide;
        std::function<OnboardingModel*()> guideModel;
    };
    explicit DesktopWindows(Makers makers) : makers_(std::move(makers)) {}

    void showMain(const std::optional<QString>& meeting, const std::optional<QString>& question, bool focus) override;
    void askSignIn(SignInAsk ask) override;
    // The shell has already restarted the guide's progress when asked to.
    void showOnboarding(bool restart, const QString& step) override;
    void turnOnMic() override;
    void showSettings(const QString& pane) override;
    void closeSettings() override;

private:
    Makers makers_;
};

}  // namespace velmo
