#pragma once
// The island's window: frameless, above every ordinary window, transparent, on every
// desktop, out of the task bar, shown without taking focus (it takes the keyboard only
// when asked, for the typed question). A press on the pill that moves 3 px or more drags
// the island instead of clicking; the release after a drag lands nowhere.
//
// Its window takes presses only where it draws (elsewhere they reach the window below),
// and without a compositing manager, which would blend its transparent parts over the
// desktop, it is clipped to what it draws and its glass goes without shadows. No
// compositing manager draws a shadow under the window: its glass casts its own.
#include <QPointF>
#include <QQuickWindow>
#include <QRegion>
#include <QTimer>
#include <functional>
#include <optional>

#include "island/ShapeReveal.h"
#include "platform/X11ExposureOrder.h"
#include "platform/X11FrameHints.h"

namespace velmo {

class IslandPanel : public QQuickWindow {
    Q_OBJECT
    Q_PROPERTY(bool shadows READ shadows NOTIFY shadowsChanged)
public:
    // A drag's steps, points in screen coordinates.
    struct DragStep {
        enum class Kind { began, moved, ended };
        Kind kind;
        QPointF point;
    };

    static constexpr double dragThreshold = 3;
    // How long frames wait at most for the server to answer a new size.
    static constexpr int holdLimitMs = 100;

    explicit IslandPanel(QWindow* parent = nullptr);

    // Whether a press at a window point may move the island (the pill test).
    std::function<bool(QPointF)> dragsFrom = [](QPointF) { return false; };
    std::function<void(DragStep)> onDrag = [](DragStep) {};
    // A key press the controller may take (Escape); true when taken.
    std::function<bool(QKeyEvent*)> onKey = [](QKeyEvent*) { return false; };

    bool dragging() const { return dragging_; }

    // Moves and sizes the window (its frame, as setGeometry does).
    void place(const QRect& to);

    // Shows the panel without activating it, with its desktop hints.
    void showWithoutActivating();

    // Whether a press at this window point starts in a text field.
    bool pressInText(QPointF point) const;

    // Whether a compositing manager draws the window's transparent parts (assumed until
    // told otherwise).
    bool compositing() const { return compositing_; }
    void setCompositing(bool compositing);
    // Whether the glass pieces cast their shadows: only when composited.
    bool shadows() const { return compositing_; }
    // What the window draws and where it takes presses, in its own space. An empty
    // drawing (nothing laid out yet) leaves the window whole.
    void setShapes(const QRegion& drawn, const QRegion& input);
    QRegion drawnShape() const { return drawn_; }
    QRegion inputShape() const { return input_; }

signals:
    void shadowsChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Holds update requests while frames wait (see holdFramesFor).
    bool event(QEvent* event) override;
    // A report of pixels to draw again while the window is shown: left out when its own
    // shape uncovered them and a frame has painted them (see ShapeReveal), drawn otherwise.
    void paintEvent(QPaintEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;
    // The server resized the window.
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyShapes();
    // Whether the reports behind an exposure ask only for pixels the frames after them
    // painted (see ShapeReveal).
    bool reportsPainted(const QRegion& exposed, const std::vector<X11ExposureOrder::Report>& reports);
    // A size about to be asked for that is larger than the server's, and the frame that
    // shows it.
    void growTo(const QSize& size);
    void grownShown();
    // Frames drawn on a render thread wait for the server's answer to a new size.
    void holdFramesFor(const QSize& size);
    void releaseFrames();
    // Gives the window's background, and what its frames are cleared to, the glass's colour
    // where no compositor draws it.
    void fillWithGlass();
    // The window moved under a pointer that stayed: what lies under the pointer now is
    // hovered (the toolkit would keep the old place in the window until the pointer moves).
    void pointerStayed();

    std::optional<QPointF> press_;
    bool compositing_ = true;
    QRegion drawn_;
    QRegion input_;
    bool dragging_ = false;
    // Only Qt's software renderer draws the whole window again for such a report; its
    // frames are shown on this thread.
    const bool software_;
    ShapeReveal reveal_;
    // Where the server's reports of exposed pixels stand against the frames' images.
    X11ExposureOrder exposures_{this};
    // The glass casts its own shadows: no compositor draws one under the window, nor under
    // the window manager's frame around it.
    X11FrameHints frameHints_{this};
    std::optional<quint32> frameSentAfter_;
    // The window's size as the server last reported it: Qt takes a size it asks for as
    // the window's at once, before the window manager has given it.
    QSize reported_;
    // Growing: the server fills what it newly shows of the window with the glass's colour,
    // over any frame's pixels.
    bool growing_ = false;
    // Frames wait for the server's answer to a new size, and one was asked for meanwhile.
    bool holding_ = false;
    bool heldRequest_ = false;
    QTimer holdLimit_;
    // Shown under a compositing manager, its frame not yet resized since.
    bool renewFrame_ = false;
};

}  // namespace velmo
