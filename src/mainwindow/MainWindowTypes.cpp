#include "mainwindow/MainWindowTypes.h"

#include "account/AccountTypes.h"
#include "onboarding/OnboardingTypes.h"

// Made by the build from the module's QML_ELEMENT / QML_SINGLETON types.
void qml_register_types_Velmo_MainWindow();

namespace velmo {

void registerMainWindowTypes() {
    static bool done = false;
    if (done)
        return;
    done = true;
    registerOnboardingTypes();
    registerAccountTypes();  // the footer's sign-in card
    qml_register_types_Velmo_MainWindow();
}

}  // namespace velmo
