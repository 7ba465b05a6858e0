#pragma once
// The popups open in a window's overlay (menus, popovers, dialogs), tooltips aside: they
// come and go with the pointer and hold nothing to close.
class QObject;
class QQuickWindow;

namespace velmo {

struct OpenPopup {
    // The topmost open popup of the window (drawn last), null for none.
    static QObject* topmost(QQuickWindow* window);
    // Its close policy has it close on Escape.
    static bool closesOnEscape(const QObject* popup);
    // It blocks what lies beneath it.
    static bool modal(const QObject* popup);
};

}  // namespace velmo
