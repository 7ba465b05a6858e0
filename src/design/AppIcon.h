#pragma once
// The application's icon for windows and the tray: the desktop's themed icon of the
// application's id (installed with it into the hicolor theme, like the desktop entry's
// Icon=) when the theme has one, else the brand mark drawn here at the usual sizes.
#include <QIcon>
#include <QImage>

namespace velmo::AppIcon {

inline constexpr const char* themeName = "ai.velmo.Velmo";
// The one-colour mark of the same id, for panels that tint their icons to their own
// colours (installed as hicolor/symbolic/apps/ai.velmo.Velmo-symbolic.svg).
inline constexpr const char* symbolicThemeName = "ai.velmo.Velmo-symbolic";

// The brand mark's icon at one size, `side` pixels square.
QImage image(int side);
// The themed icon, with the drawn mark as its fallback.
QIcon icon();

}  // namespace velmo::AppIcon
