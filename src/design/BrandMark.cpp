/*
 * Draws the mark as vector shapes. paint() centres a frame of the mark's own size in the bounds
 * and passes it to the method of the chosen style, and render() sends the same drawing to a
 * transparent image. The styles share one head outline and take their measures from the height or
 * the frame. The l1 eyes come from a replaceable function held once for the whole process.
 */
#include "design/BrandMark.h"

#include <QLinearGradient>
#include <QPainter>

#include "design/eyes/EyeLights.h"

namespace velmo {

QPainterPath BrandGeometry::outline(const QRectF& rect) {
    const double cx = rect.center().x();
    const double w2 = rect.width() / 2;
    const double top = rect.top();
    const double h = rect.height();
    // Here u runs from -1 to 1 across the width and v from 0 to 1 downwards: in a 39 × 26 frame at
    // the origin, pt(0.44, 1) is (28.08, 26).
    auto pt = [&](double u, double v) { return QPointF(cx + u * w2, top + v * h); };

    QPainterPath path;
    path.moveTo(pt(0, 0));
    // The control points on both sides of (1, 0.58) share u = 1, so the two curves meet there
    // without a corner.
    path.cubicTo(pt(0.88, 0), pt(1, 0.3828), pt(1, 0.58));
    path.cubicTo(pt(1, 0.7732), pt(0.88, 1), pt(0.44, 1));
    path.lineTo(pt(-0.44, 1));
    path.cubicTo(pt(-0.88, 1), pt(-1, 0.7732), pt(-1, 0.58));
    path.cubicTo(pt(-1, 0.3828), pt(-0.88, 0), pt(0, 0));
    path.closeSubpath();
    return path;
}

QPainterPath BrandOutline::path(const QRectF& rect) const {
    return BrandGeometry::outline(rect.adjusted(inset, inset, -inset, -inset));
}

namespace {

BrandMark::EyeLightsPainter& eyeLightsPainter() {
    static BrandMark::EyeLightsPainter painter = EyeLights::paintResting;
    return painter;
}

QColor rgb(int r, int g, int b) { return QColor(r, g, b); }

}  // namespace

void BrandMark::setEyeLightsPainter(EyeLightsPainter painter) {
    // Calling an empty std::function throws, so an empty painter is replaced by the default before
    // it is stored.
    eyeLightsPainter() = painter ? std::move(painter) : EyeLightsPainter(EyeLights::paintResting);
}

void BrandMark::paint(QPainter& painter, const QRectF& bounds, const QColor& foreground) const {
    const QSizeF s = size();
    // The bounds only place the frame and never scale it: height 26 in 100 × 100 bounds gives 39 ×
    // 26 at (30.5, 37).
    const QRectF frame(bounds.center().x() - s.width() / 2, bounds.center().y() - s.height() / 2, s.width(),
                       s.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    switch (style_.kind) {
    case Style::Kind::l1:
        paintL1(painter, frame);
        break;
    case Style::Kind::l4:
        paintL4(painter, frame, foreground);
        break;
    case Style::Kind::templateMark:
        paintTemplate(painter, frame, foreground);
        break;
    }
    painter.restore();
}

void BrandMark::paintL1(QPainter& p, const QRectF& frame) const {
    const QPainterPath head = BrandOutline{}.path(frame);
    QLinearGradient shade(QPointF(frame.center().x(), frame.top()), QPointF(frame.center().x(), frame.bottom()));
    shade.setColorAt(0, style_.dark ? rgb(243, 238, 228) : rgb(251, 248, 241));
    shade.setColorAt(1, style_.dark ? rgb(217, 209, 192) : rgb(238, 231, 217));
    p.fillPath(head, shade);

    if (!style_.dark) {
        // A stroke lies half on each side of its path, hence the inset of width / 2. At height 26
        // the width is 1, not 0.338, and the inset 0.5.
        const double width = l1BorderWidth(height_);
        QPen pen(rgb(226, 218, 203), width);
        pen.setJoinStyle(Qt::RoundJoin);
        p.strokePath(BrandOutline{}.insetBy(width / 2).path(frame), pen);
    }

    const QPointF eyes(frame.left() + 0.75 * height_, frame.top() + 0.58 * height_);
    eyeLightsPainter()(p, eyes, height_, 1.0);
}

void BrandMark::paintL4(QPainter& p, const QRectF& frame, const QColor& fg) const {
    const double f = height_;
    const double w = frame.width();
    const double h = frame.height();
    const double line = 0.055 * f;
    QPen outlinePen(fg, line);
    outlinePen.setJoinStyle(Qt::RoundJoin);
    p.strokePath(BrandOutline{line / 2}.path(frame), outlinePen);

    for (double x : {0.3 * w, 0.7 * w}) {
        const QPointF centre(frame.left() + x, frame.top() + 0.58 * h);
        p.setPen(Qt::NoPen);
        p.setBrush(fg);
        p.drawEllipse(centre, 0.075 * f, 0.075 * f);
        // The inner save keeps the 0.28 opacity to the ring; without the restore the second eye's
        // dot would be drawn faint too.
        p.save();
        p.setOpacity(0.28);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(fg, 0.04 * f));
        p.drawEllipse(centre, 0.15 * f, 0.15 * f);
        p.restore();
    }
}

QPainterPath BrandMark::templatePath(const QRectF& frame) const {
    const double r = 0.107 * height_;
    QPainterPath path = BrandGeometry::outline(frame);
    path.addEllipse(QPointF(frame.left() + 0.3 * frame.width(), frame.top() + 0.58 * frame.height()), r, r);
    path.addEllipse(QPointF(frame.left() + 0.7 * frame.width(), frame.top() + 0.58 * frame.height()), r, r);
    // A point in an eye lies inside both the head and an ellipse, an even count, so it stays
    // unfilled.
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

void BrandMark::paintTemplate(QPainter& p, const QRectF& frame, const QColor& fg) const {
    p.fillPath(templatePath(frame), fg);
}

QImage BrandMark::render(double devicePixelRatio, const QColor& foreground) const {
    const QSizeF s = size();
    // At least one pixel each way, because a painter cannot draw on an empty image. Height 26 at
    // ratio 1.5 gives 59 × 39 pixels.
    QImage image(qMax(1, qRound(s.width() * devicePixelRatio)), qMax(1, qRound(s.height() * devicePixelRatio)),
                 QImage::Format_ARGB32_Premultiplied);
    // Set before the painter starts, so that paint() can work in points without a scale of its
    // own.
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, QRectF(QPointF(0, 0), s), foreground);
    painter.end();
    return image;
}

}  // namespace velmo
