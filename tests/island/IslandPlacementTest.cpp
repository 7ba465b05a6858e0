// Where the island panel goes: the anchor and its stored text, the push into the visible
// area, the elastic give of a drag, the settle after it and the glide.
#include <QTest>

#include "island/IslandPlacement.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::IslandPlacement;

namespace {

// A 2560 × 1440 screen with a 28 px top bar, and a second one to its right.
const Screen mainScreen{QRectF(0, 0, 2560, 1440), QRectF(0, 28, 2560, 1412)};
// Spans x 2560 to 4480 and y 200 to 1280, with no bar taken off. The 200 px above it belong to no
// screen, which the gap rows below rely on.
const Screen rightScreen{QRectF(2560, 200, 1920, 1080), QRectF(2560, 200, 1920, 1080)};
const std::vector<Screen> two{mainScreen, rightScreen};

// Builds the request with the probe 1 px below the anchor, because the anchor is the middle of the
// panel's top edge and may sit right on a screen's border. The content width is taken as the full
// panel width; a test that needs another probe overwrites it afterwards.
Request at(QPointF anchor, QSizeF size, QRectF drawn, bool dragging = false) {
    Request r;
    r.size = size;
    r.anchor = anchor;
    r.probe = QPointF(anchor.x(), anchor.y() + 1);
    r.drawn = drawn;
    r.contentWidth = size.width();
    r.dragging = dragging;
    return r;
}

}  // namespace

