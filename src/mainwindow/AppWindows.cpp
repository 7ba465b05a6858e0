#include "mainwindow/AppWindows.h"

#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWindow>

namespace velmo {

namespace {

void toFront(QWindow* window) {
    window->show();
    window->raise();
    window->requestActivate();
}

}  // namespace

void AppWindows::bringToFront(QWindow* window) {
    if (!window)
        return;
    window->setProperty("_q_showWithoutActivating", false);
    toFront(window);
    QPointer<QWindow> later(window);
    QTimer::singleShot(0, window, [later] {
        // Not a window closed in the meantime.
        if (later && later->isVisible())
            toFront(later);
    });
}

void AppWindows::showWithoutFocus(QWindow* window) {
    if (!window)
        return;
    // The X11 platform maps a window with this property without asking for the focus.
    window->setProperty("_q_showWithoutActivating", true);
    window->show();
    window->raise();
}

}  // namespace velmo
