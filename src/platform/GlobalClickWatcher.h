#pragma once
// Presses anywhere on the desktop: the left or right button going down over a window of
// another program (or over the desktop itself). Read as XInput 2 raw button presses on
// the root window, on a connection of our own, so that no program's grab hides them.
// Presses over this process's own windows are left to the application's own events.
#include <QObject>
#include <cstdint>

namespace velmo {

class X11Connection;

class GlobalClickWatcher : public QObject {
    Q_OBJECT
public:
    explicit GlobalClickWatcher(QObject* parent = nullptr);

    // Starts watching the X display DISPLAY names. False, and never a signal, without a
    // display or without XInput 2.1 on it.
    bool start();
    bool watching() const { return x_ != nullptr; }

signals:
    void pressedElsewhere();

private:
    // A button went down somewhere: signals when it is 1 or 3 and over no window of ours.
    void pressed(uint32_t button);

    X11Connection* x_ = nullptr;
    uint8_t opcode_ = 0;
};

}  // namespace velmo