// Qt Test runs the private slots and feeds each slot that has a twin ending in _data with that
// twin's rows, so the two names must stay in step. Slots named like a function under test hide it
// inside the class, which is why those calls carry the IslandPlacement qualifier.
class IslandPlacementTest : public QObject {
    Q_OBJECT
private slots:
    void anchorText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QPointF>("point");
        QTest::newRow("whole") << "{1260, 206}" << true << QPointF(1260, 206);
        QTest::newRow("decimals") << "{12.5, -3.25}" << true << QPointF(12.5, -3.25);
        QTest::newRow("spaces") << " { 1 ,2 } " << true << QPointF(1, 2);
        // Number parsing can accept nan and inf as doubles, so non-finite values need rows of
        // their own; one of them in either coordinate rejects the whole text.
        QTest::newRow("nan") << "{nan, 5}" << false << QPointF();
        QTest::newRow("inf") << "{inf, 5}" << false << QPointF();
        QTest::newRow("minus inf") << "{5, -inf}" << false << QPointF();
        QTest::newRow("one number") << "{5}" << false << QPointF();
        QTest::newRow("three numbers") << "{1, 2, 3}" << false << QPointF();
        QTest::newRow("no braces") << "1, 2" << false << QPointF();
        QTest::newRow("word") << "{a, 2}" << false << QPointF();
        QTest::newRow("empty") << "" << false << QPointF();
    }
    void anchorText() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QPointF, point);
        const auto p = parseAnchor(text);
        // Checked before the dereference: QCOMPARE returns from the slot on a mismatch, so an
        // empty optional is never read below.
        QCOMPARE(p.has_value(), valid);
        if (valid)
            QCOMPARE(*p, point);
    }

    void writesShortestDecimals() {
        QCOMPARE(IslandPlacement::anchorText(QPointF(1260, 206)), QStringLiteral("{1260, 206}"));
        // Negative zero must lose its sign, or the stored text would read -0.
        QCOMPARE(IslandPlacement::anchorText(QPointF(0.1, -0.0)), QStringLiteral("{0.1, 0}"));
        QCOMPARE(IslandPlacement::anchorText(QPointF(1260.5, 1e-7)), QStringLiteral("{1260.5, 1e-07}"));
        // The writer may choose exponent form for tiny values, so the parser has to read it back
        // to the same point.
        QCOMPARE(parseAnchor(IslandPlacement::anchorText(QPointF(1260.5, 1e-7))), std::optional<QPointF>(QPointF(1260.5, 1e-7)));
    }

    void anchor_data() {
        QTest::addColumn<QVariant>("stored");  // invalid: no key
        QTest::addColumn<QPointF>("expected");
        // The fallback is derived from the main screen: x is the middle of 0 to 2560, y is the
        // available top 28 plus 6.
        const QPointF standard(1280, 34);
        QTest::newRow("none: centre, 6 below the available top") << QVariant() << standard;
        QTest::newRow("saved on the main screen") << QVariant("{300, 500}") << QPointF(300, 500);
        QTest::newRow("saved on the second screen") << QVariant("{3000, 210}") << QPointF(3000, 210);
        // This row and the next pin the limit: the screen's top is 0, -2 is kept and -3 falls back
        // to the standard place. The full screen area counts here, not the part under the bar.
        QTest::newRow("one above the top still counts") << QVariant("{300, -2}") << QPointF(300, -2);
        QTest::newRow("two above the top is off screen") << QVariant("{300, -3}") << standard;
        // Inside the rectangle that encloses both screens but on neither of them, so a test
        // against the joined bounds would wrongly keep it.
        QTest::newRow("in the gap above the second screen") << QVariant("{3000, 100}") << standard;
        QTest::newRow("a removed display") << QVariant("{6000, 300}") << standard;
        QTest::newRow("non-finite") << QVariant("{nan, 5}") << standard;
        QTest::newRow("unreadable") << QVariant("somewhere") << standard;
    }
    void anchor() {
        QFETCH(QVariant, stored);
        QFETCH(QPointF, expected);
        // An invalid variant becomes nullopt, which keeps a missing key apart from a stored text
        // that cannot be read.
        const std::optional<QString> text = stored.isValid() ? std::optional<QString>(stored.toString()) : std::nullopt;
        QCOMPARE(IslandPlacement::anchor(text, two, 0), expected);
    }

    void anchorWithoutScreens() {
        // With no screen even a readable stored anchor is dropped, and the standard place shrinks
        // to x 0 and 6 below zero.
        QCOMPARE(IslandPlacement::anchor(QStringLiteral("{5, 5}"), {}, -1), QPointF(0, 6));
        QCOMPARE(screenAt(QPointF(5, 5), {}, -1), -1);
        // Without a screen there is no push.
        QCOMPARE(IslandPlacement::frame(at(QPointF(0, 6), QSizeF(200, 60), QRectF(0, 0, 200, 60)), {}, -1), QRect(-100, 6, 200, 60));
    }

    void screenAtPoint() {
        QCOMPARE(screenAt(QPointF(3000, 300), two, 0), 1);
        QCOMPARE(screenAt(QPointF(3000, 100), two, 0), 0);  // nowhere: the primary
        // Same point with another primary: the fallback is the index passed in, not simply the
        // first screen.
        QCOMPARE(screenAt(QPointF(3000, 100), two, 1), 1);
    }

    void push_data() {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QPointF>("offset");
        // Bounds 0,0 1000×800 inset by 8: inner 8..992 × 8..792.
        QTest::newRow("inside") << QRectF(100, 100, 200, 60) << QPointF(0, 0);
        QTest::newRow("past the left") << QRectF(2, 100, 200, 60) << QPointF(6, 0);
        // The right edge is at 1100 and must come back to 992, hence -108.
        QTest::newRow("past the right") << QRectF(900, 100, 200, 60) << QPointF(-108, 0);
        QTest::newRow("past the top") << QRectF(100, -20, 200, 60) << QPointF(0, 28);
        QTest::newRow("past the bottom") << QRectF(100, 780, 200, 60) << QPointF(0, -48);
        // 1000 is more than the 984 between the margins, so both sides cannot be kept and the
        // centres are matched instead; here both are at 500.
        QTest::newRow("wider: centred") << QRectF(0, 100, 1000, 60) << QPointF(0, 0);
        QTest::newRow("wider: half rounds up") << QRectF(-0.5, 100, 990, 60) << QPointF(6, 0);   // 500 - 494.5 = 5.5
        QTest::newRow("wider: half rounds down") << QRectF(10.5, 100, 990, 60) << QPointF(-6, 0);  // 500 - 505.5 = -5.5
        // 900 does not fit into 784, so the top goes to the margin and the bottom overflows: 8 -
        // 30.5 = -22.5, kept as a fraction, unlike the centred case.
        QTest::newRow("taller: tops aligned, unsnapped") << QRectF(100, 30.5, 200, 900) << QPointF(0, -22.5);
    }
    void push() {
        QFETCH(QRectF, rect);
        QFETCH(QPointF, offset);
        QCOMPARE(IslandPlacement::push(rect, QRectF(0, 0, 1000, 800), 8), offset);
    }

    // Takes the push that would be needed and returns it less the give, 24·|d| / (|d| + 24)
    // rounded. For 100 that is 2400 / 124 = 19.35, so 19 is given and 81 remains. The sign of d is
    // kept.
    void elasticGive_data() {
        QTest::addColumn<double>("d");
        QTest::addColumn<double>("reduced");
        QTest::newRow("none") << 0.0 << 0.0;
        QTest::newRow("100 in: 19 past") << 100.0 << 81.0;
        QTest::newRow("100 out: 19 past") << -100.0 << -81.0;
        QTest::newRow("small") << 4.0 << 1.0;  // 24·4/28 = 3.43 → 3
        QTest::newRow("far: at most 24") << 10000.0 << 9976.0;
    }
    void elasticGive() {
        QFETCH(double, d);
        QFETCH(double, reduced);
        QCOMPARE(elastic(d), reduced);
    }

    void frame_data() {
        QTest::addColumn<QPointF>("anchor");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QRectF>("drawn");
        QTest::addColumn<bool>("dragging");
        QTest::addColumn<QRect>("expected");
        // The pill is drawn 4 below the panel's top, so the default place needs no push.
        const QRectF pill(0, 4, 200, 52);
        QTest::newRow("default place") << QPointF(1280, 34) << QSizeF(200, 60) << pill << false << QRect(1180, 34, 200, 60);
        QTest::newRow("odd width: half away from zero") << QPointF(1280, 34) << QSizeF(201, 60) << QRectF(0, 4, 201, 52) << false
                                                         << QRect(1180, 34, 201, 60);  // 1179.5 → 1180
        // An empty drawn rectangle switches the push off, so the panel stays at 50 - 100 = -50,
        // partly off the screen.
        QTest::newRow("nothing drawn: no push") << QPointF(50, 34) << QSizeF(200, 60) << QRectF() << false << QRect(-50, 34, 200, 60);
        QTest::newRow("left edge") << QPointF(50, 34) << QSizeF(200, 60) << pill << false << QRect(8, 34, 200, 60);
        QTest::newRow("right edge") << QPointF(2550, 34) << QSizeF(200, 60) << pill << false << QRect(2352, 34, 200, 60);
        // The pill's top would be at 10 + 4 = 14 and has to reach 28 + 8 = 36. The push of 22
        // moves the panel to 32, so its own top may lie inside the margin.
        QTest::newRow("under the top bar") << QPointF(1280, 10) << QSizeF(200, 60) << pill << false << QRect(1180, 32, 200, 60);
        // The pill ends at 1430 + 4 + 52 = 1486 and the limit is 1432, so the panel moves up by
        // 54.
        QTest::newRow("bottom edge") << QPointF(1280, 1430) << QSizeF(200, 60) << pill << false << QRect(1180, 1376, 200, 60);
        QTest::newRow("drawn part inside a wider panel") << QPointF(50, 34) << QSizeF(400, 100) << QRectF(100, 4, 200, 52) << false
                                                          << QRect(-92, 34, 400, 100);  // the drawn part moves 58 in
        // The pill's top at -62 needs 98 to reach 36. The give is 24·98 / 122 = 19.3, so 79 is
        // applied and -66 becomes 13.
        QTest::newRow("drag: gives 19 past the margin") << QPointF(1280, -66) << QSizeF(200, 60) << pill << true
                                                        << QRect(1180, 13, 200, 60);  // pushed 98, 19 given
        QTest::newRow("taller than the screen: tops aligned") << QPointF(1280, 500) << QSizeF(200, 2000) << QRectF(0, 0, 200, 2000)
                                                              << false << QRect(1180, 36, 200, 2000);
    }
    void frame() {
        QFETCH(QPointF, anchor);
        QFETCH(QSizeF, size);
        QFETCH(QRectF, drawn);
        QFETCH(bool, dragging);
        QFETCH(QRect, expected);
        QCOMPARE(IslandPlacement::frame(at(anchor, size, drawn, dragging), two, 0), expected);
    }

    void dragFollowsThePointersScreen() {
        // The probe (the pointer) chooses the screen, not the anchor.
        Request r = at(QPointF(2600, 210), QSizeF(200, 60), QRectF(0, 0, 200, 60), true);
        r.probe = QPointF(3000, 300);
        // The panel starts at 2600 - 100 = 2500 and the second screen's margin is at 2568. Of the
        // 68 needed, 24·68 / 92 = 17.7 rounds to a give of 18.
        QCOMPARE(IslandPlacement::frame(r, two, 0).x(), 2568 - 18);  // pushed 68, 18 given
    }

    void settleAfterDrag() {
        const QRectF pill(0, 4, 200, 52);
        // Same start as the drag row above, but the full push of 98 applies with no give: -66 + 98
        // = 32. The result is an anchor, so x stays at the panel's middle.
        QCOMPARE(settle(QPointF(1280, -66), QPointF(1280, 5), pill, 200, two, 0), QPointF(1280, 32));
        QCOMPARE(settle(QPointF(700, 400), QPointF(700, 400), pill, 200, two, 0), QPointF(700, 400));
        QCOMPARE(settle(QPointF(700, 400), QPointF(700, 400), QRectF(), 200, two, 0), QPointF(700, 400));
    }

    // The glide lasts 300 ms and slows towards its end: at half time 1 - 0.5³ = 0.875 of the way
    // is done. Positions snap to device pixels, so they are scaled by the ratio, rounded with
    // halves away from zero and scaled back.
    void glide_data() {
        QTest::addColumn<double>("ms");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QPointF>("expected");
        QTest::newRow("start") << 0.0 << 1.0 << QPointF(0, 0);
        QTest::newRow("half way in time: 7/8 of the way") << 150.0 << 1.0 << QPointF(88, -44);  // 87.5 → 88, -43.75 → -44
        QTest::newRow("device pixels of 2") << 150.0 << 2.0 << QPointF(87.5, -44);  // 175 / 2; -87.5 → -88 / 2
        QTest::newRow("done") << 300.0 << 1.0 << QPointF(100, -50);
        // Time past the end is held at the target, so a delayed frame cannot overshoot.
        QTest::newRow("late frame") << 900.0 << 1.0 << QPointF(100, -50);
    }
    void glide() {
        QFETCH(double, ms);
        QFETCH(double, ratio);
        QFETCH(QPointF, expected);
        QCOMPARE(glideAt(QPointF(0, 0), QPointF(100, -50), ms, ratio), expected);
    }
};

// The class with Q_OBJECT lives in this source file, so the generated moc code has to be included
// after its definition.
VELMO_TEST_CLASS(IslandPlacementTest)
#include "IslandPlacementTest.moc"
