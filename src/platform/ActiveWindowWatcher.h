#pragma once
// Another program becoming the active one: the window manager's _NET_ACTIVE_WINDOW on the
// root window naming a window whose owner (its _NET_WM_PID) is neither this process nor
// the owner of the window active before. The desktop taking the focus (no active window)
// activates no program. Watched on an X connection of our own.
#include <QObject>
#include <cstdint>
#include <optional>

namespace velmo {

class X11Connection;

class ActiveWindowWatcher : public QObject {
    Q_OBJECT
public:
    explicit ActiveWindowWatcher(QObject* parent = nullptr);

    // Starts watching the X display DISPLAY names; false, and never a signal, without one.
    bool start();
    bool watching() const { return x_ != nullptr; }

signals:
    void anotherProgramActivated();

private:
    // _NET_ACTIVE_WINDOW was written: signals when its owner is another program's.
    void activeChanged();
    // Who owns the active window: its process when it names one, else the window itself.
    std::optional<uint64_t> activeOwner();

    X11Connection* x_ = nullptr;
    uint32_t activeAtom_ = 0;
    std::optional<uint64_t> last_;
};

}  // namespace velmo
