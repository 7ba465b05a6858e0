#pragma once
// The brand mark as a Qt Quick item. QML uses it through BrandMark (":/app/BrandMark.qml"),
// which adds the accessible name; the item lays out 1.5 × markHeight by markHeight and
// draws the mark centred in whatever size it is given.
#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include "design/BrandMark.h"

namespace velmo {

class BrandMarkItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(BrandMarkPainter)
    Q_PROPERTY(Style style READ style WRITE setStyle NOTIFY styleChanged)
    Q_PROPERTY(double markHeight READ markHeight WRITE setMarkHeight NOTIFY markHeightChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
public:
    enum Style { L1, L1Dark, L4, Template };
    Q_ENUM(Style)

    explicit BrandMarkItem(QQuickItem* parent = nullptr);

    Style style() const { return style_; }
    void setStyle(Style style);
    double markHeight() const { return markHeight_; }
    void setMarkHeight(double height);
    QColor color() const { return color_; }
    void setColor(const QColor& color);

    BrandMark mark() const;
    void paint(QPainter* painter) override;

signals:
    void styleChanged();
    void markHeightChanged();
    void colorChanged();

private:
    void relayout();

    Style style_ = L1;
    double markHeight_ = 26;
    QColor color_;
};

}  // namespace velmo
