// ctest-labels: x11, xcb
// The island panel drawn by Qt's software renderer on the test session's X display, clipped
// to its shape (no compositor). A reparenting window manager clips its frame to the window's
// shape a moment after the window changed it: here a parent window of the test's own stands
// for that frame, so the test decides when it follows.
#include <QElapsedTimer>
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

class IslandPanelSoftwareX11Test : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    // The panel grows its shape and a frame paints the strip it uncovered, while the frame
    // around it still clips that strip away: the image never reaches it. When the frame
    // follows, the server reports the strip, after the image: it is drawn, not taken as
    // painted.
    void aStripUncoveredAfterTheImageIsDrawn() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs Qt on the test session's X display");
        const QRegion before(0, 0, 100, 60);
        const QRegion after(0, 0, 200, 60);

        // The frame: a window of the panel's depth, out of the window manager's hands, with
        // a background of its own as a window manager's frame has: where its shape grows,
        // the server fills that in, and only the panel's drawing covers it again.
        QWindow frame;
        QSurfaceFormat format;
        format.setAlphaBufferSize(8);
        frame.setFormat(format);
        frame.setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        frame.setGeometry(300, 300, 240, 80);
        frame.create();
        X11Window::setShapes(&frame, before, before);
        X11Window::setBackground(&frame, QColor(Qt::black));

        IslandPanel panel(&frame);
        panel.setGeometry(0, 0, 240, 80);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nRectangle { color: \"white\"; width: 100; height: 60 }\n", QUrl());
        std::unique_ptr<QQuickItem> glass(qobject_cast<QQuickItem*>(component.create()));
        QVERIFY2(glass, qPrintable(component.errorString()));
        glass->setParentItem(panel.contentItem());
        panel.setCompositing(false);
        panel.setShapes(before, before);
        frame.show();
        panel.showWithoutActivating();
        QVERIFY(QTest::qWaitForWindowExposed(&panel, velmo::test::kPatienceMs));
        X11Connection x;
        QVERIFY(x.connected());
        const QPoint inside(300 + 50, 300 + 30);
        QVERIFY(waitUntil([&] { return screenPixel(x, inside) == 0xFFFFFF; }));

        // The glass grows over the strip, and the panel's shape with it; a frame is shown.
        QSignalSpy shown(&panel, &QQuickWindow::frameSwapped);
        glass->setWidth(200);
        panel.setShapes(after, after);
        QVERIFY(shown.wait(velmo::test::kPatienceMs));

        // The frame follows.
        X11Window::setShapes(&frame, after, after);
        const QPoint strip(300 + 150, 300 + 30);
        QVERIFY2(waitUntil([&] { return screenPixel(x, strip) == 0xFFFFFF; }),
                 qPrintable(QStringLiteral("the strip shows %1").arg(screenPixel(x, strip), 6, 16, QLatin1Char('0'))));
    }

    // The shape grows over a strip before the frame that draws it comes: until then the
    // strip shows the glass's colour, not the black of pixels the server never had.
    void aStripTheShapeUncoversShowsTheGlassBeforeTheFrame() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs Qt on the test session's X display");
        const QRegion before(0, 0, 100, 60);
        const QRegion after(0, 0, 200, 60);
        // The frame follows the shape at once here: only the panel's own order counts.
        QWindow frame;
        QSurfaceFormat format;
        format.setAlphaBufferSize(8);
        frame.setFormat(format);
        frame.setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        frame.setGeometry(300, 400, 240, 80);
        frame.create();
        X11Window::setShapes(&frame, after, after);
        X11Window::setBackground(&frame, QColor(Qt::black));

        IslandPanel panel(&frame);
        panel.setGeometry(0, 0, 240, 80);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nRectangle { color: \"white\"; width: 100; height: 60 }\n", QUrl());
        std::unique_ptr<QQuickItem> glass(qobject_cast<QQuickItem*>(component.create()));
        QVERIFY2(glass, qPrintable(component.errorString()));
        glass->setParentItem(panel.contentItem());
        panel.setCompositing(false);
        panel.setShapes(before, before);
        frame.show();
        panel.showWithoutActivating();
        QVERIFY(QTest::qWaitForWindowExposed(&panel, velmo::test::kPatienceMs));
        X11Connection x;
        QVERIFY(x.connected());
        QVERIFY(waitUntil([&] { return screenPixel(x, QPoint(300 + 50, 400 + 30)) == 0xFFFFFF; }));

        // The glass and the shape grow; no frame is drawn while the test reads the strip
        // (this thread does not go back to Qt's events).
        glass->setWidth(200);
        panel.setShapes(after, after);
        const QPoint strip(300 + 150, 400 + 30);
        QElapsedTimer waited;
        waited.start();
        uint32_t seen = screenPixel(x, strip);
        while (seen != 0xFFFFFF && waited.elapsed() < velmo::test::kPatienceMs) {
            QThread::msleep(20);
            seen = screenPixel(x, strip);
        }
        QVERIFY2(seen == 0xFFFFFF, qPrintable(QStringLiteral("the strip shows %1").arg(seen, 6, 16, QLatin1Char('0'))));
        // And the frame that comes draws the glass there.
        QVERIFY(waitUntil([&] { return screenPixel(x, strip) == 0xFFFFFF; }));
    }
};

VELMO_TEST_CLASS(IslandPanelSoftwareX11Test)
#include "IslandPanelSoftwareX11Test.moc"
