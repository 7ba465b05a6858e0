/*
 * Checks the geometry that sizes and places a framed window, using plain rectangles, so no window
 * is shown and no display layout matters. The first tests fit a size to a screen area, then move
 * or centre a frame within it, and ask whether a frame is wholly covered by the screens. The last
 * two deal with a window manager that answers move requests late: whether a window may be taken to
 * stand where it is wanted, and whether a reported position merely answers an older request.
 */
#include <QTest>

#include "platform/WindowFit.h"
#include "support/TestMain.h"

using namespace velmo;

// Openbox's frame: a 1-pixel border and a 21-high title bar. The screens have no panels,
// or one 24 high at the top.
class WindowFitTest : public QObject {
    Q_OBJECT
    const QMargins frame{1, 22, 1, 1};

private slots:
    // The frame takes 2 pixels of width and 23 of height (22 above, 1 below), so 768 leaves 745
    // for the content and a 696 high area leaves 673.
    void size_data() {
        QTest::addColumn<QSize>("wanted");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QSize>("fitted");
        QTest::newRow("fits: unchanged") << QSize(1200, 780) << QRect(0, 0, 1920, 1080) << QSize(1200, 780);
        QTest::newRow("1366 × 768: the height gives way, frame included")
            << QSize(1200, 780) << QRect(0, 0, 1366, 768) << QSize(1200, 745);
        QTest::newRow("1280 × 720 under a panel") << QSize(1200, 780) << QRect(0, 24, 1280, 696) << QSize(1200, 673);
        QTest::newRow("a stored size larger than the screen")
            << QSize(2400, 1500) << QRect(0, 0, 1280, 720) << QSize(1278, 697);
        QTest::newRow("below the minimum: the minimum") << QSize(300, 200) << QRect(0, 0, 1366, 768) << QSize(560, 480);
        // The room wins over the minimum: 500 - 2 = 498 and 400 - 23 = 377, although the minimum
        // is 560 × 480.
        QTest::newRow("a screen smaller than the minimum: the room")
            << QSize(300, 200) << QRect(0, 0, 500, 400) << QSize(498, 377);
        // Subtracting the frame gives -1 × -13, and the expected size is zero rather than
        // negative.
        QTest::newRow("an area smaller than the frame: nothing") << QSize(300, 200) << QRect(0, 0, 1, 10) << QSize(0, 0);
    }
    void size() {
        QFETCH(QSize, wanted);
        QFETCH(QRect, area);
        QFETCH(QSize, fitted);
        QCOMPARE(WindowFit::size(wanted, QSize(560, 480), frame, area), fitted);
        // The fitted window's frame is never larger than the area, unless nothing fits.
        if (!fitted.isEmpty())
            QVERIFY(fitted.grownBy(frame).width() <= area.width() && fitted.grownBy(frame).height() <= area.height());
    }

    void inside_data() {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QPoint>("origin");
        const QRect screen(0, 0, 1366, 768);
        QTest::newRow("inside: stays") << QRect(80, 10, 1202, 746) << screen << QPoint(80, 10);
        QTest::newRow("the title bar above the screen: down to its top")
            << QRect(83, -29, 1202, 803) << screen << QPoint(83, 0);
        // The bottom edge is at 100 + 746 = 846, 78 past 768, so the top moves from 100 to 22.
        QTest::newRow("past the bottom: up by the overhang") << QRect(83, 100, 1202, 746) << screen << QPoint(83, 22);
        // The right edge is at 500 + 1202 = 1702, 336 past 1366, so the left edge moves from 500
        // to 164.
        QTest::newRow("past the right: left by the overhang") << QRect(500, 10, 1202, 746) << screen << QPoint(164, 10);
        QTest::newRow("left of the screen: to its edge") << QRect(-40, 10, 600, 400) << screen << QPoint(0, 10);
        // Moving up by the overhang would hide the title bar, so the top edge takes precedence
        // over the bottom; the next row shows the same for left over right.
        QTest::newRow("taller than the area: the title bar at its top")
            << QRect(100, -50, 600, 900) << screen << QPoint(100, 0);
        QTest::newRow("wider than the area: its left edge") << QRect(300, 10, 1500, 400) << screen << QPoint(0, 10);
        QTest::newRow("under a panel") << QRect(10, 5, 600, 400) << QRect(0, 24, 1280, 696) << QPoint(10, 24);
        QTest::newRow("a second screen to the right")
            << QRect(1200, 100, 600, 400) << QRect(1366, 0, 1280, 720) << QPoint(1366, 100);
    }
    void inside() {
        QFETCH(QRect, frame);
        QFETCH(QRect, area);
        QFETCH(QPoint, origin);
        QCOMPARE(WindowFit::inside(frame, area), origin);
    }

    void centred_data() {
        QTest::addColumn<QSize>("frameSize");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QPoint>("origin");
        // Half the spare height is (1080 - 803) / 2 = 138.5, and the expected value drops the
        // fraction.
        QTest::newRow("in the middle") << QSize(1202, 803) << QRect(0, 0, 1920, 1080) << QPoint(359, 138);
        // The frame is 35 higher than the area, so plain centring would put its top above the
        // screen; the origin is held at 0 instead.
        QTest::newRow("the old 1200 × 780 on 1366 × 768: the title bar on screen")
            << QSize(1202, 803) << QRect(0, 0, 1366, 768) << QPoint(82, 0);
        QTest::newRow("fitted on 1366 × 768") << QSize(1202, 768) << QRect(0, 0, 1366, 768) << QPoint(82, 0);
        QTest::newRow("the guide on 1280 × 720") << QSize(542, 643) << QRect(0, 0, 1280, 720) << QPoint(369, 38);
        // Centring is relative to the area's own origin: 24 + (696 - 400) / 2 = 172.
        QTest::newRow("under a panel") << QSize(600, 400) << QRect(0, 24, 1280, 696) << QPoint(340, 172);
    }
    void centred() {
        QFETCH(QSize, frameSize);
        QFETCH(QRect, area);
        QFETCH(QPoint, origin);
        QCOMPARE(WindowFit::centred(frameSize, area), origin);
    }

