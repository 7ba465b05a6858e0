#pragma once
// The two eye lights: for each eye a wide glow disc and a small bright core, placed,
// sized and dimmed by the channels. Sizes are fractions of the head height, so the
// lights scale with it. The brand mark draws them at rest; the lit head inside its
// outline with 1.2 × larger lights.
#include <QPointF>
#include <QSizeF>

#include "design/eyes/EyeRig.h"

class QPainter;
class QColor;

namespace velmo {

struct EyeLights {
    EyeChannels channels;
    EyeTint tint = EyeTint::warm;
    double height = 24;
    double lightScale = 1;

    // The lights lay out 1.2 × height wide and height tall.
    QSizeF size() const { return {1.2 * height, height}; }
    // Draws them about `centre`, the middle of their frame.
    void paint(QPainter& painter, QPointF centre) const;

    // The light colour of a tint.
    static QColor colour(EyeTint tint);
    // The brand mark's lights: at rest, warm, light scale 1.
    static void paintResting(QPainter& painter, QPointF centre, double height, double lightScale);
};

}  // namespace velmo
