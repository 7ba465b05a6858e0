#include "app/ShellWindows.h"

#include "platform/Log.h"

namespace velmo {

void LoggedShellWindows::showMain(const std::optional<QString>&, const std::optional<QString>&, bool) {
    Log::info(QStringLiteral("main window: not available in this build"));
}

void LoggedShellWindows::askSignIn(SignInAsk) { Log::info(QStringLiteral("sign-in prompt: not available in this build")); }

void LoggedShellWindows::showOnboarding(bool, const QString&) {
    Log::info(QStringLiteral("onboarding window: not available in this build"));
}

void LoggedShellWindows::turnOnMic() {}

// Not pure virtual, unlike the operations above, so an implementation without settings inherits
// this and closeSettings().
void ShellWindows::showSettings(const QString&) { Log::info(QStringLiteral("settings: not available in this build")); }

void ShellWindows::closeSettings() {}

}  // namespace velmo
