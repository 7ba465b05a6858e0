/*
 * Reports left presses away from an item through an event filter on the item's window. Changes of
 * item, window or active all end in rewatch, which moves the filter to fit.
 */
#include "meetingpage/page/ClickOutside.h"

#include <QMouseEvent>

namespace velmo {

bool ClickOutside::isOutside(const QRectF& frame, const QPointF& point) {
    // An item ending at x = 150 still holds a press at 157, but not one at 159.
    return !frame.adjusted(-margin, -margin, margin, margin).contains(point);
}

ClickOutside::ClickOutside(QObject* parent) : QObject(parent) {}

ClickOutside::~ClickOutside() { stopWatching(); }

void ClickOutside::setItem(QQuickItem* item) {
    if (item_ == item)
        return;
    // Otherwise the previous item's window changes would go on calling rewatch.
    QObject::disconnect(windowLink_);
    item_ = item;
    if (item_)
        windowLink_ = connect(item_, &QQuickItem::windowChanged, this, [this] { rewatch(); });
    emit itemChanged();
    rewatch();
}

void ClickOutside::setActive(bool active) {
    if (active_ == active)
        return;
    active_ = active;
    emit activeChanged();
    rewatch();
}

void ClickOutside::rewatch() {
    // Removing first keeps the filter from staying on a window the item has left.
    stopWatching();
    if (!active_ || !item_ || !item_->window())
        return;
    watched_ = item_->window();
    watched_->installEventFilter(this);
}

void ClickOutside::stopWatching() {
    if (watched_)
        watched_->removeEventFilter(this);
    watched_ = nullptr;
}

bool ClickOutside::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && watched == watched_ && item_) {
        auto* press = static_cast<QMouseEvent*>(event);
        const QRectF frame = item_->mapRectToScene(QRectF(0, 0, item_->width(), item_->height()));
        // Both sides are in scene coordinates. The queued call reads active_ again, so a press
        // whose own handling turns watching off emits nothing.
        if (press->button() == Qt::LeftButton && isOutside(frame, press->scenePosition())) {
            // After the press has reached whatever lies under it.
            QMetaObject::invokeMethod(
                this, [this] { if (active_) emit outside(); }, Qt::QueuedConnection);
        }
    }
    return false;
}

}  // namespace velmo
