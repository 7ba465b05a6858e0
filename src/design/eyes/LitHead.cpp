#include "design/eyes/LitHead.h"

#include <QPainter>
#include <QRadialGradient>
#include <cmath>
#include <map>

#include "design/BrandMark.h"
#include "design/eyes/EyeLights.h"
#include "design/eyes/ShadowMask.h"

namespace velmo {

namespace {

QColor shadeAt(double opacity) {
    QColor c = LitHead::shade();
    c.setAlphaF(float(opacity));
    return c;
}

// The head's two shadows: a tight one close under it and a wide faint one further down
// (the shadow of the head and its first shadow together). They depend only on the
// height and the pixel density, so they are made once for each.
struct HeadShadows {
    ShadowMask near;
    ShadowMask far;
};

HeadShadows makeShadows(double height, double dpr) {
    const QRectF frame(0, 0, 1.5 * height, height);
    const QPainterPath head = BrandOutline{}.path(frame);
    HeadShadows s;
    s.near = ShadowMask::of(head, shadeAt(0.28), 0.025 * height, dpr).translated(0, 0.06 * height);

    const double margin = std::ceil(3 * 0.1 * height + 2);
    const QRectF rect = frame.united(s.near.rect).adjusted(-margin, -margin, margin, margin);
    QImage coverage(qMax(1, int(std::ceil(rect.width() * dpr))), qMax(1, int(std::ceil(rect.height() * dpr))),
                    QImage::Format_ARGB32_Premultiplied);
    coverage.fill(Qt::transparent);
    coverage.setDevicePixelRatio(dpr);
    QPainter p(&coverage);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.translate(-rect.topLeft());
    s.near.draw(p);
    p.fillPath(head, Qt::black);
    p.end();
    s.far = ShadowMask::ofCoverage(coverage, rect, shadeAt(0.12), 0.1 * height, dpr).translated(0, 0.12 * height);
    return s;
}

const HeadShadows& shadowsFor(double height, double dpr) {
    static std::map<std::pair<double, double>, HeadShadows> cache;
    // Keys are rounded so that a painter's float scale does not make a new entry each time.
    const std::pair key{std::round(height * 100) / 100, std::round(dpr * 100) / 100};
    auto it = cache.find(key);
    if (it == cache.end()) {
        if (cache.size() >= 32)
            cache.clear();
        it = cache.emplace(key, makeShadows(key.first, key.second)).first;
    }
    return it->second;
}

}  // namespace

void LitHead::paint(QPainter& p, const QRectF& bounds) const {
    paintBody(p, bounds);
    paintLights(p, bounds);
}

void LitHead::place(QPainter& p, const QRectF& bounds) const {
    const double h = height;
    const double w = 1.5 * h;
    const QRectF frame(bounds.center().x() - w / 2, bounds.center().y() - h / 2, w, h);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.translate(frame.topLeft());
    // Rotation first, then the squash, both about the bottom centre.
    p.translate(w / 2, h);
    if (channels.squash > 0)
        p.scale(1 / channels.squash, channels.squash);
    p.rotate(channels.tilt);
    p.translate(-w / 2, -h);
}

void LitHead::paintBody(QPainter& p, const QRectF& bounds) const {
    if (height <= 0)
        return;
    const double h = height;
    const double w = 1.5 * h;
    // Pixels per point where the head is drawn, before its own tilt and squash.
    const QTransform device = p.deviceTransform();
    const double dpr = std::max(0.25, std::sqrt(std::abs(device.determinant())));

    p.save();
    place(p, bounds);
    const QRectF local(0, 0, w, h);
    const QPainterPath head = BrandOutline{}.path(local);

    const HeadShadows& shadows = shadowsFor(h, dpr);
    shadows.far.draw(p);
    shadows.near.draw(p);

    // The head: an elliptical light whose centre sits up and to the left, reaching the full
    // width and height away.
    QRadialGradient light(QPointF(0, 0), 1);
    light.setColorAt(0, QColor(255, 255, 255));
    light.setColorAt(0.45, QColor(244, 237, 224));
    light.setColorAt(0.85, QColor(217, 202, 174));
    light.setColorAt(1, QColor(201, 183, 148));
    QBrush headBrush(light);
    headBrush.setTransform(QTransform::fromTranslate(0.42 * w, 0.18 * h).scale(w, h));
    p.fillPath(head, headBrush);

    // The highlight: an ellipse fading out from its centre to its edge.
    const QRectF shine(0.41 * w - 0.225 * w, 0.2 * h - 0.12 * h, 0.45 * w, 0.24 * h);
    QRadialGradient glint(QPointF(0, 0), 1);
    glint.setColorAt(0, QColor(255, 255, 255, 230));
    glint.setColorAt(1, QColor(255, 255, 255, 0));
    QBrush shineBrush(glint);
    shineBrush.setTransform(QTransform::fromTranslate(shine.center().x(), shine.center().y())
                                .scale(shine.width() / 2, shine.height() / 2));
    p.setPen(Qt::NoPen);
    p.setBrush(shineBrush);
    p.drawEllipse(shine);
    p.restore();
}

void LitHead::paintLights(QPainter& p, const QRectF& bounds) const {
    if (height <= 0)
        return;
    const double h = height;
    const double w = 1.5 * h;
    p.save();
    place(p, bounds);
    p.setClipPath(BrandOutline{}.path(QRectF(0, 0, w, h)), Qt::IntersectClip);
    EyeLights{channels, tint, h, lightScale}.paint(p, QPointF(w / 2, 0.58 * h));
    p.restore();
}

}  // namespace velmo
