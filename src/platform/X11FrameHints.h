#pragma once
// Keeps the hints that compositing managers read on a window's top-level window in step as
// a window manager puts the window into a frame of its own: each time the window is
// reparented (openbox makes a new frame at every mapping), what was asked is written on
// the new frame as well. Watches the window's ReparentNotify and ConfigureNotify events on
// the application's X connection (Qt's, which does not report every resize as one); off X11
// it does nothing.
#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWindow>
#include <cstdint>
#include <optional>

namespace velmo {

class X11FrameHints : public QAbstractNativeEventFilter {
public:
    explicit X11FrameHints(QWindow* window);
    ~X11FrameHints() override;
    X11FrameHints(const X11FrameHints&) = delete;
    X11FrameHints& operator=(const X11FrameHints&) = delete;

    // No shadow under the window, from now on, on whatever frame holds it (see
    // X11Window::castsNoShadow).
    void castNoShadow();
    // Has the window manager resize the mapped window's frame and give it its size back (see
    // X11Window::resizeFrameOnce), then, once both resizes are done, has the compositing
    // manager draw the screen again (X11Window::exposeScreen): the shadow xcompmgr drops at
    // the resize may have been drawn past the window, where it draws nothing again by itself.
    void renewFrame();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QPointer<QWindow> window_;
    bool noShadow_ = false;
    // A renewal under way: the height, in device pixels, the frame is given back.
    std::optional<uint16_t> renewedHeight_;
};

}  // namespace velmo
