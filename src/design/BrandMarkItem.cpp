/*
 * Carries QML properties over to BrandMark: each setter drops an unchanged value, otherwise stores
 * it, signals and asks for a repaint, and paint() builds a fresh mark from the current values.
 */
#include "design/BrandMarkItem.h"

#include <QPainter>

#include "design/Theme.h"

namespace velmo {

BrandMarkItem::BrandMarkItem(QQuickItem* parent) : QQuickPaintedItem(parent), color_(Theme::ink()) {
    setAntialiasing(true);
    relayout();
}

void BrandMarkItem::setStyle(Style style) {
    if (style_ == style)
        return;
    style_ = style;
    emit styleChanged();
    update();
}

void BrandMarkItem::setMarkHeight(double height) {
    if (qFuzzyCompare(markHeight_, height) || height < 0)
        return;
    markHeight_ = height;
    // Only the height changes the implicit size; updating it before the signal lets handlers read
    // the new size.
    relayout();
    emit markHeightChanged();
    update();
}

void BrandMarkItem::setColor(const QColor& color) {
    if (color_ == color)
        return;
    color_ = color;
    emit colorChanged();
    update();
}

void BrandMarkItem::relayout() {
    setImplicitWidth(1.5 * markHeight_);
    setImplicitHeight(markHeight_);
}

BrandMark BrandMarkItem::mark() const {
    switch (style_) {
    case L1Dark:
        return {BrandMark::Style::l1(true), markHeight_};
    case L4:
        return {BrandMark::Style::l4(), markHeight_};
    case Template:
        return {BrandMark::Style::templateMark(), markHeight_};
    // L1 leaves the switch to share the final return with values outside the enum.
    case L1:
        break;
    }
    return {BrandMark::Style::l1(false), markHeight_};
}

void BrandMarkItem::paint(QPainter* painter) {
    mark().paint(*painter, QRectF(0, 0, width(), height()), color_);
}

}  // namespace velmo
