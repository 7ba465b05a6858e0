/*
 * Keeps an item's implicit size at 1.5 to 1 with its head height: setting 40 asks for 60 by 40,
 * and a negative height is ignored.
 */
#include "design/eyes/HeadItem.h"

namespace velmo {

HeadItem::HeadItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitWidth(1.5 * headHeight_);
    setImplicitHeight(headHeight_);
}

void HeadItem::setHeadHeight(double height) {
    if (height < 0 || qFuzzyCompare(headHeight_, height))
        return;
    headHeight_ = height;
    setImplicitWidth(1.5 * height);
    setImplicitHeight(height);
    emit headHeightChanged();
    update();
}

}  // namespace velmo
