// ctest-labels: x11, xcb
// The island panel drawn by Qt's OpenGL renderer (its render thread, where the driver has
// one) on the test session's X display, clipped to its shape (no compositor), in a frame of
// the test's own (see FramedPanel).
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>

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
};

VELMO_TEST_CLASS(IslandPanelGlX11Test)
#include "IslandPanelGlX11Test.moc"
