#pragma once
// The windows the running application drives: the main window (made on first use by the
// shell) and, until the guide's window exists, a logged stand-in for the guide.
#include <functional>

#include "app/ShellWindows.h"

namespace velmo {

class MainWindowController;

class DesktopWindows final : public ShellWindows {
public:
    // `main` makes the main window's controller on first use and returns it.
    explicit DesktopWindows(std::function<MainWindowController*()> main) : main_(std::move(main)) {}

    void showMain(const std::optional<QString>& meeting, const std::optional<QString>& question, bool focus) override;
    void askSignIn(SignInAsk ask) override;
    void showOnboarding(bool restart, const QString& step) override;
    void turnOnMic() override;

private:
    std::function<MainWindowController*()> main_;
    LoggedShellWindows guide_;
};

}  // namespace velmo
