/*
 * Changes how the X server, the window manager and a compositing manager treat Qt's windows,
 * through requests on Qt's own xcb connection. Each function that changes something fetches that
 * connection anew, does nothing when there is none, and ends with a flush, since xcb only buffers
 * requests. A window's regions and heights arrive in device-independent pixels and are scaled by
 * its device pixel ratio before they are sent.
 */
#include "platform/X11Window.h"

#include <QGuiApplication>
#include <array>
#include <cmath>
#include <vector>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include "platform/X11Connection.h"

namespace velmo {

namespace X11Window {

// Null before the application object exists and on platforms other than X11. The connection stays
// Qt's: callers must not disconnect it.
xcb_connection_t* connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) { return X11Connection::atom(c, name); }

xcb_window_t rootOf(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

// Asks the window manager for something about `w`: the message goes to the root window, where the
// manager listens through the substructure masks, and `e.window` names the window meant.
void ask(xcb_connection_t* c, xcb_window_t w, xcb_atom_t type, std::array<uint32_t, 5> data) {
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = w;
    e.type = type;
    for (size_t i = 0; i < data.size(); ++i)
        e.data.data32[i] = data[i];
    xcb_send_event(c, 0, rootOf(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&e));
}

// A region in device-independent pixels as the window's own rectangles in device pixels.
std::vector<xcb_rectangle_t> devicePixels(const QRegion& region, double ratio) {
    std::vector<xcb_rectangle_t> out;
    for (const QRect& r : region) {
        // Edges are rounded outwards so that no part of the region is lost: at ratio 1.5, x 1 and
        // width 1 become 1 to 3, width 2. Neighbouring rectangles may then overlap, which the
        // unsorted ordering in shapeRectangles allows.
        const int x0 = int(std::floor(r.x() * ratio));
        const int y0 = int(std::floor(r.y() * ratio));
        const int x1 = int(std::ceil((r.x() + r.width()) * ratio));
        const int y1 = int(std::ceil((r.y() + r.height()) * ratio));
        out.push_back({int16_t(x0), int16_t(y0), uint16_t(x1 - x0), uint16_t(y1 - y0)});
    }
    return out;
}

// Replaces the whole shape of that kind. An empty list sets an empty shape, not the default one:
// with the input kind, the window then gets no pointer input.
void shapeRectangles(xcb_connection_t* c, xcb_window_t w, xcb_shape_kind_t kind, const std::vector<xcb_rectangle_t>& rects) {
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_UNSORTED, w, 0, 0, uint32_t(rects.size()),
                         rects.data());
}

}  // namespace

bool available() { return QGuiApplication::platformName() == QLatin1String("xcb") && connection(); }

// The window manager reads these properties when a window is mapped; after that it owns them and
// has to be asked by messages. Hence the two branches, which ask for the same desktop and states.
void keepOnEveryDesktop(QWindow* window) {
    xcb_connection_t* c = connection();
    if (!c || !window)
        return;
    const xcb_window_t w = xcb_window_t(window->winId());
    const xcb_atom_t desktop = atom(c, "_NET_WM_DESKTOP");
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const std::array<xcb_atom_t, 4> states{atom(c, "_NET_WM_STATE_STICKY"), atom(c, "_NET_WM_STATE_ABOVE"),
                                            atom(c, "_NET_WM_STATE_SKIP_TASKBAR"), atom(c, "_NET_WM_STATE_SKIP_PAGER")};
    // The desktop number that stands for all desktops in the window manager hints.
    const uint32_t all = 0xFFFFFFFF;
    if (!window->isVisible()) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, desktop, XCB_ATOM_CARDINAL, 32, 1, &all);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, state, XCB_ATOM_ATOM, 32, uint32_t(states.size()), states.data());
    } else {
        // The 1 says that the request comes from an ordinary application.
        ask(c, w, desktop, {all, 1, 0, 0, 0});
        constexpr uint32_t add = 1;
        // One state message carries two atoms at most, so the four states take two messages.
        ask(c, w, state, {add, states[0], states[1], 1, 0});
        ask(c, w, state, {add, states[2], states[3], 1, 0});
    }
    xcb_flush(c);
}

// The input shape is always replaced. Without `bounding`, the bounding shape is removed and the
// window is its full rectangle again, whatever an earlier call set.
void setShapes(QWindow* window, const QRegion& input, const std::optional<QRegion>& bounding) {
    xcb_connection_t* c = connection();
    if (!c || !window)
        return;
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c, &xcb_shape_id);
    if (!shape || !shape->present)
        return;
    const xcb_window_t w = xcb_window_t(window->winId());
    const double ratio = window->devicePixelRatio();
    shapeRectangles(c, w, XCB_SHAPE_SK_INPUT, devicePixels(input, ratio));
    if (bounding)
        shapeRectangles(c, w, XCB_SHAPE_SK_BOUNDING, devicePixels(*bounding, ratio));
    else
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, w, 0, 0, XCB_PIXMAP_NONE);
    xcb_flush(c);
}

