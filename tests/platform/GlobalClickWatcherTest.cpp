// ctest-labels: x11
// Presses on the test session's X display: over a window that says it is this process's,
// over one of another process, over the bare desktop; and without any display.
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <unistd.h>

#include "platform/GlobalClickWatcher.h"
#include "platform/X11Connection.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

// A window placed by us (no window manager frame), saying which process made it.
struct TestWindow {
    X11Connection& x;
    xcb_window_t id;
    TestWindow(X11Connection& x, QRect r, uint32_t pid) : x(x), id(xcb_generate_id(x.connection())) {
        xcb_connection_t* c = x.connection();
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const uint32_t values[] = {screen->white_pixel, 1};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id, x.root(), int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()),
                          uint16_t(r.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_map_window(c, id);
        sync();
    }
    ~TestWindow() {
        xcb_destroy_window(x.connection(), id);
        sync();
    }
    void sync() { free(xcb_get_input_focus_reply(x.connection(), xcb_get_input_focus(x.connection()), nullptr)); }
};

void clickAt(int x, int y) { QProcess::execute("xdotool", {"mousemove", QString::number(x), QString::number(y), "click", "1"}); }

}  // namespace

class GlobalClickWatcherTest : public QObject {
    Q_OBJECT
private slots:
    void withoutADisplayNothingIsWatched() {
        const QByteArray saved = qgetenv("DISPLAY");
        qputenv("DISPLAY", ":4711");  // no such server
        GlobalClickWatcher w;
        QVERIFY(!w.start());
        QVERIFY(!w.watching());
        qputenv("DISPLAY", saved);
    }

    void pressesOverOtherProcessesOnly() {
        const QByteArray display = qgetenv("VELMO_TEST_DISPLAY");
        if (display.isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty())
            QSKIP("needs the test session's X server and xdotool");
        const QByteArray saved = qgetenv("DISPLAY");
        qputenv("DISPLAY", display);
        {
            X11Connection x;
            QVERIFY(x.connected());
            TestWindow ours(x, QRect(100, 100, 200, 200), uint32_t(getpid()));
            TestWindow theirs(x, QRect(400, 100, 200, 200), uint32_t(getpid()) + 100000);
            GlobalClickWatcher w;
            QVERIFY(w.start());
            int presses = 0;
            connect(&w, &GlobalClickWatcher::pressedElsewhere, [&] { ++presses; });

            clickAt(150, 150);
            QTest::qWait(300);
            QCOMPARE(presses, 0);
            clickAt(450, 150);
            QVERIFY(velmo::test::waitUntil([&] { return presses == 1; }, 30000));
            clickAt(1500, 900);  // the bare desktop
            QVERIFY(velmo::test::waitUntil([&] { return presses == 2; }, 30000));
            // The middle button does not count (pressed over a window: on the bare desktop
            // the window manager would open a menu).
            QProcess::execute("xdotool", {"mousemove", "450", "150", "click", "2"});
            QTest::qWait(300);
            QCOMPARE(presses, 2);
        }
        qputenv("DISPLAY", saved);
    }
};

VELMO_TEST_CLASS(GlobalClickWatcherTest)
#include "GlobalClickWatcherTest.moc"
