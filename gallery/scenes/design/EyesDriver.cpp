/*
 * Makes animated eyes repeatable by swapping the shared time and pointer sources for its own. The
 * constructor installs the clock, pointFrom the pointer, and settle steps the clock and the eyes
 * together. The destructor takes both sources back out.
 */
#include "EyesDriver.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <cmath>

#include "design/eyes/EyeClock.h"
#include "design/eyes/EyesItem.h"
#include "design/eyes/GazeHeadItem.h"

namespace velmo::gallery {

EyesDriver::EyesDriver(QObject* parent) : QObject(parent) { EyeClock::setClock(&clock_); }

// Both sources are cleared while `clock_` still exists, so neither outlives this object.
EyesDriver::~EyesDriver() {
    EyeClock::setClock(nullptr);
    GazeHeadItem::setPointerSource(nullptr);
}

void EyesDriver::pointFrom(QQuickItem* face, double dx, double dy) {
    // The callback may outlast the face; QPointer then turns null.
    QPointer<QQuickItem> item(face);
    GazeHeadItem::setPointerSource([item, dx, dy]() -> QPointF {
        if (!item || !item->window())
            return {};
        const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        const QPointF origin = item->window()->geometry().topLeft();
        return origin + QPointF(r.center().x() + dx, r.top() + 0.48 * r.height() + dy);
    });
}

void EyesDriver::settle(QQuickItem* eyes) {
    auto* item = eyes ? eyes->findChild<EyesItem*>() : nullptr;
    if (!item)
        return;
    item->frame();
    for (int i = 1; i < 180; ++i) {
        // Differences of rounded totals give steps of 17, 16, 17 ms, so rounding never builds up.
        clock_.advance(std::lround(i * 1000.0 / 60) - std::lround((i - 1) * 1000.0 / 60));
        item->frame();
    }
}

}  // namespace velmo::gallery
