/*
 * Raises a signal when the active window's owner changes to another program. start() selects
 * property events on the root window, records the present owner as the baseline and only then
 * begins reading events. Each matching event runs activeChanged(), which compares the new owner
 * with last_.
 */
#include "platform/ActiveWindowWatcher.h"

#include <cstdlib>
#include <memory>
#include <unistd.h>
#include <xcb/xcb.h>

#include "platform/X11Connection.h"

namespace velmo {

namespace {

// Bit 32 marks a process id: pid 77 becomes 0x10000004D, which can't equal a bare window id, since
// those fit in 32 bits.
constexpr uint64_t processKey = uint64_t(1) << 32;

}  // namespace

ActiveWindowWatcher::ActiveWindowWatcher(QObject* parent) : QObject(parent) {}

bool ActiveWindowWatcher::start() {
    if (x_)
        return true;
    auto x = std::make_unique<X11Connection>();
    if (!x->connected())
        return false;
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_connection_t* c = x->connection();
    if (xcb_generic_error_t* error =
            xcb_request_check(c, xcb_change_window_attributes_checked(c, x->root(), XCB_CW_EVENT_MASK, &mask))) {
        free(error);
        return false;
    }
    x_ = x.release();
    x_->setParent(this);
    activeAtom_ = x_->atom("_NET_ACTIVE_WINDOW");
    last_ = activeOwner();
    x_->onEvent = [this](const xcb_generic_event_t* event) {
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return;
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (notify->window == x_->root() && notify->atom == activeAtom_)
            activeChanged();
    };
    x_->readEvents();
    return true;
}

std::optional<uint64_t> ActiveWindowWatcher::activeOwner() {
    const auto window = x_->cardinal(x_->root(), activeAtom_, XCB_ATOM_WINDOW);
    if (!window || *window == XCB_WINDOW_NONE)
        return std::nullopt;
    if (const auto pid = x_->processOf(*window))
        return processKey | *pid;
    return *window;
}

void ActiveWindowWatcher::activeChanged() {
    const auto owner = activeOwner();
    // With no active window last_ stays as it was, so going from a program to the desktop and back
    // signals nothing.
    if (!owner || owner == last_)
        return;
    // Recorded before the check for this process, so returning from our own window to the earlier
    // program signals again.
    last_ = owner;
    if (*owner == (processKey | uint32_t(getpid())))
        return;
    emit anotherProgramActivated();
}

}  // namespace velmo
