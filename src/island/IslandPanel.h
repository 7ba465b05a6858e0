#pragma once
// The island's window: frameless, above every ordinary window, transparent, on every
// desktop, out of the task bar, shown without taking focus (it takes the keyboard only
// when asked, for the typed question). A press on the pill that moves 3 px or more drags
// the island instead of clicking; the release after a drag lands nowhere.
#include <QPointF>
#include <QQuickWindow>
#include <functional>
#include <optional>

namespace velmo {

class IslandPanel : public QQuickWindow {
    Q_OBJECT
public:
    // A drag's steps, points in screen coordinates.
    struct DragStep {
        enum class Kind { began, moved, ended };
        Kind kind;
        QPointF point;
    };

    static constexpr double dragThreshold = 3;

    explicit IslandPanel(QWindow* parent = nullptr);

    // Whether a press at a window point may move the island (the pill test).
    std::function<bool(QPointF)> dragsFrom = [](QPointF) { return false; };
    std::function<void(DragStep)> onDrag = [](DragStep) {};
    // A key press the controller may take (Escape); true when taken.
    std::function<bool(QKeyEvent*)> onKey = [](QKeyEvent*) { return false; };

    bool dragging() const { return dragging_; }

    // Shows the panel without activating it, with its desktop hints.
    void showWithoutActivating();

    // Whether a press at this window point starts in a text field.
    bool pressInText(QPointF point) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::optional<QPointF> press_;
    bool dragging_ = false;
};

}  // namespace velmo
