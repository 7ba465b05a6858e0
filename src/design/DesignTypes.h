#pragma once

namespace velmo {

// Makes the module Velmo.Design known to QML: Theme, TextScale, ScaledFont, Motion
// (singletons), BrandMark and its painter, the symbols and the shared controls, settings
// kit, tile pieces and titled page. Call once after the application object exists
// and before any QML is loaded; calling it also keeps the linker from dropping the
// module's registrations out of the static library.
void registerDesignTypes();

}  // namespace velmo
