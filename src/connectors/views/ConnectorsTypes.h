#pragma once

namespace velmo {

// Makes the module Velmo.Connectors known to QML (connector tiles, cards, pickers and
// connect pages with their models). Call once after the application object exists and
// before any QML is loaded; calling it also keeps the linker from dropping the module's
// registrations out of the static library.
void registerConnectorsTypes();

}  // namespace velmo
