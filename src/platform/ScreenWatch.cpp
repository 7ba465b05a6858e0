/*
 * Gathers the change signals of the application and of its screens into schedule(), which emits
 * changed() from a zero timer. The QGuiApplication must exist before a ScreenWatch is made.
 */
#include "platform/ScreenWatch.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "platform/WindowFit.h"

namespace velmo {

ScreenWatch::ScreenWatch(QObject* parent) : QObject(parent) {
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        // A new screen needs its own connections, or later changes to its geometry would go
        // unnoticed.
        watch(screen);
        schedule();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, &ScreenWatch::schedule);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, &ScreenWatch::schedule);
}

bool ScreenWatch::holds(const QRect& frame) {
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas << screen->availableGeometry();
    return WindowFit::onScreens(frame, areas);
}

void ScreenWatch::watch(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, &ScreenWatch::schedule);
    connect(screen, &QScreen::availableGeometryChanged, this, &ScreenWatch::schedule);
}

void ScreenWatch::schedule() {
    if (pending_)
        return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the signal, so that a screen change during a slot of changed() schedules
        // another round.
        pending_ = false;
        emit changed();
    });
}

}  // namespace velmo
