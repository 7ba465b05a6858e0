// ctest-labels: x11, xcb
// Reports of a window's exposed pixels placed among the application's requests, on the
// test session's X display: pixels another client uncovers after a mark are reported as
// made after it; pixels uncovered before it, as made before it, though read after.
#include <QGuiApplication>
#include <QRasterWindow>
#include <QTest>
#include <xcb/xcb.h>

#include "platform/X11Connection.h"
#include "platform/X11ExposureOrder.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

// Another client asks the server to report a strip of the window as exposed, and waits
// until the server has handled that.
void exposeFromAnotherClient(X11Connection& other, const QWindow& window, QRect strip) {
    xcb_connection_t* c = other.connection();
    xcb_clear_area(c, 1, xcb_window_t(window.winId()), int16_t(strip.x()), int16_t(strip.y()), uint16_t(strip.width()),
                   uint16_t(strip.height()));
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Waits until the server has handled every request the application has sent (its mark).
void serverHandledOurs() {
    xcb_connection_t* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Turns the event loop until the window's reports come; all of them.
std::vector<X11ExposureOrder::Report> reportsOf(X11ExposureOrder& order) {
    std::vector<X11ExposureOrder::Report> all;
    waitUntil(
        [&] {
            for (const auto& r : order.takeReports())
                all.push_back(r);
            return !all.empty();
        },
        velmo::test::kPatienceMs);
    return all;
}

}  // namespace

class X11ExposureOrderTest : public QObject {
    Q_OBJECT
private slots:
    void numbersWrap_data() {
        QTest::addColumn<quint32>("a");
        QTest::addColumn<quint32>("b");
        QTest::addColumn<bool>("before");
        QTest::newRow("smaller") << 1u << 2u << true;
        QTest::newRow("larger") << 2u << 1u << false;
        QTest::newRow("the same") << 5u << 5u << false;
        QTest::newRow("just before the numbers wrap") << 0xFFFFFFFFu << 0u << true;
        QTest::newRow("just after") << 3u << 0xFFFFFFF0u << false;
    }
    void numbersWrap() {
        QFETCH(quint32, a);
        QFETCH(quint32, b);
        QFETCH(bool, before);
        QCOMPARE(X11ExposureOrder::before(a, b), before);
    }

    void reportsArePlacedAgainstTheMark() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs Qt on the test session's X display");
        QRasterWindow window;
        window.setGeometry(100, 100, 200, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, velmo::test::kPatienceMs));
        X11ExposureOrder order(&window);
        X11Connection other;
        QVERIFY(other.connected());
        const QRect strip(20, 30, 60, 10);

        // Uncovered after the mark: made after it.
        const std::optional<quint32> mark = order.mark();
        QVERIFY(mark);
        serverHandledOurs();
        exposeFromAnotherClient(other, window, strip);
        std::vector<X11ExposureOrder::Report> reports = reportsOf(order);
        QCOMPARE(reports.size(), size_t(1));
        QCOMPARE(reports.front().rect, strip);
        QVERIFY(!X11ExposureOrder::before(reports.front().stamp, *mark));

        // Uncovered before the next mark, read after it: made before it.
        exposeFromAnotherClient(other, window, strip);
        const std::optional<quint32> next = order.mark();
        QVERIFY(next && X11ExposureOrder::before(*mark, *next));
        reports = reportsOf(order);
        QCOMPARE(reports.size(), size_t(1));
        QVERIFY(X11ExposureOrder::before(reports.front().stamp, *next));
        QVERIFY(!X11ExposureOrder::before(reports.front().stamp, *mark));
    }
};

VELMO_TEST_CLASS(X11ExposureOrderTest)
#include "X11ExposureOrderTest.moc"
