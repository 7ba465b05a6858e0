#include "onboarding/OnboardingTypes.h"

#include "account/AccountTypes.h"
#include "connectors/views/ConnectorsTypes.h"
#include "settings/SettingsTypes.h"

// Made by the build from the module's QML_ELEMENT types.
void qml_register_types_Velmo_Onboarding();

namespace velmo {

void registerOnboardingTypes() {
    static bool done = false;
    if (done)
        return;
    done = true;
    registerSettingsTypes();
    registerAccountTypes();
    registerConnectorsTypes();
    qml_register_types_Velmo_Onboarding();
}

}  // namespace velmo
