#pragma once
// The window operations the main window and the guide's window share.
class QWindow;

namespace velmo {

struct AppWindows {
    // Shows, raises and activates the window, and once more on the next turn of the event
    // loop (a window manager may hand the focus back while the window maps).
    static void bringToFront(QWindow* window);
    // Shows and raises the window without taking the focus from the active program.
    static void showWithoutFocus(QWindow* window);
    // There is no Dock icon to drop on this desktop: nothing to do.
    static void dropDockIcon(QWindow*) {}
};

}  // namespace velmo
