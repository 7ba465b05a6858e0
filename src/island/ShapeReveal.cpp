#include "island/ShapeReveal.h"

#include "platform/X11ExposureOrder.h"

namespace velmo {

void ShapeReveal::shaped(const QRegion& shape) {
    if (shape_)
        uncovered_ += shape - *shape_;
    shape_ = shape;
}

void ShapeReveal::shown(const QRect& window, std::optional<quint32> sentAfter) {
    for (int i = kept - 1; i > 0; --i) {
        painted_[i] = painted_[i - 1];
        sentAfter_[i] = sentAfter_[i - 1];
    }
    painted_[0] = uncovered_ & window;
    sentAfter_[0] = sentAfter;
    uncovered_ = QRegion();
}

bool ShapeReveal::painted(const QRegion& exposed, quint32 reportedAt) {
    // Only a frame whose image the server took after making the report answers it.
    QRegion all;
    for (int i = 0; i < kept; ++i)
        if (sentAfter_[i] && X11ExposureOrder::before(reportedAt, *sentAfter_[i]))
            all += painted_[i];
    // Only the pixels uncovered and painted since. An uncovered area of many rectangles
    // (the round buttons growing in beside the pill, a card's rounded corners moving down)
    // is reported by the server as its bounding box, and the server fills that whole box
    // with the window's background first, over pixels frames drew before (the pill's label
    // between the buttons): such a report asks for more than was uncovered, and is drawn.
    if (exposed.isEmpty() || all.isEmpty() || !(exposed - all).isEmpty())
        return false;
    for (QRegion& r : painted_)
        r -= exposed;
    return true;
}

void ShapeReveal::forgetPainted() {
    uncovered_ = QRegion();
    for (int i = 0; i < kept; ++i) {
        painted_[i] = QRegion();
        sentAfter_[i].reset();
    }
}

void ShapeReveal::unshaped() {
    shape_.reset();
    forgetPainted();
}

}  // namespace velmo
