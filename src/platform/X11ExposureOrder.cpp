/*
 * Lets a caller place one window's Expose events among the application's own requests. mark()
 * sends a no-op and keeps its sequence number; the event filter then works out a full number for
 * each matching event from that mark and stores it until takeReports() empties the list. The
 * filter only observes: it returns false throughout, so Qt still handles the events.
 */
#include "platform/X11ExposureOrder.h"

#include <QCoreApplication>
#include <xcb/xcb.h>

#include "platform/X11Window.h"

namespace velmo {

X11ExposureOrder::X11ExposureOrder(QWindow* window) : window_(window) {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installNativeEventFilter(this);
}

X11ExposureOrder::~X11ExposureOrder() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

std::optional<quint32> X11ExposureOrder::mark() {
    if (!X11Window::available())
        return std::nullopt;
    xcb_connection_t* c = X11Window::connection();
    // The request is only buffered here, without a flush; its number is known at once.
    lastMark_ = xcb_no_operation(c).sequence;
    return lastMark_;
}

std::vector<X11ExposureOrder::Report> X11ExposureOrder::takeReports() { return std::exchange(reports_, {}); }

bool X11ExposureOrder::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !message || !lastMark_)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The mask removes the bit that marks events sent by another client. The handle is tested
    // first because winId() would create a native window where there is none.
    if ((event->response_type & 0x7F) != XCB_EXPOSE || !window_ || !window_->handle())
        return false;
    // The event's 16 bits are read as a signed distance from the mark, right while the two are
    // less than 32768 requests apart. Mark 0x1FFFE with bits 0x0003 is +5, stamp 0x20003; mark
    // 0x20003 with bits 0xFFFE is -5, stamp 0x1FFFE.
    const auto* expose = reinterpret_cast<const xcb_expose_event_t*>(event);
    if (expose->window != xcb_window_t(window_->winId()))
        return false;
    // The full number nearest the last mark with these low bits.
    const quint32 stamp = *lastMark_ + quint32(qint32(qint16(quint16(expose->sequence - quint16(*lastMark_)))));
    // Reports not taken for long are dropped: what they asked for is then drawn as Qt draws it.
    if (reports_.size() >= keptReports)
        reports_.erase(reports_.begin());
    reports_.push_back({QRect(expose->x, expose->y, expose->width, expose->height), stamp});
    return false;
}

}  // namespace velmo
