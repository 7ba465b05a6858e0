/*
 * Adds the mark's pixmap at eight sizes to one icon, which QIcon::fromTheme returns when the theme
 * has no match.
 */
#include "design/AppIcon.h"

#include <QPixmap>

#include "design/BrandImages.h"

namespace velmo::AppIcon {

QImage image(int side) { return BrandImages::appIcon(side); }

QIcon icon() {
    QIcon drawn;
    for (int side : {16, 22, 24, 32, 48, 64, 128, 256})
        drawn.addPixmap(QPixmap::fromImage(image(side)));
    return QIcon::fromTheme(QString::fromLatin1(themeName), drawn);
}

}  // namespace velmo::AppIcon
