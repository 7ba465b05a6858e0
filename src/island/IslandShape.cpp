/*
 * Builds two regions from the same frames, one for drawing and one for presses. Drawing gives each
 * part a corner radius and a rounded outline, while input adds plain rectangles, so the input
 * region covers everything the drawn one does. Both skip frames without a positive width and
 * height, and nothing is kept between calls.
 */
#include "island/IslandShape.h"

#include <QPainterPath>
#include <QPolygon>
#include <QStringList>
#include <algorithm>

namespace velmo {

namespace {

bool drawnFrame(const QRectF& r) { return r.width() > 0 && r.height() > 0; }

}  // namespace

double IslandShape::radiusOf(const QString& name, const QSizeF& size) {
    static const QStringList cards{QStringLiteral("chooser"), QStringLiteral("history"), QStringLiteral("answer")};
    // Half the shorter side is the largest radius that fits: a 300 by 40 card gets 20, a 300 by
    // 200 card gets 26.
    const double capsule = std::min(size.width(), size.height()) / 2;
    return cards.contains(name) ? std::min(cardRadius, capsule) : capsule;
}

QRegion IslandShape::partRegion(const QRectF& frame, double radius) {
    const QRect whole = frame.toAlignedRect();
    if (whole.isEmpty())
        return {};
    if (radius < 1)
        return QRegion(whole);
    QPainterPath path;
    path.addRoundedRect(QRectF(whole), radius, radius);
    // Turning the curve into a polygon rounds its points, so the intersection keeps the result
    // within the aligned frame.
    return QRegion(path.toFillPolygon().toPolygon(), Qt::WindingFill) & whole;
}

QRegion IslandShape::drawn(const QHash<QString, QRectF>& frames, const QList<Popup>& popups) {
    QRegion out;
    for (auto it = frames.cbegin(); it != frames.cend(); ++it)
        if (drawnFrame(it.value()))
            out += partRegion(it.value(), radiusOf(it.key(), it.value().size()));
    for (const Popup& popup : popups)
        if (drawnFrame(popup.frame))
            out += partRegion(popup.frame, popup.radius);
    return out;
}

QRegion IslandShape::input(const QHash<QString, QRectF>& frames, const QList<Popup>& popups) {
    QRectF row;
    for (const char* name : {"pill", "open", "close"}) {
        // A missing name yields a null rectangle, which fails the size test and leaves the span
        // alone.
        const QRectF r = frames.value(QLatin1String(name));
        if (drawnFrame(r))
            row = row.isNull() ? r : row.united(r);
    }
    QRegion out;
    for (const QRectF& r : frames)
        if (drawnFrame(r))
            out += r.toAlignedRect();
    for (const Popup& popup : popups)
        if (drawnFrame(popup.frame))
            out += popup.frame.toAlignedRect();
    if (!row.isNull())
        out += row.toAlignedRect();
    return out;
}

}  // namespace velmo
