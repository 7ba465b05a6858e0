#pragma once
// Reading pictures in tests: the colour under a point given in points, colour
// comparisons with a tolerance, and a readable colour for failure messages.
#include <QColor>
#include <QImage>
#include <QString>
#include <cmath>

namespace velmo::test {

// Straight (not premultiplied) colour of the pixel under (x, y) points.
inline QColor pixelAt(const QImage& image, double x, double y) {
    const double dpr = image.devicePixelRatio();
    return image.convertToFormat(QImage::Format_ARGB32).pixelColor(int(x * dpr), int(y * dpr));
}

inline bool nearColour(const QColor& a, const QColor& b, int tolerance = 3, bool alpha = true) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && (!alpha || std::abs(a.alpha() - b.alpha()) <= tolerance);
}

inline QString describeColour(const QColor& c) {
    return QString("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

}  // namespace velmo::test
