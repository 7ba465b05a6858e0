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

// Steps: "card N" (the shape set with the card N tall), "shown" (a frame presented),
// "resized" (or hidden), "unshaped" (composited).
void run(ShapeReveal& reveal, const QStringList& steps) {
    for (const QString& step : steps) {
        if (step == QLatin1String("shown"))
            reveal.shown();
        else if (step == QLatin1String("resized"))
            reveal.forgetPainted();
        else if (step == QLatin1String("unshaped"))
            reveal.unshaped();
        else
            reveal.shaped(islandWith(step.section(QLatin1Char(' '), 1).toInt()));
    }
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
            << QStringList{"card 100", "shown", "card 104", "shown", "card 109", "shown"} << uncoveredBox(100, 109) << true;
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
    }
    void exposure() {
        QFETCH(QStringList, steps);
        QFETCH(QRect, exposed);
        QFETCH(bool, painted);
        ShapeReveal reveal;
        run(reveal, steps);
        QCOMPARE(reveal.painted(QRegion(exposed)), painted);
    }

    // A report is answered once: the same pixels reported again are drawn as Qt draws them.
    void eachReportOnce() {
        ShapeReveal reveal;
        run(reveal, {"card 100", "shown", "card 104", "shown"});
        QVERIFY(reveal.painted(QRegion(uncoveredBox(100, 104))));
        QVERIFY(!reveal.painted(QRegion(uncoveredBox(100, 104))));
    }
};

VELMO_TEST_CLASS(ShapeRevealTest)
#include "ShapeRevealTest.moc"
