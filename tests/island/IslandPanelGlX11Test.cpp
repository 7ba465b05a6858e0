// ctest-labels: x11, xcb
// The island panel drawn by Qt's OpenGL renderer (its render thread, where the driver has
// one) on the test session's X display, clipped to its shape (no compositor), in a frame of
// the test's own (see FramedPanel).
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSignalSpy>

#include "FramedPanel.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

class IslandPanelGlX11Test : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL); }
    void init() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs Qt on the test session's X display");
        QOpenGLContext context;
        if (!context.create())
            QSKIP("the display offers no OpenGL");
    }

    void contentGoneUnderTheShapeShowsTheGlass() { framedContentGoneUnderTheShape(QPoint(300, 300)); }

    // A frame at a new size waits for the server's answer: drawn before it, it would go
    // into a buffer the driver sized for the old one. A move alone changes no buffer: its
    // frames go on.
    void aFrameWaitsForTheServerOnlyAtANewSize_data() {
        QTest::addColumn<QRect>("to");
        QTest::addColumn<int>("framesBeforeTheAnswer");
        QTest::newRow("a new size") << QRect(0, 0, 240, 70) << 0;
        QTest::newRow("a move") << QRect(0, 10, 240, 80) << 1;
    }
    void aFrameWaitsForTheServerOnlyAtANewSize() {
        QFETCH(QRect, to);
        QFETCH(int, framesBeforeTheAnswer);
        FramedPanel f(QPoint(300, 400), after, after);
        QVERIFY(f.shown());
        QSignalSpy syncs(f.panel.get(), &QQuickWindow::beforeSynchronizing);

        // Asked for, and a frame asked for before this thread goes back to Qt's events
        // (where the server's answer waits).
        f.panel->place(to);
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(f.panel.get(), &request);
        QCOMPARE(syncs.count(), framesBeforeTheAnswer);

        // The answer comes, and the frame with it.
        QVERIFY(waitUntil([&] { return syncs.count() > 0 && f.panel->geometry() == to; }));
    }
};

VELMO_TEST_CLASS(IslandPanelGlX11Test)
#include "IslandPanelGlX11Test.moc"
