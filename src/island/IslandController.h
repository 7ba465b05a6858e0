#pragma once
// The island: its panel, the view it hosts, the panel's size from what the view draws,
// its place on screen (kept, dragged, glided), and the watchers that put the transient
// parts (chooser, history, typed question and its answer) away when the user turns
// elsewhere. The shell makes one and keeps it for the life of the process.
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "island/IslandPanel.h"
#include "island/IslandPlacement.h"
#include "island/IslandShape.h"
#include "meeting/MeetingMode.h"

class QQmlEngine;
class QQuickItem;

namespace velmo {

class ActiveWindowWatcher;
class Clock;
class DrawnFrames;
class SelectionWatcher;
class GlobalClickWatcher;
class ScreenWatch;
class IslandModel;
class MeetingModel;

class IslandController : public QObject {
    Q_OBJECT
public:
    IslandController(MeetingModel* model, Clock* clock, std::function<void(MeetingMode)> onStart,
                     std::function<void(std::optional<QString>)> onOpenMain, std::function<void()> onHide,
                     QObject* parent = nullptr);
    ~IslandController() override;

    void show();
    void hide();
    // Forgets the saved place; a visible island goes back to the default place at once.
    void resetPosition();
    // Saves `p` as the anchor (top centre) and places the panel there.
    void moveToTopCenter(QPointF p);

    IslandPanel* panel() const { return panel_; }
    // The desktop watchers: presses in other programs, another program becoming active.
    // They watch the X display only when the application runs on it; tests emit their
    // signals.
    GlobalClickWatcher* clickWatcher() const { return clicks_; }
    ActiveWindowWatcher* activeWindowWatcher() const { return activeWindow_; }
    // Whether a compositing manager runs (the panel is clipped to what it draws without).
    SelectionWatcher* compositorWatcher() const { return compositor_; }
    IslandModel* islandModel() const { return island_; }
    QQuickItem* view() const { return view_; }
    // Whether another window owns the typed question (losing focus then keeps it).
    std::function<bool()> holdsAsk = [] { return false; };
    // Whether motion is reduced (the panel then jumps instead of gliding).
    std::function<bool()> reducesMotion = [] { return false; };

    QSize size() const { return size_; }
    QSize target() const { return target_; }
    int generation() const { return generation_; }
    bool gliding() const { return glideTarget_.has_value(); }

    // Sizing from the view's reports (whole pixels; grows at once, shrinks 0.25 s later).
    void fit(QSizeF content);
    // The drawn parts' union and the pill's frame, island space.
    void drew(const QRectF& drawn, const QRectF& pill);
    // The island lost the user's attention: puts away the typed question and its answer.
    void blurred();
    // A press somewhere other than the panel: closes the chooser or the history.
    void pressedOutside();

    static constexpr int shrinkDelayMs = 250;
    static constexpr int glideFrameMs = 16;

private slots:
    void closeRequested() { onHide_(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointF anchor() const;
    std::vector<IslandPlacement::Screen> screens(int* primary) const;
    void place(QSize size);
    // Centres the view, at the width it asks for, in a window that wide.
    void centreView(QSize window);
    void dragged(const IslandPanel::DragStep& step);
    bool escape(QKeyEvent* event);
    void startGlide(QRect to);
    void glideStep();
    void stopGlide();
    // Asks the panel for `to`, and keeps it as the geometry asked last.
    void ask(const QRect& to);
    // The window manager answered: a late answer to an older request is followed by the
    // geometry asked last.
    void answered();
    // Gives the panel the shapes of what the view draws now, open popups included.
    void reshape();
    // A screen came, went or changed: the island and what it shows go where they would be
    // placed now (back on a screen, inside its visible area).
    void followScreens();

    MeetingModel* model_;
    Clock* clock_;
    std::function<void()> onHide_;
    IslandPanel* panel_ = nullptr;
    GlobalClickWatcher* clicks_ = nullptr;
    ActiveWindowWatcher* activeWindow_ = nullptr;
    SelectionWatcher* compositor_ = nullptr;
    ScreenWatch* screens_ = nullptr;
    DrawnFrames* frames_ = nullptr;
    IslandModel* island_ = nullptr;
    std::unique_ptr<QQmlEngine> engine_;
    QQuickItem* view_ = nullptr;
    QSize size_{200, 60};
    QSize target_{200, 60};
    int generation_ = 0;
    QRectF drawn_;
    QRectF pill_;
    // What the panel's shapes were last computed from: they change only with it.
    std::optional<std::pair<QHash<QString, QRectF>, QList<IslandShape::Popup>>> shapedFrom_;
    struct Drag {
        QPointF pointer;
        QPointF anchor;
        bool hovered;
    };
    std::optional<Drag> drag_;
    std::optional<QPointF> dragAnchor_;
    // The glide.
    QTimer glideTimer_;
    QElapsedTimer glideClock_;
    QPointF glideFrom_;
    std::optional<QRect> glideTarget_;
    // The panel's geometries asked lately, the last one last.
    QList<QRect> recentAsks_;
};

}  // namespace velmo
