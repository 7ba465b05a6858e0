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

// Steps: "card N" (the shape set with the card N tall), "pill X" (the shape set with only
// the pill, at X), "shown" (a frame presented on a window the server has at 800 × 600),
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

// The box the server reports when the card grows from `from` to `to` tall.
QRect uncoveredBox(int from, int to) { return (islandWith(to) - islandWith(from)).boundingRect(); }

}  // namespace

class ShapeRevealTest : public QObject {
    Q_OBJECT
private slots:
    void exposure_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QRect>("exposed");
        QTest::addColumn<bool>("painted");
        const QStringList grew{"card 100", "shown", "card 104", "shown"};
        QTest::newRow("the strip a growing card uncovered, painted by the frame after")
            << grew << uncoveredBox(100, 104) << true;
        QTest::newRow("a part of that strip") << grew << uncoveredBox(100, 104).adjusted(0, 0, -300, 0) << true;
        QTest::newRow("reported two frames later") << (grew + QStringList{"shown", "shown"}) << uncoveredBox(100, 104)
                                                   << true;
        QTest::newRow("two steps' strips in one report")
            << QStringList{"card 100", "shown", "card 104", "card 109", "shown"} << uncoveredBox(100, 109) << true;
        QTest::newRow("uncovered, no frame since") << QStringList{"card 100", "shown", "card 104"}
                                                   << uncoveredBox(100, 104) << false;
        QTest::newRow("more frames ago than are kept")
            << (grew + QStringList{"shown", "shown", "shown", "shown"}) << uncoveredBox(100, 104) << false;
        QTest::newRow("past what was uncovered") << grew << uncoveredBox(100, 104).adjusted(0, 0, 0, 10) << false;
        QTest::newRow("another window moved off the pill") << grew << QRect(150, 10, 60, 20) << false;
        QTest::newRow("the first showing") << QStringList{"card 100", "shown"} << QRect(0, 0, 600, 200) << false;
        QTest::newRow("a shrinking card uncovers nothing") << QStringList{"card 104", "shown", "card 100", "shown"}
                                                           << uncoveredBox(100, 104) << false;
        QTest::newRow("the window resized since") << (grew + QStringList{"resized"}) << uncoveredBox(100, 104) << false;
        // The server keeps the shape through a resize: what grows after it is measured from it.
        QTest::newRow("a strip uncovered after a resize")
            << QStringList{"card 100", "shown", "resized", "shown", "card 104", "shown"} << uncoveredBox(100, 104) << true;
        QTest::newRow("a strip uncovered after the shape was taken off")
            << QStringList{"card 100", "shown", "unshaped", "shown", "card 104", "shown"} << uncoveredBox(100, 104)
            << false;
        QTest::newRow("nothing reported") << grew << QRect() << false;
        // At launch the island asks for a larger window and moves the pill into it; Qt
        // draws the next frame at the new size before the window manager has resized the
        // window, and the part of the pill past the old edge is lost.
        const QStringList moved{"pill 30", "shown 200x60", "pill 134", "shown 200x60"};
        const QRegion movedStrip = pillAt(134) - pillAt(30);
        QTest::newRow("a strip drawn past the edge of a window not yet grown") << moved << movedStrip.boundingRect() << false;
        QTest::newRow("its part within the window as it stood")
            << moved << (movedStrip & QRect(0, 0, 200, 60)).boundingRect() << true;
        QTest::newRow("a strip drawn once the window had grown")
            << QStringList{"pill 30", "shown 200x60", "pill 134", "shown 408x64"} << movedStrip.boundingRect() << true;
        QTest::newRow("a card's strip below the window's reported foot")
            << QStringList{"card 100", "shown", "card 104", "shown 600x152"} << uncoveredBox(100, 104) << false;
        // A window manager clipping its frame to the window's shape follows it a moment
        // later: the report of the strip comes once the frame uncovers it.
        QTest::newRow("reported after the image of the frame that painted it")
            << (grew + QStringList{"reported"}) << uncoveredBox(100, 104) << false;
        QTest::newRow("reported between that frame's image and the next, which drew nothing there")
            << (grew + QStringList{"reported", "shown"}) << uncoveredBox(100, 104) << false;
        QTest::newRow("reported before the frame's image, read after later frames")
            << QStringList{"card 100", "shown", "card 104", "reported", "shown", "shown"} << uncoveredBox(100, 104)
            << true;
        QTest::newRow("one report for two strips, made between their frames")
            << QStringList{"card 100", "shown", "card 104", "shown", "reported", "card 109", "shown"}
            << uncoveredBox(100, 109) << false;
    }
    void exposure() {
        QFETCH(QStringList, steps);
        QFETCH(QRect, exposed);
        QFETCH(bool, painted);
        ShapeReveal reveal;
        const quint32 reportedAt = run(reveal, steps);
        QCOMPARE(reveal.painted(QRegion(exposed), reportedAt), painted);
    }

    // A report is answered once: the same pixels reported again are drawn as Qt draws them.
    void eachReportOnce() {
        ShapeReveal reveal;
        const quint32 reportedAt = run(reveal, {"card 100", "shown", "card 104", "shown"});
        QVERIFY(reveal.painted(QRegion(uncoveredBox(100, 104)), reportedAt));
        QVERIFY(!reveal.painted(QRegion(uncoveredBox(100, 104)), reportedAt));
    }
};

VELMO_TEST_CLASS(ShapeRevealTest)
#include "ShapeRevealTest.moc"
