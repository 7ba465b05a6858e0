#pragma once
// The few window-manager hints Qt does not set itself, written on the X display of the
// application (nothing happens on any other platform).
#include <QColor>
#include <QRegion>
#include <QWindow>
#include <cstdint>
#include <optional>

struct xcb_connection_t;

namespace velmo {

namespace X11Window {

// Whether the application runs on X11 (the "xcb" platform).
bool available();
// The connection Qt draws through (null off X11).
xcb_connection_t* connection();

// Puts a window on every desktop, above ordinary windows, out of the task bar and the
// pager: _NET_WM_DESKTOP 0xFFFFFFFF and _NET_WM_STATE STICKY, ABOVE, SKIP_TASKBAR,
// SKIP_PAGER. Written on the unmapped window (before each show), and asked of the window
// manager by client messages while it is mapped.
void keepOnEveryDesktop(QWindow* window);

// Gives a window its X shapes, in device-independent pixels of the window: presses reach
// it only inside `input`; with a `bounding` region it is drawn only inside that (without,
// it is its whole rectangle again). The window is created first when it is not yet.
void setShapes(QWindow* window, const QRegion& input, const std::optional<QRegion>& bounding);

// Gives a window the colour the server fills what it newly shows of the window with (a
// strip the window grew by, or its shape uncovered) until the window draws there; without
// a colour, the server leaves those pixels as they are, which on a window of a deeper
// visual than the screen's (a transparent one) means black, and a compositing manager
// shows that black until the window's next frame. A fully transparent colour on such a
// window fills them with nothing to show; on a window without an alpha channel it is taken
// as no colour.
void setBackground(QWindow* window, const std::optional<QColor>& colour);

// Tells compositing managers that draw shadows under windows (picom, compton and their
// kin, through _COMPTON_SHADOW 0) to draw none under this window: it draws its own. They
// read it on the top-level window, which is the window manager's frame where one
// reparents the window (openbox does): it is written on the window and on its top-level
// ancestor as it stands now (see X11FrameHints for the frames to come).
void castsNoShadow(QWindow* window);

// The child of the root window that holds a window (its window manager's frame, or the
// window itself), or none off X11 or while the window has no X window.
std::optional<uint32_t> topLevel(QWindow* window);

// Asks the window manager to make a mapped window one device pixel taller and then give it
// its height back. xcompmgr (with -c) makes the shadow of a window whose frame is sized
// before it is mapped without looking at the window's alpha channel, and keeps it until
// the frame is next resized: a transparent window then shows that shadow, a dark box of
// its whole size, through every pixel it leaves clear.
void resizeFrameOnce(QWindow* window);

// Asks a compositing manager to draw the whole screen again: an Expose of the root window,
// sent as an event (nothing is cleared), which xcompmgr and picom take as pixels to draw
// anew. xcompmgr draws again only what it counts as a window's area, and a shadow it drew
// past a window stays on the screen once it drops it (see resizeFrameOnce) until something
// else is drawn there.
void exposeScreen();

}  // namespace X11Window

}  // namespace velmo
