// ctest-labels: x11, xcb
// The island panel drawn by Qt's software renderer on the test session's X display, clipped
// to its shape (no compositor), in a frame of the test's own (see FramedPanel).
#include <QGuiApplication>
#include <QSignalSpy>
#include <QThread>

#include "FramedPanel.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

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

    void contentGoneUnderTheShapeShowsTheGlass() { framedContentGoneUnderTheShape(QPoint(300, 500)); }
};

VELMO_TEST_CLASS(IslandPanelSoftwareX11Test)
#include "IslandPanelSoftwareX11Test.moc"
