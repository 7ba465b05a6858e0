/*
 * Opens a separate xcb connection and passes its events to a replaceable callback when the socket
 * becomes readable. A failed connect leaves `connection_` null and creates no notifier. The
 * lookups of atoms, properties and window trees each wait for the server's reply, so they cost the
 * calling thread a round trip.
 */
#include "platform/X11Connection.h"

#include <QSocketNotifier>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <xcb/xcb.h>

namespace velmo {

X11Connection::X11Connection(QObject* parent) : QObject(parent) {
    int screen = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(c)) {
        // xcb_connect returns an object even when it fails, and that object still has to be
        // released.
        xcb_disconnect(c);
        return;
    }
    connection_ = c;
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Roots come in screen order, so screen 1 is one step on. Stopping while one root remains
    // keeps `roots.data` on a real screen.
    for (int i = 0; i < screen && roots.rem > 1; ++i)
        xcb_screen_next(&roots);
    screen_ = screen;
    root_ = roots.data->root;
    pidAtom_ = atom("_NET_WM_PID");
    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &X11Connection::readEvents);
}

X11Connection::~X11Connection() {
    if (connection_)
        xcb_disconnect(connection_);
}

uint32_t X11Connection::atom(const char* name) { return connection_ ? atom(connection_, name) : uint32_t(XCB_ATOM_NONE); }

uint32_t X11Connection::atom(xcb_connection_t* connection, const char* name) {
    // The 0 has the server create a name it doesn't know yet, so XCB_ATOM_NONE here means that the
    // request failed.
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const uint32_t a = reply ? reply->atom : uint32_t(XCB_ATOM_NONE);
    free(reply);
    return a;
}

std::optional<uint32_t> X11Connection::cardinal(uint32_t window, uint32_t property, uint32_t type) {
    if (!connection_ || window == XCB_WINDOW_NONE)
        return std::nullopt;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, window, property, type, 0, 1), nullptr);
    std::optional<uint32_t> value;
    // A missing property comes back with format 0, and one of another type with its real type and
    // no data; both end as nullopt. The value lies inside the reply, so it is copied out before
    // the free.
    if (reply && reply->type == type && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        value = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
    free(reply);
    return value;
}

std::optional<uint32_t> X11Connection::processOf(uint32_t window) {
    // A window manager puts each client inside frames of its own: look a few levels down,
    // nearest first. The bounds keep a strange tree from costing many round trips.
    constexpr int maxDepth = 4;
    constexpr size_t maxWindows = 64;
    // A breadth-first search: the queue holds each window with its depth, so every window of one
    // level is tried before the next level. Windows at depth 4 are still asked for their process,
    // but their children are not queued.
    std::deque<std::pair<uint32_t, int>> queue{{window, 0}};
    size_t seen = 0;
    while (!queue.empty() && seen < maxWindows) {
        const auto [w, depth] = queue.front();
        queue.pop_front();
        ++seen;
        if (const auto pid = cardinal(w, pidAtom_, XCB_ATOM_CARDINAL))
            return pid;
        if (depth >= maxDepth)
            continue;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, w), nullptr);
        // The window may have gone since it was queued; the others in the queue are still tried.
        if (!tree)
            continue;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        // Children come bottom first: the topmost is likeliest to be the client.
        for (int i = xcb_query_tree_children_length(tree) - 1; i >= 0; --i)
            queue.emplace_back(children[i], depth + 1);
        free(tree);
    }
    return std::nullopt;
}

void X11Connection::readEvents() {
    if (!connection_)
        return;
    // Polling never blocks and gives null once nothing is left. The event is freed right after the
    // callback, which must copy whatever it wants to keep.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        onEvent(event);
        free(event);
    }
    // A server that went away leaves the socket readable for ever: stop listening.
    if (xcb_connection_has_error(connection_) && notifier_)
        notifier_->setEnabled(false);
}

}  // namespace velmo
