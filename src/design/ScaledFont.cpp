#include "design/ScaledFont.h"

#include <QGuiApplication>
#include <QScreen>

namespace velmo {

namespace {

// QFont takes whole pixel sizes only; a fractional size (13.5, 13 × 1.2) goes in as points
// at the screen's logical resolution, which Qt turns back into exactly those pixels.
double pointsFor(double pixels) {
    double dpi = 96.0;
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (QScreen* screen = gui->primaryScreen())
            dpi = screen->logicalDotsPerInchY();
    return pixels * 72.0 / dpi;
}

QString familyFor(ScaledFont::Design design) {
    switch (design) {
    case ScaledFont::Monospaced:
        return QStringLiteral("Noto Sans Mono CJK KR");
    case ScaledFont::Serif:
        return QStringLiteral("Noto Serif CJK KR");
    case ScaledFont::Default:
    case ScaledFont::Rounded:  // no rounded face is installed; the system face stands in
        break;
    }
    return ScaledFont::family;
}

}  // namespace

QFont ScaledFont::make(const Spec& spec, double scale) {
    QFont font(familyFor(spec.design));
    font.setPointSizeF(pointsFor(spec.size * scale));
    font.setWeight(static_cast<QFont::Weight>(spec.weight));
    // `digits` needs nothing more: the installed faces draw their digits at one width by
    // default (Qt 6.4 cannot switch OpenType features), which the tests check.
    return font;
}

QFont ScaledFont::system(double pixelSize, int weight) { return make({pixelSize, weight, Default, false}, 1.0); }

}  // namespace velmo
