#include "platform/X11FrameHints.h"

#include <QCoreApplication>
#include <cmath>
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

void X11FrameHints::renewFrame() {
    if (!window_ || !window_->handle() || !X11Window::available())
        return;
    X11Window::resizeFrameOnce(window_);
    renewedHeight_ = uint16_t(std::lround(window_->height() * window_->devicePixelRatio()));
}

bool X11FrameHints::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if ((!noShadow_ && !renewedHeight_) || eventType != "xcb_generic_event_t" || !message || !window_ ||
        !window_->handle())
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const xcb_window_t own = xcb_window_t(window_->winId());
    switch (event->response_type & 0x7F) {
    case XCB_REPARENT_NOTIFY:
        // The new frame exists: written before its manager's compositor draws much of it.
        if (reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window != own)
            break;
        if (noShadow_)
            X11Window::castsNoShadow(window_);
        // Put into a new frame or out of one: a renewal under way is over.
        renewedHeight_.reset();
        break;
    case XCB_CONFIGURE_NOTIFY: {
        // Qt drops a window's configure events that a later one follows: the server's
        // report (not the window manager's copy) of the height given back comes after both
        // of the frame's resizes (openbox sizes a window that grows before its frame, and a
        // frame that shrinks before its window).
        const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        const bool sent = event->response_type & 0x80;
        if (renewedHeight_ && !sent && configure->window == own && configure->height == *renewedHeight_) {
            renewedHeight_.reset();
            X11Window::exposeScreen();
        }
        break;
    }
    default:
        break;
    }
    return false;
}

}  // namespace velmo
