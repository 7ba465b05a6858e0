#pragma once

namespace velmo {

// Makes the module Velmo.Settings known to QML (the settings context and the stored
// preference). Call once after the application object exists and before any QML is
// loaded.
void registerSettingsTypes();

}  // namespace velmo
