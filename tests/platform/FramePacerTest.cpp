// Frames of the software renderer paced to the screen's refresh: an update request that
// comes within a refresh of the last frame's start waits for the refresh, one that comes
// later is drawn at once.
#include <QQuickWindow>
#include <QTest>

#include "platform/Clock.h"
#include "platform/FramePacer.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::waitUntil;

namespace {

// A shown window of the software renderer, counting the frames it shows, paced on a
// clock moved by hand.
struct Paced {
    VirtualClock clock;
    FramePacer pacer{&clock};
    QQuickWindow window;
    int frames = 0;
    qint64 interval = 0;

    Paced() {
        window.resize(120, 80);
        QObject::connect(&window, &QQuickWindow::frameSwapped, [this] { ++frames; });
        window.show();
        interval = FramePacer::intervalMs(&window);
    }
    bool shown() { return QTest::qWaitForWindowExposed(&window) && waitUntil([this] { return frames > 0; }); }
    // The update request the platform delivers, here at once.
    void request() {
        QEvent event(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(&window, &event);
    }
    // Something changed, and the window's request comes: drawn now or held.
    void change() {
        window.update();
        request();
    }
    // A frame drawn now, a whole refresh after any other.
    void drawNow() {
        clock.advance(interval);
        const int before = frames;
        change();
        QCOMPARE(frames, before + 1);
    }
};

}  // namespace

class FramePacerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void aRequestAfterAFrame_data() {
        QTest::addColumn<double>("part");  // of a refresh since the last frame began
        QTest::addColumn<bool>("held");
        QTest::newRow("in the frame's millisecond") << 0.0 << true;
        QTest::newRow("half a refresh on") << 0.5 << true;
        QTest::newRow("just short of a refresh") << 0.95 << true;
        QTest::newRow("a refresh on") << 1.0 << false;
        QTest::newRow("three refreshes on") << 3.0 << false;
    }
    void aRequestAfterAFrame() {
        QFETCH(double, part);
        QFETCH(bool, held);
        Paced p;
        QVERIFY(p.shown());
        p.drawNow();
        p.clock.advance(qint64(part * double(p.interval)));
        const int before = p.frames;
        p.change();
        QCOMPARE(p.frames, held ? before : before + 1);
        QCOMPARE(p.clock.pendingTimers(), held ? 1 : 0);
    }

    // Held requests are drawn together, a refresh after the last frame began, and once.
    void heldRequestsAreDrawnOnceARefreshAfterTheFrame() {
        Paced p;
        QVERIFY(p.shown());
        p.drawNow();
        const int before = p.frames;
        p.clock.advance(1);
        p.change();
        p.clock.advance(1);
        p.change();
        QCOMPARE(p.clock.pendingTimers(), 1);
        p.clock.advance(p.interval - 3);
        QCOMPARE(p.frames, before);
        p.clock.advance(1);
        QCOMPARE(p.frames, before + 1);
        p.clock.advance(5 * p.interval);
        QCOMPARE(p.frames, before + 1);
    }

    // An animation that asks again right after each frame (as a layer that changes does)
    // gets one frame in each refresh, none of them put off by more than one.
    void aRequestAfterEachFrameGetsOneFrameARefresh() {
        Paced p;
        QVERIFY(p.shown());
        p.drawNow();
        const int before = p.frames;
        for (int i = 0; i < 10; ++i) {
            p.clock.advance(1);
            p.change();
            p.clock.advance(p.interval - 1);
        }
        QCOMPARE(p.frames, before + 10);
        QCOMPARE(p.clock.pendingTimers(), 0);
    }
};

VELMO_TEST_CLASS(FramePacerTest)
#include "FramePacerTest.moc"
