#pragma once
// The island panel on the test session's X display, clipped to its shape (no compositor),
// in a frame of the test's own. A reparenting window manager clips its frame to the window's
// shape a moment after the window changed it: the test's frame stands for that frame, so
// the test decides when it follows.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>
#include <memory>

#include "island/IslandPanel.h"
#include "platform/X11Connection.h"
#include "platform/X11Window.h"
#include "support/ScreenPixel.h"
#include "support/TaskTestUtil.h"

namespace velmo::test {

constexpr uint32_t white = 0xFFFFFF;
// The glass's shape, and the shape grown over a strip to its right.
inline const QRegion before(0, 0, 100, 60);
inline const QRegion after(0, 0, 200, 60);

inline QString hex(uint32_t colour) { return QStringLiteral("%1").arg(colour, 6, 16, QLatin1Char('0')); }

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

    // The glass alone, or another scene that draws (50, 30) white.
    static constexpr const char* glassScene = "import QtQuick\nRectangle { color: \"white\"; width: 100; height: 60 }\n";

    FramedPanel(QPoint at, const QRegion& frameShape, const QRegion& shape, const char* scene = glassScene) : origin(at) {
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
        component.setData(scene, QUrl());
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
        return glass && QTest::qWaitForWindowExposed(panel.get(), kPatienceMs) && x.connected() &&
               waitUntil([&] { return pixel(50, 30) == white; });
    }
};

// The glass narrows while the shape still holds its old width, as for a frame when content
// moves or goes before the shapes follow (or a render thread draws at a size the window
// manager has not given yet): the pixels the glass left show the glass's colour, never
// the black of a transparent window no compositor blends.
inline void framedContentGoneUnderTheShape(QPoint at) {
    FramedPanel f(at, after, after);
    f.glass->setWidth(200);
    QVERIFY(f.shown());
    QVERIFY(waitUntil([&] { return f.pixel(150, 30) == white; }));

    // The glass narrows, and turns grey so that the test sees when that frame is shown.
    constexpr uint32_t grey = 0xC0C0C0;
    f.glass->setWidth(100);
    f.glass->setProperty("color", QColor(QRgb(grey)));
    QVERIFY(waitUntil([&] { return f.pixel(50, 30) == grey; }));
    QVERIFY2(f.pixel(150, 30) == white, qPrintable("the strip shows " + hex(f.pixel(150, 30))));
}

}  // namespace velmo::test
