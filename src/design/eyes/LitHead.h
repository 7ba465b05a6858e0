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
    // Draws it centred in `bounds`: the body, then the lights.
    void paint(QPainter& painter, const QRectF& bounds) const;
    // The head without its lights (shadows, fill, highlight), which depends only on the
    // height, the tilt, the squash and the pixel density: animated eyes keep it as a picture.
    void paintBody(QPainter& painter, const QRectF& bounds) const;
    // The eye lights, clipped to the head.
    void paintLights(QPainter& painter, const QRectF& bounds) const;

private:
    // Moves the painter to the head's own space: tilted and squashed about its bottom centre.
    void place(QPainter& painter, const QRectF& bounds) const;
};

}  // namespace velmo