// Sets what the server paints into newly exposed parts before the application draws. A colour with
// any alpha above 0 is made opaque: 0x80102030 becomes 0xFF102030. Alpha 0 gives a transparent
// background on a 32-bit window; on any other depth it ends as no background, the same as nullopt.
void setBackground(QWindow* window, const std::optional<QColor>& colour) {
    xcb_connection_t* c = connection();
    if (!c || !window)
        return;
    const xcb_window_t w = xcb_window_t(window->winId());
    bool clear = false;
    if (colour && colour->alpha() == 0) {
        // Only a window of depth 32 has an alpha byte to clear; elsewhere pixel 0 would be painted
        // as black. A failed reply counts as no alpha.
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
        clear = geometry && geometry->depth == 32;
        free(geometry);
    }
    if (clear) {
        // Nothing in every channel, the alpha byte included.
        const uint32_t pixel = 0;
        xcb_change_window_attributes(c, w, XCB_CW_BACK_PIXEL, &pixel);
    } else if (colour && colour->alpha() != 0) {
        // Opaque in the alpha byte of a 32-bit visual; a 24-bit one takes the low bits.
        const uint32_t pixel = 0xFF000000u | (uint32_t(colour->rgb()) & 0xFFFFFFu);
        xcb_change_window_attributes(c, w, XCB_CW_BACK_PIXEL, &pixel);
    } else {
        // With no background the server leaves exposed pixels as they are until something is drawn
        // there.
        const uint32_t none = XCB_BACK_PIXMAP_NONE;
        xcb_change_window_attributes(c, w, XCB_CW_BACK_PIXMAP, &none);
    }
    xcb_flush(c);
}

// Climbs from the window to the ancestor that sits directly under the root, one round trip a
// level. A window inside a holder inside a frame takes three queries and gives the frame; a window
// without a frame gives itself.
std::optional<uint32_t> topLevel(QWindow* window) {
    xcb_connection_t* c = connection();
    if (!c || !window || !window->handle())
        return std::nullopt;
    const xcb_window_t root = rootOf(c);
    xcb_window_t w = xcb_window_t(window->winId());
    // A frame nests the window a few levels deep at most; the walk stops at a window gone.
    for (int depth = 0; depth < 16; ++depth) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        if (!tree)
            return std::nullopt;
        const xcb_window_t parent = tree->parent;
        free(tree);
        if (parent == root || parent == XCB_WINDOW_NONE)
            return w;
        w = parent;
    }
    return std::nullopt;
}

// Writes the hint on the window and on the frame around it at this moment. A later frame does not
// have it, so X11FrameHints calls this again after each reparenting.
void castsNoShadow(QWindow* window) {
    xcb_connection_t* c = connection();
    if (!c || !window)
        return;
    const uint32_t none = 0;
    const xcb_window_t own = xcb_window_t(window->winId());
    const xcb_atom_t shadow = atom(c, "_COMPTON_SHADOW");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, own, shadow, XCB_ATOM_CARDINAL, 32, 1, &none);
    // The second write is skipped when the window has no frame, as both ids are then the same.
    if (const auto top = topLevel(window); top && *top != own)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, *top, shadow, XCB_ATOM_CARDINAL, 32, 1, &none);
    xcb_flush(c);
}

void resizeFrameOnce(QWindow* window) {
    xcb_connection_t* c = connection();
    if (!c || !window || !window->handle())
        return;
    const xcb_window_t w = xcb_window_t(window->winId());
    // Sent as requests of the window's own: a managed window's are the window manager's to
    // carry out, on its frame as well.
    const uint32_t height = uint32_t(std::lround(window->height() * window->devicePixelRatio()));
    // Asking for the present height alone would change nothing, so the window goes one pixel up
    // and back: height 400 at ratio 1.5 asks for 601, then 600. X11FrameHints waits for that last
    // height and computes it with the same rounding; the two must stay alike.
    const uint32_t taller = height + 1;
    xcb_configure_window(c, w, XCB_CONFIG_WINDOW_HEIGHT, &taller);
    xcb_configure_window(c, w, XCB_CONFIG_WINDOW_HEIGHT, &height);
    xcb_flush(c);
}

// Sends a made-up Expose event that covers the whole root window, so that its receivers draw
// everything again.
void exposeScreen() {
    xcb_connection_t* c = connection();
    if (!c)
        return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_expose_event_t e{};
    e.response_type = XCB_EXPOSE;
    e.window = screen->root;
    e.width = screen->width_in_pixels;
    e.height = screen->height_in_pixels;
    // Zero says that no further Expose event follows, so a receiver that waits for the last of a
    // series draws now.
    e.count = 0;
    // To the clients that asked for the root window's exposures: the compositing manager, and
    // whoever else draws there again.
    xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_EXPOSURE, reinterpret_cast<const char*>(&e));
    xcb_flush(c);
}

}  // namespace X11Window

}  // namespace velmo
