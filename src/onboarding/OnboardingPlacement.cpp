/*
 * Pure geometry on frame rectangles: nothing is stored, and each result follows from the arguments
 * alone. The aside path chains the functions, taking its place from target and testing it with
 * clearOf. Only when that test fails is the frame shortened, from the top.
 */
#include "onboarding/OnboardingPlacement.h"

#include <algorithm>

namespace velmo::OnboardingPlacement {

namespace {
// QRect::bottom() is the last row inside; placement works with the edge below it.
int bottomEdge(const QRect& r) { return r.y() + r.height(); }
}  // namespace

QPoint centred(QSize size, const QRect& visible) {
    return {visible.x() + (visible.width() - size.width()) / 2, visible.y() + (visible.height() - size.height()) / 2};
}

QPoint first(const QRect& centred, const std::optional<QRect>& island, const std::optional<QRect>& visible) {
    // Growing the island by the gap turns a distance test into an overlap test; a frame exactly 12
    // below the island does not overlap.
    if (!island || !centred.intersects(island->adjusted(-islandGap, -islandGap, islandGap, islandGap)))
        return centred.topLeft();
    int y = bottomEdge(*island) + islandGap;
    if (visible && y + centred.height() >= bottomEdge(*visible) - bottomMargin)
        y = bottomEdge(*visible) - bottomMargin - centred.height();
    return {centred.x(), std::max(y, centred.y())};
}

QPoint target(bool aside, QSize size, const std::optional<QPoint>& home, const QRect& visible) {
    if (aside)
        return {home ? home->x() : centred(size, visible).x(), bottomEdge(visible) - asideMargin - size.height()};
    return home ? *home : centred(size, visible);
}

bool clearOf(const QRect& frame, const std::optional<QRect>& island) {
    return !island || !frame.intersects(island->adjusted(-islandGap, -islandGap, islandGap, islandGap));
}

QRect aside(QSize size, const std::optional<QPoint>& home, const QRect& visible, const std::optional<QRect>& island,
            int least) {
    const QRect full(target(true, size, home, visible), size);
    if (clearOf(full, island))
        return full;
    const int foot = bottomEdge(full);
    // clearOf returns true without an island, so one exists here. With the foot at 972 and the
    // island's bottom at 500, room is 460 and the top lands at 512. Room is negative when the
    // island reaches below the foot.
    const int room = foot - (bottomEdge(*island) + islandGap);
    // std::clamp needs a lower bound no greater than the upper, hence the min for a window shorter
    // than least.
    const int height = std::clamp(room, std::min(least, size.height()), size.height());
    return {full.x(), foot - height, size.width(), height};
}

}  // namespace velmo::OnboardingPlacement
