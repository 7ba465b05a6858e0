#include <QTest>

#include "island/IslandShape.h"
#include "island/ShapeReveal.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

// The island's shape with its answer card `height` tall: the pill row and the card below,
// its corners rounded as the window's shape rounds them.
QRegion islandWith(int height) {
    return IslandShape::drawn({{"pill", {134, 4, 140, 38}}, {"answer", {22, 50, 520, double(height)}}});
}

// The island's shape with only its pill, `x` from the window's left edge.
QRegion pillAt(int x) { return IslandShape::drawn({{"pill", {double(x), 4, 140, 38}}}); }

// The pill with its round buttons beside it, `side` across.
QRegion pillWithButtons(int side) {
    return IslandShape::drawn({{"pill", {134, 4, 140, 38}},
                               {"close", {double(124 - side), 23 - side / 2.0, double(side), double(side)}},
                               {"open", {284, 23 - side / 2.0, double(side), double(side)}}});
}

// Steps: "card N" (the shape set with the card N tall), "pill X" (the shape set with only
// the pill, at X), "buttons N" (the pill at 134 with its round buttons N across),
// "shown" (a frame presented on a window the server has at 800 × 600),
// "shown WxH" (on a window the server has at that size), "resized" (or hidden),
// "unshaped" (composited). Each step is one request, numbered from 1 in order; a frame's
// image is sent after its own number. "reported" is where the server made the report: it
// carries the number of the request before it. Without it the report is made as the last
// shape is set, as the window's own shape change makes it.
quint32 run(ShapeReveal& reveal, const QStringList& steps) {
    quint32 request = 0;
    std::optional<quint32> reported;
    std::optional<quint32> lastShape;
    for (const QString& step : steps) {
        const QString argument = step.section(QLatin1Char(' '), 1);
        if (step == QLatin1String("reported")) {
            reported = request;
            continue;
        }
        ++request;
        if (step == QLatin1String("shown")) {
            reveal.shown(QRect(0, 0, 800, 600), request);
        } else if (step.startsWith(QLatin1String("shown "))) {
            reveal.shown(QRect(0, 0, argument.section(QLatin1Char('x'), 0, 0).toInt(), argument.section(QLatin1Char('x'), 1).toInt()),
                         request);
        } else if (step.startsWith(QLatin1String("buttons "))) {
            reveal.shaped(pillWithButtons(argument.toInt()));
            lastShape = request;
        } else if (step.startsWith(QLatin1String("pill "))) {
            reveal.shaped(pillAt(argument.toInt()));
            lastShape = request;
        } else if (step == QLatin1String("resized")) {
            reveal.forgetPainted();
        } else if (step == QLatin1String("unshaped")) {
            reveal.unshaped();
        } else {
            reveal.shaped(islandWith(argument.toInt()));
            lastShape = request;
        }
    }
    return reported.value_or(lastShape.value_or(request));
}

// What the shape uncovers when the card grows from `from` to `to` tall.
QRegion uncovered(int from, int to) { return islandWith(to) - islandWith(from); }
// The box the server reports, and fills, for it when it is of many rectangles.
QRect uncoveredBox(int from, int to) { return uncovered(from, to).boundingRect(); }

}  // namespace

