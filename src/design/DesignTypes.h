#pragma once

namespace velmo {

// Makes the design values and the shell's shared items known to QML; call once after the
// application object exists and before any QML is loaded.
//   import Velmo.Design   Theme, TextScale, ScaledFont, Motion (singletons), BrandMark
//   import Velmo.App      AppUpdate (singleton)
void registerDesignTypes();

}  // namespace velmo
