/*
 * Makes a soft shadow in three stages: a shape is drawn as coverage, the coverage is blurred by
 * repeated box passes, and the result is coloured into a premultiplied image. Callers may enter at
 * the second stage with coverage of their own. Sizes are in points outside and in pixels during
 * the blur.
 */
#include "design/eyes/ShadowMask.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace velmo {

namespace {

// One box blur pass of width 2r+1 along rows (or columns), in place.
void boxPass(std::vector<float>& a, int width, int height, int r, bool rows) {
    if (r <= 0)
        return;
    const int lines = rows ? height : width;
    const int length = rows ? width : height;
    // The pass works from a copy, because the running sum still has to subtract samples whose
    // places in `a` are already overwritten.
    std::vector<float> line(length);
    const float scale = 1.0f / float(2 * r + 1);
    for (int l = 0; l < lines; ++l) {
        auto index = [&](int i) { return rows ? l * width + i : i * width + l; };
        for (int i = 0; i < length; ++i)
            line[i] = a[index(i)];
        float sum = 0;
        for (int i = -r; i <= r; ++i)
            sum += (i >= 0 && i < length) ? line[i] : 0.0f;
        for (int i = 0; i < length; ++i) {
            a[index(i)] = sum * scale;
            // The window slides by one sample, so the cost does not grow with r: with r = 2, going
            // from i = 5 to 6 drops line[3] and adds line[8].
            const int out = i - r, in = i + r + 1;
            sum += (in < length ? line[in] : 0.0f) - (out >= 0 ? line[out] : 0.0f);
        }
    }
}

// Three box passes whose widths together match a Gaussian of standard deviation `sigma`
// (pixels).
void gaussian(std::vector<float>& a, int width, int height, double sigma) {
    if (sigma <= 0.3)
        return;
    // Three boxes of width w have the variance 3(w² - 1)/12, solved here for w: sigma 2 gives
    // about 4.12, so r = 2 and the width is 5.
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    const int r = std::max(1, int(std::lround((ideal - 1) / 2)));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(a, width, height, r, true);
        boxPass(a, width, height, r, false);
    }
}

}  // namespace

void ShadowMask::draw(QPainter& painter) const {
    if (!image.isNull())
        painter.drawImage(rect, image);
}

ShadowMask ShadowMask::of(const QPainterPath& shape, const QColor& color, double radius, double dpr) {
    // Room for three standard deviations and 2 points more, so the blur is not cut off at the
    // image's edge.
    const double margin = std::ceil(3 * radius + 2);
    const QRectF rect = shape.boundingRect().adjusted(-margin, -margin, margin, margin);
    QImage coverage(qMax(1, int(std::ceil(rect.width() * dpr))), qMax(1, int(std::ceil(rect.height() * dpr))),
                    QImage::Format_Alpha8);
    coverage.fill(0);
    QPainter p(&coverage);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(dpr, dpr);
    p.translate(-rect.topLeft());
    p.fillPath(shape, Qt::black);
    p.end();
    return ofCoverage(coverage, rect, color, radius, dpr);
}

ShadowMask ShadowMask::ofCoverage(const QImage& coverage, const QRectF& rect, const QColor& color, double radius,
                                  double dpr) {
    const QImage alpha = coverage.convertToFormat(QImage::Format_Alpha8);
    const int w = alpha.width(), h = alpha.height();
    std::vector<float> a(std::size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const uchar* line = alpha.constScanLine(y);
        for (int x = 0; x < w; ++x)
            a[std::size_t(y) * w + x] = line[x] / 255.0f;
    }
    gaussian(a, w, h, radius * dpr);

    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    const float ca = float(color.alphaF());
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // The format is premultiplied, so the colour is scaled by the same k as the alpha.
            const float k = std::clamp(a[std::size_t(y) * w + x], 0.0f, 1.0f) * ca;
            line[x] = qRgba(int(std::lround(color.red() * k)), int(std::lround(color.green() * k)),
                            int(std::lround(color.blue() * k)), int(std::lround(255 * k)));
        }
    }
    out.setDevicePixelRatio(dpr);
    // The size is taken back from the whole pixels, or drawing would rescale the image: 10.3
    // points at 2 pixels a point become 21 pixels, so 10.5 points.
    return {out, QRectF(rect.topLeft(), QSizeF(w / dpr, h / dpr))};
}

ShadowMask ShadowMask::translated(double dx, double dy) const { return {image, rect.translated(dx, dy)}; }

}  // namespace velmo
