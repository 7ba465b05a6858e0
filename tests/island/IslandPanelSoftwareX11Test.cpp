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
};

VELMO_TEST_CLASS(IslandPanelSoftwareX11Test)
#include "IslandPanelSoftwareX11Test.moc"
