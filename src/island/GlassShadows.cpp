/*
 * paint draws a cached list of shadow masks, one per layer, and rebuilds it first when the inputs
 * it was made from differ. Size, radius and panel changes only ask for a repaint, so several of
 * them before the next paint cost one rebuild. casting decides whether anything is drawn, and
 * itemChange keeps it tied to the window the item is in.
 */
#include "island/GlassShadows.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include "island/IslandPanel.h"

namespace velmo {

const std::vector<GlassShadows::Layer>& GlassShadows::layers() {
    static const std::vector<Layer> all{{0.05, 1, 1}, {0.07, 10, 6}, {0.05, 24, 14}};
    return all;
}

GlassShadows::GlassShadows(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void GlassShadows::setRadius(double r) {
    if (qFuzzyCompare(r, radius_))
        return;
    radius_ = r;
    emit radiusChanged();
    update();
}

// In a window that is not an IslandPanel, or in none, the shadows are cast.
bool GlassShadows::casting() const {
    auto* panel = qobject_cast<IslandPanel*>(window());
    return !panel || panel->shadows();
}

void GlassShadows::itemChange(ItemChange change, const ItemChangeData& data) {
    if (change == ItemSceneChange) {
        // The hook to the former panel goes first, or its changes would still repaint this item
        // after the move.
        disconnect(panelHook_);
        if (auto* panel = qobject_cast<IslandPanel*>(data.window))
            panelHook_ = connect(panel, &IslandPanel::shadowsChanged, this, [this] {
                update();
                emit castingChanged();
            });
    }
    QQuickPaintedItem::itemChange(change, data);
    if (change == ItemSceneChange)
        emit castingChanged();
}

void GlassShadows::paint(QPainter* painter) {
    if (!casting())
        return;
    const QSizeF size(width(), height());
    // An item 200 wide leaves a shape of 200 - 2 * 64 = 72; one of 128 or less leaves nothing to
    // shade.
    const QRectF shape(kMargin, kMargin, size.width() - 2 * kMargin, size.height() - 2 * kMargin);
    if (shape.width() <= 0 || shape.height() <= 0)
        return;
    const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // madeDpr_ starts at 0, which no real pixel ratio equals, so the first paint builds the masks.
    if (size != madeFor_ || radius_ != madeRadius_ || dpr != madeDpr_) {
        QPainterPath path;
        // The corner is held to half the shorter side: radius 16 on a 72 by 20 shape becomes 10.
        const double r = std::min({radius_, shape.width() / 2, shape.height() / 2});
        path.addRoundedRect(shape, r, r);
        masks_.clear();
        for (const Layer& l : layers()) {
            QColor c(0, 0, 0);
            c.setAlphaF(static_cast<float>(l.opacity));
            // A shadow's radius spreads about twice the Gaussian's standard deviation.
            masks_.push_back(ShadowMask::of(path, c, l.blur / 2, dpr).translated(0, l.y));
        }
        madeFor_ = size;
        madeRadius_ = radius_;
        madeDpr_ = dpr;
    }
    for (const ShadowMask& m : masks_)
        m.draw(*painter);
}

}  // namespace velmo
