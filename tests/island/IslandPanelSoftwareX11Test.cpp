// ctest-labels: x11, xcb
// The island panel drawn by Qt's software renderer on the test session's X display, clipped
// to its shape (no compositor). A reparenting window manager clips its frame to the window's
// shape a moment after the window changed it: here a parent window of the test's own stands
// for that frame, so the test decides when it follows.
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <memory>
#include <xcb/xcb.h>

#include "island/IslandPanel.h"
#include "platform/X11Connection.h"
#include "platform/X11Window.h"
#include "support/ScreenPixel.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

constexpr uint32_t white = 0xFFFFFF;
// The glass's shape, and the shape grown over a strip to its right.
const QRegion before(0, 0, 100, 60);
const QRegion after(0, 0, 200, 60);

QString hex(uint32_t colour) { return QStringLiteral("%1").arg(colour, 6, 16, QLatin1Char('0')); }

// The panel with its glass (white, 100 × 60) and the shape `shape`, in a frame: a window of
// the panel's depth, out of the window manager's hands, with a black background as a window
// manager's frame has (where the frame's shape grows, the server fills that in, and only
// the panel's drawing covers it again).
struct FramedPanel {
    QWindow frame;
    std::unique_ptr<IslandPanel> panel;
    QQmlEngine engine;
    std::unique_ptr<QQuickItem> glass;
    X11Connection x;
    const QPoint origin;

    FramedPanel(QPoint at, const QRegion& frameShape, const QRegion& shape) : origin(at) {
        QSurfaceFormat format;
        format.setAlphaBufferSize(8);
        frame.setFormat(format);
        frame.setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        frame.setGeometry(QRect(at, QSize(240, 80)));
        frame.create();
        X11Window::setShapes(&frame, frameShape, frameShape);
        X11Window::setBackground(&frame, QColor(Qt::black));

        panel = std::make_unique<IslandPanel>(&frame);
        panel->setGeometry(0, 0, 240, 80);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nRectangle { color: \"white\"; width: 100; height: 60 }\n", QUrl());
        glass.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!glass)
            return;
        glass->setParentItem(panel->contentItem());
        panel->setCompositing(false);
        panel->setShapes(shape, shape);
        frame.show();
        panel->showWithoutActivating();
    }
    // The screen's colour at a point of the panel.
    uint32_t pixel(int px, int py) { return screenPixel(x, origin + QPoint(px, py)); }
    // Whether the panel shows, its glass drawn.
    bool shown() {
        return glass && QTest::qWaitForWindowExposed(panel.get(), velmo::test::kPatienceMs) && x.connected() &&
               waitUntil([&] { return pixel(50, 30) == white; });
    }
};

}  // namespace

class IslandPanelSoftwareX11Test : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }
    void init() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs Qt on the test session's X display");
    }

    // The panel grows its shape and a frame paints the strip it uncovered, while the frame
    // around it still clips that strip away: the image never reaches it. When the frame
    // follows, the server reports the strip, after the image: it is drawn, not taken as
    // painted.
    void aStripUncoveredAfterTheImageIsDrawn() {
        FramedPanel f(QPoint(300, 300), before, before);
        QVERIFY(f.shown());

        // The glass grows over the strip, and the panel's shape with it; a frame is shown.
        QSignalSpy frames(f.panel.get(), &QQuickWindow::frameSwapped);
        f.glass->setWidth(200);
        f.panel->setShapes(after, after);
        QVERIFY(frames.wait(velmo::test::kPatienceMs));

        // The frame follows.
        X11Window::setShapes(&f.frame, after, after);
        QVERIFY2(waitUntil([&] { return f.pixel(150, 30) == white; }), qPrintable("the strip shows " + hex(f.pixel(150, 30))));
    }

    // The shape grows over a strip before the frame that draws it comes: until then the
    // strip shows the glass's colour, not the black of pixels the server never had.
    void aStripTheShapeUncoversShowsTheGlassBeforeTheFrame() {
        // The frame follows the shape at once here: only the panel's own order counts.
        FramedPanel f(QPoint(300, 400), after, before);
        QVERIFY(f.shown());

        // The glass and the shape grow; no frame is drawn while the test reads the strip
        // (this thread does not go back to Qt's events).
        f.glass->setWidth(200);
        f.panel->setShapes(after, after);
        uint32_t seen = f.pixel(150, 30);
        for (int read = 0; seen != white && read < velmo::test::kPatienceMs / 20; ++read) {
            QThread::msleep(20);
            seen = f.pixel(150, 30);
        }
        QVERIFY2(seen == white, qPrintable("the strip shows " + hex(seen)));
        // And the frame that comes draws the glass there.
        QVERIFY(waitUntil([&] { return f.pixel(150, 30) == white; }));
    }
};

VELMO_TEST_CLASS(IslandPanelSoftwareX11Test)
#include "IslandPanelSoftwareX11Test.moc"
