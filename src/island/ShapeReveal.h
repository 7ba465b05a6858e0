#pragma once
// What the island window's own bounding shape uncovered, and whether a frame has painted
// it since. Without a compositing manager the window is clipped to what it draws, so a
// card that grows grows the shape on every step. The server then reports the uncovered
// strip as exposed, after the frame that drew the step had already painted it (the shape
// is set before that frame is drawn, on the same connection), and Qt's software renderer
// answers each such report by drawing the whole window again at once: a frame that changes
// nothing on screen. An exposure is left out only when it lies within what the shape
// uncovered before one of the last few frames shown (within its bounding box: that is how
// the server reports an area of many rectangles); anything else (a window moved away from
// the island, the first showing) is drawn as Qt draws it.
//
// A frame paints only the pixels of the window as the server had it then. Qt takes a
// size it asked for as the window's at once and draws its frames at that size while the
// window manager has not yet resized the window: what such a frame draws past the old
// size never reaches the screen, and the report of those pixels, once the window has
// grown, must be drawn.
#include <QRegion>
#include <optional>

namespace velmo {

class ShapeReveal {
public:
    // The bounding shape just set, in the window's own (logical) pixels.
    void shaped(const QRegion& shape);
    // A frame was shown on the window the server had at `window` (its own rectangle, of
    // the size the server last reported): what the shape uncovered before it, within that
    // rectangle, is painted.
    void shown(const QRect& window);
    // Whether an exposure of the shown window asks only for pixels painted as above; those
    // pixels are then taken out (each report is answered once). The report comes within a
    // frame or two of the change; an uncovered area is kept for the last `kept` frames.
    bool painted(const QRegion& exposed);
    // The window was hidden or resized: the frame after it draws the window whole, so
    // nothing is known painted. The shape stays as set (the server keeps it through both),
    // and what it uncovers next is measured from it.
    void forgetPainted();
    // The window is no longer clipped to a shape: nothing is known painted or uncovered.
    void unshaped();

private:
    std::optional<QRegion> shape_;
    static constexpr int kept = 4;
    QRegion uncovered_;  // since the last frame shown
    QRegion painted_[kept];  // uncovered and then shown, by the last frame first
};

}  // namespace velmo
