#include "app/DesktopWindows.h"

#include "mainwindow/MainWindowController.h"
#include "meetingpage/window/MainSelection.h"
#include "meetingpage/window/SettingsPane.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/OnboardingStep.h"
#include "onboarding/OnboardingWindowController.h"

namespace velmo {

void DesktopWindows::showMain(const std::optional<QString>& meeting, const std::optional<QString>& question,
                              bool focus) {
    if (MainWindowController* main = makers_.main())
        main->show(meeting, question, focus);
}

void DesktopWindows::askSignIn(SignInAsk ask) {
    MainWindowController* main = makers_.main();
    if (!main)
        return;
    // The sign-in prompt shows only with no settings pane over it.
    main->selection()->setSettings(std::nullopt);
    main->selection()->setSignIn(ask == SignInAsk::card      ? QStringLiteral("card")
                                 : ask == SignInAsk::meeting ? QStringLiteral("meeting")
                                                             : QStringLiteral("ask"));
}

void DesktopWindows::showOnboarding(bool, const QString& step) {
    if (OnboardingWindowController* guide = makers_.guide())
        guide->show(false, OnboardingSteps::fromName(step));
}

void DesktopWindows::turnOnMic() {
    if (OnboardingModel* model = makers_.guideModel())
        model->turnOnMic();
}

void DesktopWindows::showSettings(const QString& pane) {
    if (MainWindowController* main = makers_.main())
        main->openSettings(SettingsPanes::fromRaw(pane).value_or(SettingsPane::account));
}

void DesktopWindows::closeSettings() {
    if (MainWindowController* main = makers_.main())
        main->selection()->setSettings(std::nullopt);
}

}  // namespace velmo
