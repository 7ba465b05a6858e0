#pragma once

namespace velmo {

// Makes the module Velmo.Island known to QML (the island's models and views). Call once
// after the application object exists and before any QML is loaded; calling it also keeps
// the linker from dropping the module's registrations out of the static library.
void registerIslandTypes();

}  // namespace velmo
