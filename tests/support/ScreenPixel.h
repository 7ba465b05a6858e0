#pragma once
// The colour the X server shows at a point of the screen (0xRRGGBB), read on a connection
// of the test's own.
#include <QPoint>
#include <cstdint>
#include <cstdlib>
#include <xcb/xcb.h>

#include "platform/X11Connection.h"

namespace velmo::test {

inline uint32_t screenPixel(X11Connection& x, QPoint p) {
    xcb_connection_t* c = x.connection();
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, x.root(), int16_t(p.x()), int16_t(p.y()), 1, 1, ~0u), nullptr);
    uint32_t value = 0;
    if (reply && xcb_get_image_data_length(reply) >= 4)
        value = *reinterpret_cast<const uint32_t*>(xcb_get_image_data(reply)) & 0xFFFFFF;
    free(reply);
    return value;
}

}  // namespace velmo::test
