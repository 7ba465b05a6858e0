#include "island/IslandPanel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QQuickItem>
#include <cmath>

#include "design/Theme.h"
#include "platform/X11Window.h"

namespace velmo {

namespace {

bool isText(const QQuickItem* item) { return item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"); }

// The deepest visible item under a point of `item`'s space.
QQuickItem* deepest(QQuickItem* item, QPointF point) {
    QQuickItem* child = item->childAt(point.x(), point.y());
    if (!child)
        return item;
    return deepest(child, item->mapToItem(child, point));
}

}  // namespace

IslandPanel::IslandPanel(QWindow* parent)
    : QQuickWindow(parent), software_(QQuickWindow::sceneGraphBackend() == QLatin1String("software")) {
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint);
    setColor(Qt::transparent);  // see fillWithGlass
    setTitle(QStringLiteral("Velmo"));
    // Read by the xcb platform when mapping: no focus is taken on show.
    setProperty("_q_showWithoutActivating", true);
    resize(200, 60);
    connect(this, &QWindow::xChanged, this, &IslandPanel::pointerStayed);
    connect(this, &QWindow::yChanged, this, &IslandPanel::pointerStayed);
    holdLimit_.setSingleShot(true);
    holdLimit_.setInterval(holdLimitMs);
    connect(&holdLimit_, &QTimer::timeout, this, &IslandPanel::releaseFrames);
    if (software_) {
        // The software renderer draws on this thread, and sends the frame's image right
        // after rendering it.
        connect(
            this, &QQuickWindow::afterRendering, this, [this] { frameSentAfter_ = exposures_.mark(); },
            Qt::DirectConnection);
        connect(
            this, &QQuickWindow::frameSwapped, this,
            [this] {
                // Qt draws at the size it asked for; the server shows what fits the size it gave.
                reveal_.shown(QRect(QPoint(), reported_.boundedTo(size())), std::exchange(frameSentAfter_, std::nullopt));
                grownShown();
            },
            Qt::DirectConnection);
    } else {
        // Shown on the render thread: looked at on this one.
        connect(this, &QQuickWindow::frameSwapped, this, &IslandPanel::grownShown, Qt::QueuedConnection);
    }
}

void IslandPanel::place(const QRect& to) {
    growTo(to.size());
    holdFramesFor(to.size());
    setGeometry(to);
}

void IslandPanel::holdFramesFor(const QSize& size) {
    // A render thread draws at the size Qt asked for, into a buffer the driver sized by
    // what the server had when the frame began: a frame drawn while the window manager
    // resizes the window shows parts of a buffer no frame drew, black where no compositor
    // covers them. Frames wait for the server's answer instead (a move changes no buffer).
    // The software renderer draws on this thread, at the size the frame's image has.
    if (software_ || compositing_ || !isVisible() || size == reported_)
        return;
    holding_ = true;
    // A window manager that keeps the old size sends no answer.
    holdLimit_.start();
}

void IslandPanel::releaseFrames() {
    if (!holding_)
        return;
    holding_ = false;
    holdLimit_.stop();
    if (std::exchange(heldRequest_, false))
        requestUpdate();
}

bool IslandPanel::event(QEvent* event) {
    if (event->type() == QEvent::UpdateRequest && holding_) {
        heldRequest_ = true;
        return true;
    }
    return QQuickWindow::event(event);
}

void IslandPanel::growTo(const QSize& size) {
    // Until a frame at the new size is shown, every report is drawn (see paintEvent).
    if (growing_ || compositing_ || (size.width() <= reported_.width() && size.height() <= reported_.height()))
        return;
    growing_ = true;
}

void IslandPanel::grownShown() {
    // A frame at the size the server has, and the one asked for, is on the screen.
    if (!growing_ || reported_ != size())
        return;
    growing_ = false;
}

void IslandPanel::fillWithGlass() {
    // Without a compositor nothing blends the window's transparent pixels with the desktop:
    // the server shows them black. At rest the glass covers every pixel of the window's
    // shape, but for a frame the two can differ: content that moved or went while the old
    // shape still holds, or (on a render thread) a frame drawn at a size the window manager
    // has not given yet. Frames are cleared to the glass's face (white) there instead, and
    // whatever the window shows before a frame draws it (where it grows, where its shape
    // grows, where another window uncovers it) is filled with the same colour by the server.
    // A compositor would blend that colour in where the window is transparent: it keeps
    // both transparent, the server's fill included, as a compositor shows what the window
    // grew by before a frame draws there (black, left unfilled).
    const QColor fill = compositing_ ? QColor(Qt::transparent) : Theme::paper();
    setColor(fill);
    if (!handle() || !X11Window::available())
        return;
    X11Window::setBackground(this, fill);
}

void IslandPanel::paintEvent(QPaintEvent* event) {
    // A report is left out only when frames whose images the server took after making it
    // painted what it asks for. While the window grows, the server fills what it shows
    // anew with the glass's colour, a frame's pixels included: every report is drawn.
    if (software_ && !growing_ && reportsPainted(event->region(), exposures_.takeReports())) {
        event->accept();
        return;
    }
    // Not taken: Qt goes on to expose the window, which draws it whole.
    QQuickWindow::paintEvent(event);
}

bool IslandPanel::reportsPainted(const QRegion& exposed, const std::vector<X11ExposureOrder::Report>& reports) {
    // The server's rectangles are in device pixels, the shapes in the window's own.
    const double ratio = devicePixelRatio();
    const auto own = [ratio](const QRect& r) { return QRectF(QPointF(r.topLeft()) / ratio, QSizeF(r.size()) / ratio).toAlignedRect(); };
    QRegion placed;
    for (const X11ExposureOrder::Report& report : reports)
        placed += own(report.rect);
    // Every pixel asked for, by a report placed among the frames' images.
    if (exposed.isEmpty() || !(exposed - placed).isEmpty())
        return false;
    bool painted = true;
    for (const X11ExposureOrder::Report& report : reports)
        painted = reveal_.painted(QRegion(own(report.rect)), report.stamp) && painted;
    return painted;
}

void IslandPanel::resizeEvent(QResizeEvent* event) {
    // A window that grew shows pixels no frame has drawn yet, reported as exposed as well.
    reveal_.forgetPainted();
    reported_ = event->size();
    // The drawing may reach what the window now covers (see applyShapes).
    if (!compositing_ && !software_)
        applyShapes();
    QQuickWindow::resizeEvent(event);
    releaseFrames();
}

void IslandPanel::exposeEvent(QExposeEvent* event) {
    // Mapped, in its window manager's frame: see X11FrameHints::renewFrame. Asked before the
    // first frame is drawn, which the window's exposure draws at once: at a cold start
    // (Velmo started at login) that frame takes long enough for the shadow of the frame to
    // show as a dark box meanwhile.
    if (isExposed() && std::exchange(renewFrame_, false) && compositing_)
        frameHints_.renewFrame();
    // Drawn whole: the reports behind it are answered.
    exposures_.takeReports();
    if (!isExposed())
        reveal_.forgetPainted();
    QQuickWindow::exposeEvent(event);
    if (!isExposed())
        releaseFrames();
}

void IslandPanel::pointerStayed() {
    // A press under way belongs to its control (and a drag moves the window itself).
    if (!isVisible() || press_ || QGuiApplication::mouseButtons() != Qt::NoButton)
        return;
    const QPointF global = QCursor::pos(screen());
    const QPointF local = global - QPointF(position());
    // Outside the window, or where it takes no presses, the pointer is over another
    // window: the server tells this one the pointer left.
    if (!QRectF(QPointF(), QSizeF(size())).contains(local) || (!input_.isEmpty() && !input_.contains(local.toPoint())))
        return;
    QMouseEvent move(QEvent::MouseMove, local, local, global, Qt::NoButton, Qt::NoButton,
                     QGuiApplication::keyboardModifiers());
    QCoreApplication::sendEvent(this, &move);
}

void IslandPanel::showWithoutActivating() {
    if (isVisible())
        return;
    create();
    X11Window::keepOnEveryDesktop(this);
    // The glass draws its own shadows, where the pieces are.
    frameHints_.castNoShadow();
    renewFrame_ = compositing_;
    fillWithGlass();
    growTo(size());
    applyShapes();
    show();
    // Qt writes its own state list when mapping: ask the window manager again.
    X11Window::keepOnEveryDesktop(this);
}

void IslandPanel::setCompositing(bool compositing) {
    if (compositing_ == compositing)
        return;
    compositing_ = compositing;
    if (compositing_)
        growing_ = false;
    fillWithGlass();
    applyShapes();
    // A compositing manager that comes while the window is shown (one started at login just
    // after Velmo) may have taken the frame for opaque and drawn its shadow as well.
    if (compositing_ && isExposed())
        frameHints_.renewFrame();
    else
        renewFrame_ = compositing_ && isVisible();
    emit shadowsChanged();
}

void IslandPanel::setShapes(const QRegion& drawn, const QRegion& input) {
    if (drawn == drawn_ && input == input_)
        return;
    drawn_ = drawn;
    input_ = input;
    applyShapes();
}

void IslandPanel::applyShapes() {
    if (drawn_.isEmpty() || !handle() || !X11Window::available())
        return;
    if (compositing_) {
        X11Window::setShapes(this, input_, std::nullopt);
        reveal_.unshaped();
        return;
    }
    // A frame the render thread draws while the window manager resizes the window can leave
    // pixels no frame drew (black) past the size the server had when the frame began. The
    // drawing reaches past the size the server has reported only once it reports the window
    // grown: what the shape uncovers then, the server fills with the glass's colour before
    // the next frame.
    const QRegion shape = !software_ && reported_.isValid() ? drawn_ & QRect(QPoint(), reported_) : drawn_;
    X11Window::setShapes(this, input_, shape);
    reveal_.shaped(shape);
}

bool IslandPanel::pressInText(QPointF point) const {
    QQuickItem* root = contentItem();
    if (!root)
        return false;
    for (QQuickItem* item = deepest(root, point); item; item = item->parentItem())
        if (isText(item))
            return true;
    return false;
}

void IslandPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragging_ = false;
        const QPointF at = event->position();
        press_ = !pressInText(at) && dragsFrom(at) ? std::optional<QPointF>(event->globalPosition()) : std::nullopt;
    }
    QQuickWindow::mousePressEvent(event);
}

