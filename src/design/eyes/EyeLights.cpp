/*
 * Paints each eye as two radial gradients, a wide glow and then a small core on top, both scaled
 * from the head height. The tint picks the light's colour, while the channels set place, size and
 * strength. The painter's state is saved first and restored at the end.
 */
#include "design/eyes/EyeLights.h"

#include <QPainter>
#include <QRadialGradient>
#include <algorithm>

#include "design/Theme.h"

namespace velmo {

namespace {

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(float(alpha));
    return c;
}

}  // namespace

QColor EyeLights::colour(EyeTint tint) { return tint == EyeTint::error ? Theme::eyeError() : Theme::eyeGlow(); }

void EyeLights::paint(QPainter& p, QPointF centre) const {
    const QColor c = colour(tint);
    const double spacing = 1.5 * height * 0.4;
    const double frost = channels.frost;
    const double base = p.opacity();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    for (int side : {-1, 1}) {
        const EyeSide& eye = side < 0 ? channels.left : channels.right;
        const QPointF at(centre.x() + spacing * eye.x + spacing * side / 2, centre.y() + height * eye.y);
        // Full frost halves the light: at frost 0.6 and glow 1 the strength is 0.7.
        const double strength = (1 - frost / 2) * std::clamp(eye.glow, 0.0, 1.0);
        if (strength <= 0)
            continue;

        // Frost widens only the glow, not the core: at height 24, light scale 1, size 1 and frost
        // 0.6 the radius is 1.3 × 5.52, about 7.2.
        const double glowRadius = (1 + frost / 2) * 0.23 * height * lightScale * eye.size;
        if (glowRadius > 0) {
            QRadialGradient glow(at, glowRadius);
            glow.setColorAt(0, c);
            glow.setColorAt(0.4, withAlpha(c, 0.55));
            glow.setColorAt(1, withAlpha(c, 0));
            // setOpacity replaces the painter's opacity, so the caller's own is multiplied back
            // in.
            p.setOpacity(base * strength * 0.8);
            p.setBrush(glow);
            p.drawEllipse(at, glowRadius, glowRadius);
        }

        const double coreRadius = 0.07 * height * lightScale * eye.size;
        if (coreRadius > 0) {
            QRadialGradient core(at, coreRadius);
            core.setColorAt(0, Theme::eyeCore());
            core.setColorAt(0.45, c);
            core.setColorAt(1, c);
            p.setOpacity(base * strength);
            p.setBrush(core);
            p.drawEllipse(at, coreRadius, coreRadius);
        }
    }
    p.restore();
}

void EyeLights::paintResting(QPainter& painter, QPointF centre, double height, double lightScale) {
    EyeLights{EyeChannels::rest(), EyeTint::warm, height, lightScale}.paint(painter, centre);
}

}  // namespace velmo