    // Two monitors side by side, the right one lower; then the left one alone.
    void onScreens_data() {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QList<QRect>>("areas");
        QTest::addColumn<bool>("on");
        const QRect leftArea(0, 24, 1280, 1056);
        const QRect rightArea(1280, 0, 1920, 1200);
        const QList<QRect> both{leftArea, rightArea};
        QTest::newRow("inside one") << QRect(100, 100, 800, 600) << both << true;
        // Neither area holds this frame alone: 380 of its columns lie on the left one and 420 on
        // the right, so coverage has to be judged over the areas together.
        QTest::newRow("across both") << QRect(900, 100, 800, 600) << both << true;
        // The frame reaches down to 1200 but the left area ends at 1080, so its left part hangs
        // 120 off screen. A test against the bounding rectangle of both areas would wrongly accept
        // it.
        QTest::newRow("below the left one, beside the taller right one")
            << QRect(900, 700, 800, 500) << both << false;
        QTest::newRow("the right one removed: 120 px left on screen")
            << QRect(1160, 100, 800, 600) << QList<QRect>{leftArea} << false;
        // The frame starts at 10 and the area at 24, so a strip of 14 pixels under the panel is
        // enough for a no.
        QTest::newRow("under the left one's panel") << QRect(100, 10, 800, 600) << QList<QRect>{leftArea} << false;
        QTest::newRow("no screen at all") << QRect(100, 100, 800, 600) << QList<QRect>{} << false;
    }
    void onScreens() {
        QFETCH(QRect, frame);
        QFETCH(QList<QRect>, areas);
        QFETCH(bool, on);
        QCOMPARE(WindowFit::onScreens(frame, areas), on);
    }

    // A window following the island's card: asked to 231 (509 high), then to 229 (511 high)
    // as the card's frame was reported a step back, then wanted at 231 again.
    void standsAt_data() {
        // A window stands at the wanted place only if it is reported there and no later request
        // for another place is pending. Both rectangles end at 740 (231 + 509 and 229 + 511), so
        // only the top edge and the height differ.
        QTest::addColumn<QRect>("reported");
        QTest::addColumn<QRect>("askedLast");  // none: nothing asked yet
        QTest::addColumn<bool>("stands");
        const QRect wanted(412, 231, 542, 509);
        const QRect older(412, 229, 542, 511);
        QTest::newRow("answered and asked there") << wanted << wanted << true;
        QTest::newRow("nothing asked yet, reported there") << wanted << QRect() << true;
        // The report alone looks right here, but the pending request will still move the window to
        // 229, so it must not count as settled.
        QTest::newRow("an older request answered there, a later one on its way")
            << wanted << older << false;
        QTest::newRow("asked there, the answer not in yet") << older << wanted << false;
        QTest::newRow("elsewhere") << older << older << false;
    }
    void standsAt() {
        QFETCH(QRect, reported);
        QFETCH(QRect, askedLast);
        QFETCH(bool, stands);
        // A default QRect is null, which lets the table's plain column express that nothing was
        // asked.
        const std::optional<QRect> asked = askedLast.isNull() ? std::nullopt : std::optional<QRect>(askedLast);
        QCOMPARE(WindowFit::standsAt(QRect(412, 231, 542, 509), asked, reported), stands);
    }

    // Asked to 208, 231, 230 and 231 again as the card's frame was reported back and forth.
    void lateAnswer_data() {
        QTest::addColumn<QPoint>("reported");
        QTest::addColumn<bool>("late");
        QTest::newRow("the answer to 230, asked before the last") << QPoint(412, 230) << true;
        QTest::newRow("the answer to the last request") << QPoint(412, 231) << false;
        QTest::newRow("the answer to the first request") << QPoint(412, 208) << true;
        // It shares its y with the request for 230, but the whole point has to match.
        QTest::newRow("a place never asked: the user's or the window manager's") << QPoint(300, 230) << false;
    }
    void lateAnswer() {
        QFETCH(QPoint, reported);
        QFETCH(bool, late);
        QList<QPoint> recent;
        // Asking for 231 again moves that entry to the end instead of adding a second one, so the
        // list keeps distinct places with the latest request last.
        for (const QPoint& asked : {QPoint(412, 208), QPoint(412, 231), QPoint(412, 230), QPoint(412, 231)})
            WindowFit::rememberAsked(recent, asked);
        QCOMPARE(recent, (QList<QPoint>{{412, 208}, {412, 230}, {412, 231}}));
        // A report is late when it matches an entry other than the last. Had the first 231 stayed
        // in the list, the answer to the newest request could be mistaken for an old one.
        QCOMPARE(WindowFit::lateAnswer(recent, reported), late);
        // With nothing asked, no report can be an answer, so none is late.
        QVERIFY(!WindowFit::lateAnswer(QList<QPoint>{}, reported));
    }
};

VELMO_TEST_CLASS(WindowFitTest)
#include "WindowFitTest.moc"
