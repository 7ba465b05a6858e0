#include "platform/WindowFit.h"

#include <QRegion>
#include <algorithm>

namespace velmo::WindowFit {

namespace {
// The start of a span `length` long moved the least way into [low, low + room); to
// `low` when it is longer than the room.
int into(int start, int length, int low, int room) { return std::max(low, std::min(start, low + room - length)); }
}  // namespace

QSize room(const QMargins& frame, const QRect& area) {
    return {std::max(0, area.width() - frame.left() - frame.right()), std::max(0, area.height() - frame.top() - frame.bottom())};
}

QSize size(QSize wanted, QSize minimum, const QMargins& frame, const QRect& area) {
    return wanted.expandedTo(minimum).boundedTo(room(frame, area));
}

QPoint inside(const QRect& frame, const QRect& area) {
    return {into(frame.x(), frame.width(), area.x(), area.width()), into(frame.y(), frame.height(), area.y(), area.height())};
}

QPoint centred(QSize frameSize, const QRect& area) {
    const QPoint middle(area.x() + (area.width() - frameSize.width()) / 2, area.y() + (area.height() - frameSize.height()) / 2);
    return inside(QRect(middle, frameSize), area);
}

bool onScreens(const QRect& frame, const QList<QRect>& areas) {
    QRegion left(frame);
    for (const QRect& area : areas)
        left -= area;
    return left.isEmpty();
}

}  // namespace velmo::WindowFit
