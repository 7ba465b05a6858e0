#pragma once
// Paces the frames Qt Quick's software renderer starts to the screen's refresh, as waiting
// for the display paces OpenGL's. The software loop draws each update request as soon as
// it comes, so an item that asks for another frame while one is being drawn (a layer
// whose size or source rectangle animates, as a blur that sharpens, marks its texture
// dirty as the frame takes up the change) had every frame followed at once by a second,
// identical one. A request that comes within a refresh of the start of its window's last
// paced frame is held until a refresh has passed since that start, and whatever else asks
// by then is drawn in the same frame: at most one frame starts in each refresh, and none
// waits longer than one. Exposures, which the loop draws at once, and windows drawn by any
// other renderer are left alone.
#include <QHash>
#include <QObject>

#include "platform/Clock.h"

class QQuickWindow;
class QWindow;

namespace velmo {

class FramePacer : public QObject {
    Q_OBJECT
public:
    // Paces every Qt Quick window of the application from now on.
    explicit FramePacer(Clock* clock, QObject* parent = nullptr);
    ~FramePacer() override;

    // One refresh of the screen the window stands on, in whole milliseconds, rounded down
    // so that no refresh goes without its frame (60 Hz where the screen gives no likely
    // rate).
    static qint64 intervalMs(const QWindow* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Paced {
        bool software = false;
        qint64 lastStart = -1;  // on the clock; -1 before the first
        Clock::TimerId held = 0;
    };
    void release(QQuickWindow* window);
    void forget(QQuickWindow* window);

    Clock* clock_;
    QHash<QQuickWindow*, Paced> windows_;
};

}  // namespace velmo
