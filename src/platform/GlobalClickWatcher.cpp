/*
 * Reports left and right presses that land outside this process's windows. Starting checks the X
 * server's input extension, subscribes on the root window and only then keeps the connection, so a
 * failed start changes nothing and can be tried again. From then on each raw press the connection
 * reads leads to a query of what lies under the pointer, and the signal follows unless that window
 * is known to be ours.
 */
#include "platform/GlobalClickWatcher.h"

#include <cstdlib>
#include <memory>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include "platform/X11Connection.h"

namespace velmo {

GlobalClickWatcher::GlobalClickWatcher(QObject* parent) : QObject(parent) {}

bool GlobalClickWatcher::start() {
    if (x_)
        return true;
    auto x = std::make_unique<X11Connection>();
    if (!x->connected())
        return false;
    xcb_connection_t* c = x->connection();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_input_id);
    if (!extension || !extension->present)
        return false;
    // Raw events reach a client that holds no grab from version 2.1 on.
    xcb_input_xi_query_version_reply_t* version =
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr);
    const bool recent = version && (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 1));
    free(version);
    if (!recent)
        return false;
    // The request expects the mask words straight after their header; the 1 in the header counts
    // them, in units of 32 bits.
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } select{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
    if (xcb_generic_error_t* error = xcb_request_check(c, xcb_input_xi_select_events_checked(c, x->root(), 1, &select.head))) {
        free(error);
        return false;
    }
    opcode_ = extension->major_opcode;
    // The watcher becomes the connection's QObject parent, so the callback below, which captures
    // the watcher, goes with it.
    x_ = x.release();
    x_->setParent(this);
    x_->onEvent = [this](const xcb_generic_event_t* event) {
        // The top bit only marks an event sent by another client, so it is masked off before the
        // type is compared.
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC)
            return;
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        if (generic->extension == opcode_ && generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS)
            pressed(reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event)->detail);
    };
    x_->readEvents();
    return true;
}

void GlobalClickWatcher::pressed(uint32_t button) {
    // Wheel steps arrive as button presses too, from 4 up, and end here.
    if (button != 1 && button != 3)
        return;
    // Raw events name no window: the top-level window under the pointer is the one pressed.
    xcb_connection_t* c = x_->connection();
    xcb_query_pointer_reply_t* pointer = xcb_query_pointer_reply(c, xcb_query_pointer(c, x_->root()), nullptr);
    const xcb_window_t top = pointer ? pointer->child : xcb_window_t(XCB_WINDOW_NONE);
    free(pointer);
    // Over the bare desktop there is no child window, and that counts as elsewhere, as does a
    // window whose process cannot be told.
    if (top != XCB_WINDOW_NONE) {
        const auto pid = x_->processOf(top);
        if (pid && *pid == uint32_t(getpid()))
            return;
    }
    emit pressedElsewhere();
}

}  // namespace velmo
