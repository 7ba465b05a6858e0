#pragma once
// The eyes character standing still: the cream head (the brand outline with a soft
// elliptical light and two shadows), a highlight, and the eye lights clipped to the
// head, the whole tilted and squashed about its bottom centre. The animated eyes, the
// gaze head, the exported pictures and any view that shows a still head all draw it.
#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include "design/eyes/EyeRig.h"

class QPainter;

namespace velmo {

struct LitHead {
    EyeChannels channels;
    EyeTint tint = EyeTint::warm;
    double height = 24;

    // The colour of the head's shadows.
    static QColor shade() { return QColor(80, 60, 30); }
    // The lights inside the head are this much larger than the brand mark's.
    static constexpr double lightScale = 1.2;

    // The head lays out 1.5 × height wide and height tall.
    QSizeF size() const { return {1.5 * height, height}; }
    // Draws it centred in `bounds`.
    void paint(QPainter& painter, const QRectF& bounds) const;
};

}  // namespace velmo