class ShapeRevealTest : public QObject {
    Q_OBJECT
private slots:
    void exposure_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QRegion>("exposed");
        QTest::addColumn<bool>("painted");
        const QStringList grew{"card 100", "shown", "card 104", "shown"};
        QTest::newRow("the strip a growing card uncovered, painted by the frame after")
            << grew << uncovered(100, 104) << true;
        QTest::newRow("a part of that strip") << grew << (uncovered(100, 104) & uncoveredBox(100, 104).adjusted(0, 0, -300, 0))
                                              << true;
        QTest::newRow("reported two frames later") << (grew + QStringList{"shown", "shown"}) << uncovered(100, 104)
                                                   << true;
        QTest::newRow("two steps' strips in one report")
            << QStringList{"card 100", "shown", "card 104", "card 109", "shown"} << uncovered(100, 109) << true;
        // The server fills the box of an area of many rectangles with the window's background,
        // over what frames drew there before.
        QTest::newRow("the box of a strip of many rectangles") << grew << QRegion(uncoveredBox(100, 104)) << false;
        const QStringList hovered{"buttons 0", "shown", "buttons 20", "shown"};
        QTest::newRow("the round buttons grown in beside the pill")
            << hovered << (pillWithButtons(20) - pillWithButtons(0)) << true;
        QTest::newRow("their box, over the pill's label")
            << hovered << QRegion((pillWithButtons(20) - pillWithButtons(0)).boundingRect()) << false;
        QTest::newRow("uncovered, no frame since") << QStringList{"card 100", "shown", "card 104"}
                                                   << uncovered(100, 104) << false;
        QTest::newRow("more frames ago than are kept")
            << (grew + QStringList{"shown", "shown", "shown", "shown"}) << uncovered(100, 104) << false;
        QTest::newRow("past what was uncovered") << grew << (uncovered(100, 104) + QRect(0, 150, 600, 10)) << false;
        QTest::newRow("another window moved off the pill") << grew << QRegion(150, 10, 60, 20) << false;
        QTest::newRow("the first showing") << QStringList{"card 100", "shown"} << QRegion(0, 0, 600, 200) << false;
        QTest::newRow("a shrinking card uncovers nothing") << QStringList{"card 104", "shown", "card 100", "shown"}
                                                           << uncovered(100, 104) << false;
        QTest::newRow("the window resized since") << (grew + QStringList{"resized"}) << uncovered(100, 104) << false;
        // The server keeps the shape through a resize: what grows after it is measured from it.
        QTest::newRow("a strip uncovered after a resize")
            << QStringList{"card 100", "shown", "resized", "shown", "card 104", "shown"} << uncovered(100, 104) << true;
        QTest::newRow("a strip uncovered after the shape was taken off")
            << QStringList{"card 100", "shown", "unshaped", "shown", "card 104", "shown"} << uncovered(100, 104)
            << false;
        QTest::newRow("nothing reported") << grew << QRegion() << false;
        // At launch the island asks for a larger window and moves the pill into it; Qt
        // draws the next frame at the new size before the window manager has resized the
        // window, and the part of the pill past the old edge is lost.
        const QStringList moved{"pill 30", "shown 200x60", "pill 134", "shown 200x60"};
        const QRegion movedStrip = pillAt(134) - pillAt(30);
        QTest::newRow("a strip drawn past the edge of a window not yet grown") << moved << movedStrip << false;
        QTest::newRow("its part within the window as it stood")
            << moved << (movedStrip & QRect(0, 0, 200, 60)) << true;
        QTest::newRow("a strip drawn once the window had grown")
            << QStringList{"pill 30", "shown 200x60", "pill 134", "shown 408x64"} << movedStrip << true;
        QTest::newRow("a card's strip below the window's reported foot")
            << QStringList{"card 100", "shown", "card 104", "shown 600x152"} << uncovered(100, 104) << false;
        // A window manager clipping its frame to the window's shape follows it a moment
        // later: the report of the strip comes once the frame uncovers it.
        QTest::newRow("reported after the image of the frame that painted it")
            << (grew + QStringList{"reported"}) << uncovered(100, 104) << false;
        QTest::newRow("reported between that frame's image and the next, which drew nothing there")
            << (grew + QStringList{"reported", "shown"}) << uncovered(100, 104) << false;
        QTest::newRow("reported before the frame's image, read after later frames")
            << QStringList{"card 100", "shown", "card 104", "reported", "shown", "shown"} << uncovered(100, 104)
            << true;
        QTest::newRow("one report for two strips, made between their frames")
            << QStringList{"card 100", "shown", "card 104", "shown", "reported", "card 109", "shown"}
            << uncovered(100, 109) << false;
    }
    void exposure() {
        QFETCH(QStringList, steps);
        QFETCH(QRegion, exposed);
        QFETCH(bool, painted);
        ShapeReveal reveal;
        const quint32 reportedAt = run(reveal, steps);
        QCOMPARE(reveal.painted(exposed, reportedAt), painted);
    }

    // A report is answered once: the same pixels reported again are drawn as Qt draws them.
    void eachReportOnce() {
        ShapeReveal reveal;
        const quint32 reportedAt = run(reveal, {"card 100", "shown", "card 104", "shown"});
        QVERIFY(reveal.painted(uncovered(100, 104), reportedAt));
        QVERIFY(!reveal.painted(uncovered(100, 104), reportedAt));
    }
};

VELMO_TEST_CLASS(ShapeRevealTest)
#include "ShapeRevealTest.moc"
