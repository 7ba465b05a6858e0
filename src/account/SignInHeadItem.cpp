/*
 * Paints one still frame of the eyes head; the implicit size follows headHeight, 51 by 34 at the
 * default of 34.
 */
#include "account/SignInHeadItem.h"

#include <QPainter>

#include "design/eyes/LitHead.h"

namespace velmo {

SignInHeadItem::SignInHeadItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitWidth(1.5 * headHeight_);
    setImplicitHeight(headHeight_);
    setAntialiasing(true);
}

EyeChannels SignInHeadItem::channels() {
    EyeChannels c = EyeChannels::rest();
    for (EyeSide* eye : {&c.left, &c.right}) {
        eye->size = 0.86;
        eye->glow = 0.78;
    }
    return c;
}

void SignInHeadItem::setHeadHeight(double height) {
    if (qFuzzyCompare(headHeight_, height))
        return;
    headHeight_ = height;
    setImplicitWidth(1.5 * height);
    setImplicitHeight(height);
    emit headHeightChanged();
    update();
}

void SignInHeadItem::paint(QPainter* painter) {
    // The head keeps headHeight while the rectangle takes the item's actual size, so a layout that
    // stretches the item changes only the rectangle.
    LitHead{channels(), EyeTint::warm, headHeight_}.paint(*painter, QRectF(0, 0, width(), height()));
}

}  // namespace velmo
