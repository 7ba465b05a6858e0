// ctest-labels: x11, xcb
// The island panel drawn by Qt's software renderer on the test session's X display, clipped
// to its shape (no compositor), in a frame of the test's own (see FramedPanel).
#include <QGuiApplication>
#include <QSignalSpy>
#include <QThread>

#include "FramedPanel.h"
#include "island/IslandShape.h"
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

    // The round buttons grow in beside the pill: the shape grows by two circles, an area of
    // many rectangles, which the server reports as one box from one button to the other and
    // fills whole with the window's white, over the pill's label between them. The frame
    // around the panel follows the shape while the frame that draws the buttons is being
    // drawn (a window manager does so a moment after the shape changed), before that frame's
    // image is sent: the image paints the buttons, and the label shows again, drawn, in
    // every frame after it.
    void buttonsGrownBesideThePillLeaveItsLabel() {
        const QRegion pill = IslandShape::partRegion(QRectF(45, 15, 150, 50), 25);
        const QRegion withButtons =
            pill + IslandShape::partRegion(QRectF(5, 25, 30, 30), 15) + IslandShape::partRegion(QRectF(205, 25, 30, 30), 15);
        QVERIFY((withButtons - pill).rectCount() > 25);
        FramedPanel f(QPoint(300, 600), pill, pill,
                      "import QtQuick\nItem { width: 240; height: 80\n"
                      "  Rectangle { x: 45; y: 15; width: 150; height: 50; radius: 25; color: \"white\" }\n"
                      "  Rectangle { x: 100; y: 30; width: 40; height: 20; color: \"black\" }\n"
                      "  Rectangle { objectName: \"left\"; x: 5; y: 25; width: 30; height: 30; radius: 15; color: \"#808080\"; visible: false }\n"
                      "  Rectangle { objectName: \"right\"; x: 205; y: 25; width: 30; height: 30; radius: 15; color: \"#808080\"; visible: false }\n"
                      "}\n");
        QVERIFY(f.shown());
        constexpr uint32_t black = 0x000000, grey = 0x808080;
        QVERIFY(waitUntil([&] { return f.pixel(120, 40) == black; }));

        // The frame follows the shape once, as the next frame is drawn.
        bool followed = false;
        QObject::connect(
            f.panel.get(), &QQuickWindow::beforeRendering, f.panel.get(),
            [&] {
                if (!std::exchange(followed, true))
                    X11Window::setShapes(&f.frame, withButtons, withButtons);
            },
            Qt::DirectConnection);
        for (const char* name : {"left", "right"})
            f.glass->findChild<QQuickItem*>(QLatin1String(name))->setVisible(true);
        f.panel->setShapes(withButtons, withButtons);
        QVERIFY(waitUntil([&] { return followed && f.pixel(20, 40) == grey && f.pixel(220, 40) == grey; }));

        // Counted over the frames after it: the label shows in each.
        QSignalSpy frames(f.panel.get(), &QQuickWindow::frameSwapped);
        QVERIFY2(waitUntil([&] { return f.pixel(120, 40) == black; }), qPrintable("the label shows " + hex(f.pixel(120, 40))));
        int blank = 0;
        for (int frame = 0; frame < 3; ++frame) {
            frames.clear();
            f.glass->findChild<QQuickItem*>(QStringLiteral("left"))->setProperty("color", QColor(frame % 2 ? 0x808080 : 0x808081));
            QVERIFY(waitUntil([&] { return frames.count() > 0; }));
            blank += f.pixel(120, 40) != black;
        }
        QCOMPARE(blank, 0);
    }
};

VELMO_TEST_CLASS(IslandPanelSoftwareX11Test)
#include "IslandPanelSoftwareX11Test.moc"
