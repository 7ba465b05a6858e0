#pragma once
// A connection of our own to the X display (the one DISPLAY names), apart from the one
// Qt draws through, for watching what happens on the whole desktop: its events are read
// on the main thread as they arrive, through a socket notifier.
#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>

#include <xcb/xcb.h>

class QSocketNotifier;

namespace velmo {

class X11Connection : public QObject {
    Q_OBJECT
public:
    // Connects at once; `connected()` tells whether it worked.
    explicit X11Connection(QObject* parent = nullptr);
    ~X11Connection() override;

    bool connected() const { return connection_ != nullptr; }
    xcb_connection_t* connection() const { return connection_; }
    uint32_t root() const { return root_; }
    // The number of the screen DISPLAY names, whose root `root()` is.
    int screen() const { return screen_; }

    // Called with every event the server sends on this connection.
    std::function<void(const xcb_generic_event_t*)> onEvent = [](const xcb_generic_event_t*) {};

    uint32_t atom(const char* name);
    // An atom on any connection (Qt's own, for one).
    static uint32_t atom(xcb_connection_t* connection, const char* name);
    // One 32-bit value of a window's property, when it has one of that type.
    std::optional<uint32_t> cardinal(uint32_t window, uint32_t property, uint32_t type);
    // The process that made a window (its _NET_WM_PID), looked for in the window and, for a
    // window manager's frame, in the windows inside it.
    std::optional<uint32_t> processOf(uint32_t window);

    // Hands every event already read to `onEvent`. A round trip made outside `onEvent` may
    // have read events off the socket: call this after it.
    void readEvents();

private:

    xcb_connection_t* connection_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    uint32_t root_ = 0;
    int screen_ = 0;
    uint32_t pidAtom_ = 0;
};

}  // namespace velmo
