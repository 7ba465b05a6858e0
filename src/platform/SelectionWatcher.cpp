/*
 * Follows one selection's owner by having XFixes report changes and reading the owner anew at each
 * report. start() sets up the connection once; after that its onEvent handler calls readOwner(),
 * which updates owned_ and emits ownedChanged() only when the answer differs.
 */
#include "platform/SelectionWatcher.h"

#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include "platform/X11Connection.h"

namespace velmo {

SelectionWatcher::SelectionWatcher(QByteArray prefix, bool assumed, QObject* parent)
    : QObject(parent), prefix_(std::move(prefix)), owned_(assumed) {}

bool SelectionWatcher::start() {
    if (x_)
        return true;
    auto* x = new X11Connection(this);
    xcb_connection_t* c = x->connection();
    const xcb_query_extension_reply_t* fixes = c ? xcb_get_extension_data(c, &xcb_xfixes_id) : nullptr;
    if (!fixes || !fixes->present) {
        delete x;
        return false;
    }
    // The extension answers only a client that said which version it speaks.
    free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
                                        nullptr));
    x_ = x;
    firstEvent_ = fixes->first_event;
    // With the prefix "_NET_WM_CM_S" and screen 0 the atom is that of "_NET_WM_CM_S0".
    selection_ = x_->atom(QByteArray(prefix_ + QByteArray::number(x_->screen())).constData());
    xcb_xfixes_select_selection_input(c, x_->root(), selection_,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    xcb_flush(c);
    x_->onEvent = [this](const xcb_generic_event_t* e) {
        // The mask drops the top bit, which marks events sent by a client; XFixes numbers its
        // events from the base the server gave.
        if ((e->response_type & 0x7f) == firstEvent_ + XCB_XFIXES_SELECTION_NOTIFY)
            readOwner();
    };
    // Events tell only of later changes, so the present owner is read here, after they were
    // selected, to leave no gap between. ownedChanged() may therefore be emitted before start()
    // returns.
    readOwner();
    // The round trip may have read events meant for onEvent.
    x_->readEvents();
    return true;
}

void SelectionWatcher::readOwner() {
    xcb_connection_t* c = x_->connection();
    xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection_), nullptr);
    // A failed request gives no reply and counts as not owned.
    const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
    free(reply);
    if (owned == owned_)
        return;
    owned_ = owned;
    emit ownedChanged(owned_);
}

}  // namespace velmo
