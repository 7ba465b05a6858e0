#include "app/DesktopWindows.h"

#include "mainwindow/MainWindowController.h"
#include "meetingpage/window/MainSelection.h"

namespace velmo {

void DesktopWindows::showMain(const std::optional<QString>& meeting, const std::optional<QString>& question,
                              bool focus) {
    if (MainWindowController* main = main_())
        main->show(meeting, question, focus);
}

void DesktopWindows::askSignIn(SignInAsk ask) {
    MainWindowController* main = main_();
    if (!main)
        return;
    // The sign-in prompt shows only with no settings pane over it.
    main->selection()->setSettings(std::nullopt);
    // Each reason maps to a fixed text for the selection. "ask" is the fallback, so a new
    // SignInAsk value would show as "ask" until it gets its own case.
    main->selection()->setSignIn(ask == SignInAsk::card      ? QStringLiteral("card")
                                 : ask == SignInAsk::meeting ? QStringLiteral("meeting")
                                                             : QStringLiteral("ask"));
}

void DesktopWindows::showOnboarding(bool restart, const QString& step) { guide_.showOnboarding(restart, step); }

void DesktopWindows::turnOnMic() { guide_.turnOnMic(); }

}  // namespace velmo
