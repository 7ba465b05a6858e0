#pragma once
// The few window-manager hints Qt does not set itself, written on the X display of the
// application (nothing happens on any other platform).
#include <QWindow>

namespace velmo {

namespace X11Window {

// Whether the application runs on X11 (the "xcb" platform).
bool available();

// Puts a window on every desktop, above ordinary windows, out of the task bar and the
// pager: _NET_WM_DESKTOP 0xFFFFFFFF and _NET_WM_STATE STICKY, ABOVE, SKIP_TASKBAR,
// SKIP_PAGER. Written on the unmapped window (before each show), and asked of the window
// manager by client messages while it is mapped.
void keepOnEveryDesktop(QWindow* window);

}  // namespace X11Window

}  // namespace velmo
