#pragma once

namespace velmo {

// Makes the module Velmo.Account known to QML (the account object, the sign-in views and
// the account page). Call once after the application object exists and before any QML is
// loaded; calling it also keeps the linker from dropping the module's registrations out
// of the static library.
void registerAccountTypes();

}  // namespace velmo
