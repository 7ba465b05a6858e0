#include "island/ShapeReveal.h"

namespace velmo {

void ShapeReveal::shaped(const QRegion& shape) {
    if (shape_)
        uncovered_ += shape - *shape_;
    shape_ = shape;
}

void ShapeReveal::shown(const QRect& window) {
    for (int i = kept - 1; i > 0; --i)
        painted_[i] = painted_[i - 1];
    painted_[0] = uncovered_ & window;
    uncovered_ = QRegion();
}

bool ShapeReveal::painted(const QRegion& exposed) {
    QRegion all;
    for (const QRegion& r : painted_)
        all += r;
    // An uncovered area of many rectangles (a card's rounded corners moving down) is
    // reported by the server as its bounding box: the pixels of the box that were shown
    // before keep what was drawn there (the window has no background to clear).
    if (exposed.isEmpty() || all.isEmpty() || !(exposed - QRegion(all.boundingRect())).isEmpty())
        return false;
    for (QRegion& r : painted_)
        r -= exposed;
    return true;
}

void ShapeReveal::forgetPainted() {
    uncovered_ = QRegion();
    for (QRegion& r : painted_)
        r = QRegion();
}

void ShapeReveal::unshaped() {
    shape_.reset();
    forgetPainted();
}

}  // namespace velmo
