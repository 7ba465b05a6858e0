/*
 * Sorts each window's update requests, ahead of the window itself, into those that may start a
 * frame and those that come too soon. One that comes too soon is swallowed and a single timer set
 * for the rest of the refresh. When the timer runs, it sends the window a new request, which goes
 * through the same filter and normally passes. The state is kept per window, from its first
 * request until it is destroyed.
 */
#include "platform/FramePacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QScreen>

namespace velmo {

FramePacer::FramePacer(Clock* clock, QObject* parent) : QObject(parent), clock_(clock) {
    QCoreApplication::instance()->installEventFilter(this);
}

FramePacer::~FramePacer() {
    // The pending calls capture this object, so none may outlive it.
    for (const Paced& paced : std::as_const(windows_))
        if (paced.held)
            clock_->cancel(paced.held);
}

qint64 FramePacer::intervalMs(const QWindow* window) {
    const QScreen* screen = window ? window->screen() : nullptr;
    const double rate = screen ? screen->refreshRate() : 0;
    // The cut to whole milliseconds gives 16 for 60 Hz and 6 for 144 Hz; the upper bound of 500
    // keeps the result at 2 or more.
    return qint64(1000.0 / (rate >= 24 && rate <= 500 ? rate : 60));
}

bool FramePacer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::UpdateRequest || !watched->isWindowType())
        return false;
    auto* window = qobject_cast<QQuickWindow*>(watched);
    if (!window)
        return false;
    auto it = windows_.find(window);
    if (it == windows_.end()) {
        // Asked at the first request, when the window's scene graph has its renderer.
        const QSGRendererInterface* renderer = window->rendererInterface();
        Paced paced;
        paced.software = renderer && renderer->graphicsApi() == QSGRendererInterface::Software;
        it = windows_.insert(window, paced);
        connect(window, &QObject::destroyed, this, [this, window] { forget(window); });
    }
    Paced& paced = *it;
    if (!paced.software)
        return false;
    const qint64 now = clock_->elapsedMs();
    const qint64 since = now - paced.lastStart;
    const qint64 interval = intervalMs(window);
    if (paced.lastStart < 0 || since >= interval) {
        // The frame this request starts draws whatever was held.
        paced.lastStart = now;
        if (paced.held) {
            clock_->cancel(paced.held);
            paced.held = 0;
        }
        return false;
    }
    // At 60 Hz, with a frame started at 100, a request at 105 is held for 11 ms, until 116. Others
    // that come meanwhile are swallowed without a timer of their own.
    if (!paced.held)
        paced.held = clock_->callAfter(interval - since, [this, window] { release(window); });
    return true;
}

void FramePacer::release(QQuickWindow* window) {
    auto it = windows_.find(window);
    if (it == windows_.end())
        return;
    // Cleared before sending, since the request enters eventFilter at once: a timer that has
    // already run must be neither cancelled there nor taken for one still pending.
    it->held = 0;
    // A refresh after the last frame's start: the request passes.
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(window, &request);
}

void FramePacer::forget(QQuickWindow* window) {
    auto it = windows_.find(window);
    if (it == windows_.end())
        return;
    if (it->held)
        clock_->cancel(it->held);
    windows_.erase(it);
}

}  // namespace velmo
