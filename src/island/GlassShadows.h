#pragma once
// The three soft black shadows under a glass piece of the island, drawn from pre-blurred
// images of the piece's shape. The item reaches `margin` past the piece on every side (so
// the shadows have room); the shape is a rounded rectangle of corner `radius` filling the
// rest. The images are made again only when the size, radius or pixel ratio change. On
// an island panel that has no compositor beneath it draws nothing: the desktop would show
// black where the shadows fade.
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>
#include <vector>

#include "design/eyes/ShadowMask.h"

namespace velmo {

class GlassShadows : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(double margin READ margin CONSTANT)
    // False on an island panel without a compositor: nothing is drawn.
    Q_PROPERTY(bool casting READ casting NOTIFY castingChanged)
public:
    // Opacity, blur radius and vertical offset of each shadow, in drawing order.
    struct Layer {
        double opacity;
        double blur;
        double y;
    };
    static const std::vector<Layer>& layers();
    static constexpr double kMargin = 64;

    explicit GlassShadows(QQuickItem* parent = nullptr);

    double radius() const { return radius_; }
    void setRadius(double r);
    double margin() const { return kMargin; }
    bool casting() const;

    void paint(QPainter* painter) override;

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;

signals:
    void radiusChanged();
    void castingChanged();

private:
    double radius_ = 0;
    QSizeF madeFor_;
    double madeRadius_ = -1;
    double madeDpr_ = 0;
    std::vector<ShadowMask> masks_;
    QMetaObject::Connection panelHook_;
};

}  // namespace velmo
