#pragma once

namespace velmo {

// Makes the module Velmo.Onboarding known to QML (the guide's model). Call once after
// the application object exists and before any QML is loaded.
void registerOnboardingTypes();

}  // namespace velmo
