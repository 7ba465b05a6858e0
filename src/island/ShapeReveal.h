#pragma once
// What the island window's own bounding shape uncovered, and whether a frame has painted
// it since. Without a compositing manager the window is clipped to what it draws, so a
// card that grows grows the shape on every step. The server then reports the uncovered
// strip as exposed, after the frame that drew the step had already painted it (the shape
// is set before that frame is drawn, on the same connection), and Qt's software renderer
// answers each such report by drawing the whole window again at once: a frame that changes
// nothing on screen. An exposure is left out only when it lies within what the shape
// uncovered before one of the last few frames shown; anything else (a window moved away
// from the island, the first showing, the bounding box the server reports and fills with
// the window's background for an area of many rectangles) is drawn as Qt draws it.
//
// A frame answers a report only when the server made the report before it took the
// frame's image. A window manager that clips its frame to the window's shape follows the
// shape a moment later: the image may reach the server while the frame still clips the
// strip away, and the report made once the frame follows asks for pixels no image has
// reached: it is drawn. Reports and images are placed by the numbers of the application's
// requests (see X11ExposureOrder).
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
    // the size the server last reported), its image sent after request number `sentAfter`:
    // what the shape uncovered before it, within that rectangle, is painted for a report
    // made before that request was handled. A frame without a number answers none.
    void shown(const QRect& window, std::optional<quint32> sentAfter);
    // Whether an exposure of the shown window, reported when the server had handled request
    // number `reportedAt`, asks only for pixels painted as above; those pixels are then
    // taken out (each report is answered once). The report comes within a frame or two of
    // the change; an uncovered area is kept for the last `kept` frames.
    bool painted(const QRegion& exposed, quint32 reportedAt);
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
    std::optional<quint32> sentAfter_[kept];  // the number each of those frames was sent after
};

}  // namespace velmo
