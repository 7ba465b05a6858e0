/*
 * Works out where the island sits, as plain arithmetic with no state kept between calls. An anchor
 * is the middle of the window's top edge: anchor picks a starting one from stored text or a
 * default, and frame turns one into window geometry. Both frame and settle choose a screen with
 * screenAt, then use onScreen and push to bring the drawn part inside its available area; settle
 * moves the anchor itself, without the elastic slack frame allows in a drag.
 */
#include "island/IslandPlacement.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace velmo {

namespace IslandPlacement {

namespace {

QString shortest(double v) {
    if (v == 0)
        v = 0;  // no "-0"
    // The fewest digits that still read back as the same double, so parseAnchor recovers the exact
    // point.
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

std::optional<double> finiteNumber(const QString& text) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// The vertical screen test grows the geometry by 1 above and below.
bool holds(const QRectF& geometry, QPointF p) {
    return geometry.adjusted(0, -1, 0, 1).contains(p);
}

// The shift that brings one axis inside the inner range, 0 if it is already there. A span too long
// to fit is centred or aligned to the start: 0..300 in 10..210 gives -40 centred, 10 otherwise.
double offset(double minEdge, double maxEdge, double innerMin, double innerMax, bool centre) {
    if (maxEdge - minEdge > innerMax - innerMin) {
        if (centre)
            return std::round((innerMin + innerMax) / 2 - (minEdge + maxEdge) / 2);
        return innerMin - minEdge;
    }
    if (minEdge < innerMin)
        return innerMin - minEdge;
    if (maxEdge > innerMax)
        return innerMax - maxEdge;
    return 0;
}

bool fits(const QRectF& r, const QRectF& inner, bool horizontal) {
    return horizontal ? r.width() <= inner.width() : r.height() <= inner.height();
}

}  // namespace

QString anchorText(QPointF p) { return QStringLiteral("{%1, %2}").arg(shortest(p.x()), shortest(p.y())); }

std::optional<QPointF> parseAnchor(const QString& text) {
    QString t = text.trimmed();
    if (!t.startsWith(QLatin1Char('{')) || !t.endsWith(QLatin1Char('}')))
        return std::nullopt;
    const QStringList parts = t.mid(1, t.size() - 2).split(QLatin1Char(','));
    if (parts.size() != 2)
        return std::nullopt;
    const auto x = finiteNumber(parts[0].trimmed());
    const auto y = finiteNumber(parts[1].trimmed());
    if (!x || !y)
        return std::nullopt;
    return QPointF(*x, *y);
}

QPointF anchor(const std::optional<QString>& stored, const std::vector<Screen>& screens, int primary) {
    if (stored) {
        if (const auto p = parseAnchor(*stored)) {
            // With the 1 added here and the growth in holds, a screen spanning y 0 to 1080 accepts
            // anchors from -2 to 1080. An anchor on no current screen falls through to the
            // default.
            for (const Screen& s : screens)
                if (holds(s.geometry, QPointF(p->x(), p->y() + 1)))
                    return *p;
        }
    }
    if (screens.empty())
        return QPointF(0, topGap);
    const Screen& s = screens[primary >= 0 && primary < int(screens.size()) ? primary : 0];
    return QPointF(s.available.x() + s.available.width() / 2, s.available.top() + topGap);
}

// The first screen in list order wins where several contain the point. The result is -1 only when
// there are no screens.
int screenAt(QPointF p, const std::vector<Screen>& screens, int primary) {
    for (size_t i = 0; i < screens.size(); ++i)
        if (screens[i].geometry.contains(p))
            return int(i);
    if (primary >= 0 && primary < int(screens.size()))
        return primary;
    return screens.empty() ? -1 : 0;
}

std::optional<QRectF> onScreen(QPointF anchor, const QRectF& drawn, double contentWidth) {
    if (drawn.isNull())
        return std::nullopt;
    // The drawn rectangle is relative to content centred on the anchor: anchor x 500, content
    // width 200 and drawn x 10 put its left edge at 410.
    return QRectF(anchor.x() - contentWidth / 2 + drawn.x(), anchor.y() + drawn.y(), drawn.width(), drawn.height());
}

QPointF push(const QRectF& rect, const QRectF& bounds, double inset) {
    const QRectF inner = bounds.adjusted(inset, inset, -inset, -inset);
    return QPointF(offset(rect.left(), rect.right(), inner.left(), inner.right(), true),
                   offset(rect.top(), rect.bottom(), inner.top(), inner.bottom(), false));
}

// Weakens a push so that part of the overhang remains. That part grows ever more slowly towards
// give: an overhang equal to give keeps about half of it.
double elastic(double d) {
    if (d == 0)
        return 0;
    const double a = std::abs(d);
    return d - std::copysign(std::round(give * a / (a + give)), d);
}

QRect frame(const Request& r, const std::vector<Screen>& screens, int primary) {
    double x = std::round(r.anchor.x() - r.size.width() / 2);
    double y = r.anchor.y();
    const int s = screenAt(r.probe, screens, primary);
    if (s >= 0) {
        if (const auto drawn = onScreen(r.anchor, r.drawn, r.contentWidth)) {
            const QRectF& visible = screens[s].available;
            QPointF d = push(*drawn, visible, margin);
            if (r.dragging) {
                const QRectF inner = visible.adjusted(margin, margin, -margin, -margin);
                // An axis too long to fit keeps its full push, which holds it centred or
                // top-aligned during the drag.
                if (fits(*drawn, inner, true))
                    d.setX(elastic(d.x()));
                if (fits(*drawn, inner, false))
                    d.setY(elastic(d.y()));
            }
            x += d.x();
            y += d.y();
        }
    }
    return QRect(int(std::lround(x)), int(std::lround(y)), int(std::lround(r.size.width())), int(std::lround(r.size.height())));
}

QPointF settle(QPointF dragAnchor, QPointF pointer, const QRectF& drawn, double contentWidth,
               const std::vector<Screen>& screens, int primary) {
    const int s = screenAt(pointer, screens, primary);
    if (s < 0)
        return dragAnchor;
    if (const auto r = onScreen(dragAnchor, drawn, contentWidth))
        return dragAnchor + push(*r, screens[s].available, margin);
    return dragAnchor;
}

QPointF glideAt(QPointF from, QPointF to, double elapsedMs, double devicePixelRatio) {
    const double t = std::clamp(elapsedMs / glideMs, 0.0, 1.0);
    if (t >= 1)
        return to;
    // Cubic ease-out: halfway through the time, 0.875 of the distance is covered.
    const double e = 1 - std::pow(1 - t, 3);
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
    // Rounds to whole device pixels: 87.5 stays at ratio 2 but becomes 88 at ratio 1.
    auto snap = [ratio](double v) { return std::round(v * ratio) / ratio; };
    return QPointF(snap(from.x() + e * (to.x() - from.x())), snap(from.y() + e * (to.y() - from.y())));
}

}  // namespace IslandPlacement

}  // namespace velmo