void IslandPanel::mouseMoveEvent(QMouseEvent* event) {
    if (press_ && (event->buttons() & Qt::LeftButton)) {
        const QPointF location = event->globalPosition();
        if (!dragging_ && std::hypot(location.x() - press_->x(), location.y() - press_->y()) >= dragThreshold) {
            dragging_ = true;
            // The control that took the press lets it go now: a mouse area still holding it
            // would count the release as a click, wherever it lands.
            if (QQuickItem* grabber = mouseGrabberItem())
                grabber->ungrabMouse();
            onDrag({DragStep::Kind::began, *press_});
        }
        if (dragging_) {
            onDrag({DragStep::Kind::moved, location});
            event->accept();
            return;
        }
    }
    QQuickWindow::mouseMoveEvent(event);
}

void IslandPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QQuickWindow::mouseReleaseEvent(event);
        return;
    }
    press_.reset();
    if (!dragging_) {
        QQuickWindow::mouseReleaseEvent(event);
        return;
    }
    dragging_ = false;
    onDrag({DragStep::Kind::ended, event->globalPosition()});
    // The release lands on no control: a drag never counts as a click on the pill.
    const QPointF nowhere(-10000, -10000);
    QMouseEvent replacement(QEvent::MouseButtonRelease, nowhere, nowhere, nowhere, event->button(), event->buttons(),
                            event->modifiers(), event->pointingDevice());
    replacement.setTimestamp(event->timestamp());
    QQuickWindow::mouseReleaseEvent(&replacement);
}

void IslandPanel::keyPressEvent(QKeyEvent* event) {
    if (onKey(event)) {
        event->accept();
        return;
    }
    QQuickWindow::keyPressEvent(event);
}

}  // namespace velmo
