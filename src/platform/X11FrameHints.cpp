#include "platform/X11FrameHints.h"

#include <QCoreApplication>
#include <xcb/xcb.h>

#include "platform/X11Window.h"

namespace velmo {

X11FrameHints::X11FrameHints(QWindow* window) : window_(window) {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installNativeEventFilter(this);
}

X11FrameHints::~X11FrameHints() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

void X11FrameHints::castNoShadow() {
    noShadow_ = true;
    if (window_ && window_->handle() && X11Window::available())
        X11Window::castsNoShadow(window_);
}

bool X11FrameHints::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!noShadow_ || eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_REPARENT_NOTIFY || !window_ || !window_->handle())
        return false;
    const auto* reparent = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
    if (reparent->window != xcb_window_t(window_->winId()))
        return false;
    // The new frame exists: written before its manager's compositor draws much of it.
    X11Window::castsNoShadow(window_);
    return false;
}

}  // namespace velmo
