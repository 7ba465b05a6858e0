/*
 * Frames come in through set, which alone changes frames_, refreshes the union and reports.
 * collect feeds it from the watched items on each animated frame of the window that attach has
 * hooked, and setParts and a change of window collect at once.
 */
#include "island/DrawnFrames.h"

#include <QQuickWindow>

namespace velmo {

bool DrawnFrames::set(const QString& name, const std::optional<QRectF>& frame) {
    if (frame) {
        auto it = frames_.constFind(name);
        if (it != frames_.cend() && it.value() == *frame)
            return false;
        frames_.insert(name, *frame);
    } else {
        // Removing a name that has no frame is no change, so a part that stays hidden is not
        // reported again on every frame.
        if (!frames_.remove(name))
            return false;
    }
    union_ = unionOf(frames_);
    const QRectF pillFrame = pill();
    if (report)
        report(union_, pillFrame);
    emit drawn(union_, pillFrame);
    return true;
}

QRectF DrawnFrames::unionOf(const QHash<QString, QRectF>& frames) {
    QRectF out;
    // A part 0 wide and 10 tall is not null to QRectF, and united would stretch to reach it; the
    // size test leaves it out.
    for (const QRectF& r : frames)
        if (r.width() > 0 && r.height() > 0)
            out = out.isNull() ? r : out.united(r);
    return out;
}

void DrawnFrames::setSpace(QQuickItem* space) {
    if (space_ == space)
        return;
    if (space_)
        disconnect(space_, nullptr, this, nullptr);
    space_ = space;
    if (space_)
        connect(space_, &QQuickItem::windowChanged, this, &DrawnFrames::attach);
    attach();
    emit spaceChanged();
}

void DrawnFrames::setParts(const QVariantMap& parts) {
    parts_ = parts;
    items_.clear();
    for (auto it = parts.cbegin(); it != parts.cend(); ++it)
        items_.insert(it.key(), qobject_cast<QQuickItem*>(it.value().value<QObject*>()));
    emit partsChanged();
    // keys() returns a copy, so set may remove entries from frames_ during the loop.
    for (const QString& name : frames_.keys())
        if (!items_.contains(name))
            set(name, std::nullopt);
    collect();
}

void DrawnFrames::attach() {
    QQuickWindow* window = space_ ? space_->window() : nullptr;
    if (window == window_)
        return;
    disconnect(frameHook_);
    window_ = window;
    if (window_)
        frameHook_ = connect(window_, &QQuickWindow::afterAnimating, this, &DrawnFrames::collect);
    collect();
}

void DrawnFrames::collect() {
    if (!space_)
        return;
    for (auto it = items_.cbegin(); it != items_.cend(); ++it) {
        QQuickItem* item = it.value();
        // An item in another window shares no scene with space, so its frame is dropped like a
        // hidden one's.
        if (!item || !item->isVisible() || item->window() != space_->window()) {
            set(it.key(), std::nullopt);
            continue;
        }
        set(it.key(), item->mapRectToItem(space_, QRectF(0, 0, item->width(), item->height())));
    }
}

}  // namespace velmo
