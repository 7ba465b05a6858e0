#pragma once
// Soft shadows for drawings made with QPainter: the shape's coverage, blurred, in one
// colour. Used by the lit head and by the application icon.
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>

namespace velmo {

struct ShadowMask {
    QImage image;  // premultiplied ARGB with the device pixel ratio it was made for
    QRectF rect;   // where to draw it, in the coordinates of the shape

    bool isNull() const { return image.isNull(); }
    void draw(QPainter& painter) const;

    // The shape blurred by `radius` points (a Gaussian of that standard deviation) and
    // coloured with `color` (its alpha included), `dpr` pixels a point.
    static ShadowMask of(const QPainterPath& shape, const QColor& color, double radius, double dpr);
    // The same from a coverage image already drawn (alpha only), `rect` in points.
    static ShadowMask ofCoverage(const QImage& coverage, const QRectF& rect, const QColor& color, double radius,
                                 double dpr);
    // Moved by `dx`, `dy` points.
    ShadowMask translated(double dx, double dy) const;
};

}  // namespace velmo
