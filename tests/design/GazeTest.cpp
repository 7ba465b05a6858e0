/*
 * Checks how a pointer position becomes a look and how that look shifts the eyes.
 * GazeHeadItem::target turns the pointer into a target, Gaze::advance springs x, y and turn
 * towards a target over time, and GazeHeadItem::gazed adds a look to a mood's channels. A Gaze
 * needs one advance to set its time before a later one can move it, so the motion tests start with
 * a call at time 0.
 */
#include <QTest>
#include <cmath>

#include "design/eyes/Gaze.h"
#include "design/eyes/GazeHeadItem.h"
#include "support/TestMain.h"

using namespace velmo;

class GazeTest : public QObject {
    Q_OBJECT
private slots:
    void springsOfTheTable() {
        // In each pair d is 1.7 times the square root of k, a damping ratio of 0.85 at unit mass:
        // √282.24 = 16.8 and 1.7 × 16.8 = 28.56. Changing k alone would change the overshoot as
        // well as the speed.
        QVERIFY(std::abs(Gaze::attack.k - 282.24) < 1e-9);
        QVERIFY(std::abs(Gaze::attack.d - 28.56) < 1e-9);
        QVERIFY(std::abs(Gaze::release.k - 58.314050) < 1e-6);
        QVERIFY(std::abs(Gaze::release.d - 12.981818) < 1e-6);
        QVERIFY(std::abs(Gaze::turning.k - 97.660900) < 1e-6);
        QVERIFY(std::abs(Gaze::turning.d - 16.8) < 1e-9);
    }

    void theFirstAdvanceOnlyRecordsTheTime() {
        Gaze gaze;
        const Gaze::Look look = gaze.advance(1234.5, 1, -1);
        QCOMPARE(look.x, 0.0);
        QCOMPARE(look.y, 0.0);
        QCOMPARE(look.turn, 0.0);
        QCOMPARE(gaze.last, std::optional(1234.5));
        // An advance to the same time or earlier moves nothing either.
        gaze.advance(1234.5, 1, -1);
        // An earlier time is recorded too, so after a clock set back the next step counts from
        // 1200, not from 1234.5.
        gaze.advance(1200, 1, -1);
        QCOMPARE(gaze.x.p, 0.0);
        QCOMPARE(gaze.last, std::optional(1200.0));
    }

    void aLongGapAdvancesAThirtiethOfASecond() {
        Gaze late, exact;
        late.advance(0, 1, 0.5);
        // With the same start, gaps of 5 s and 1/30 s must give equal looks: the longer one is cut
        // to 1/30 s, so the eyes don't leap after a pause.
        exact.advance(0, 1, 0.5);
        const Gaze::Look a = late.advance(5, 1, 0.5);
        const Gaze::Look b = exact.advance(1.0 / 30, 1, 0.5);
        QCOMPARE(a.x, b.x);
        QCOMPARE(a.y, b.y);
        QCOMPARE(a.turn, b.turn);
        QVERIFY(a.x > 0 && a.x < 0.2);
    }

    void headingBackToTheMiddleIsSlower() {
        // The same distance to cover: outward with the attack spring, inward with release.
        Gaze outward, inward;
        // Both have 0.6 to cover. The advance at time 0 moves nothing, so these positions still
        // hold when the six frames (0.1 s) begin.
        outward.x.p = 0.2;
        inward.x.p = 0.8;
        outward.advance(0, 0.8, 0);
        inward.advance(0, 0.2, 0);
        for (int i = 1; i <= 6; ++i) {
            outward.advance(i / 60.0, 0.8, 0);
            inward.advance(i / 60.0, 0.2, 0);
        }
        const double out = outward.x.p - 0.2, in = 0.8 - inward.x.p;
        QVERIFY2(out > 1.5 * in, qPrintable(QString("%1 %2").arg(out).arg(in)));

    }

    // Distance from the middle decides, not direction: 0.3 to −0.5 ends farther out and takes
    // attack, −0.5 to 0.3 ends nearer and takes release. Equal distances take attack.
    void springChoice_data() {
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("target");
        QTest::addColumn<bool>("release");
        QTest::newRow("from the middle out") << 0.0 << 0.5 << false;
        QTest::newRow("further out") << 0.2 << 0.8 << false;
        QTest::newRow("back in") << 0.8 << 0.2 << true;
        QTest::newRow("back in from the left") << -0.8 << -0.2 << true;
        QTest::newRow("across, farther") << 0.3 << -0.5 << false;
        QTest::newRow("across, nearer") << -0.5 << 0.3 << true;
        QTest::newRow("on target") << 0.4 << 0.4 << false;
        QTest::newRow("overshot") << 0.31 << 0.3 << true;
    }
    void springChoice() {
        QFETCH(double, position);
        QFETCH(double, target);
        QFETCH(bool, release);
        // Compares addresses, so springFor has to return a reference to the static spring itself,
        // not to a copy.
        QCOMPARE(&Gaze::springFor(position, target), release ? &Gaze::release : &Gaze::attack);
    }

    void theHeadTurnsAfterTheEyes() {
        Gaze gaze;
        gaze.advance(0, 1, 0);
        Gaze::Look look;
        for (int i = 1; i <= 6; ++i)
            look = gaze.advance(i / 60.0, 1, 0);
        QVERIFY(look.turn > 0);
        QVERIFY(look.turn < look.x);  // lagging behind
        for (int i = 7; i <= 180; ++i)
            look = gaze.advance(i / 60.0, 1, 0);
        QVERIFY(std::abs(look.x - 1) < 0.01);
        QVERIFY(std::abs(look.turn - 1) < 0.02);
        QCOMPARE(look.y, 0.0);
    }

    void targetFromThePointer_data() {
        QTest::addColumn<QRectF>("face");
        QTest::addColumn<bool>("window");
        QTest::addColumn<QPointF>("pointer");
        QTest::addColumn<QPointF>("target");
        // The face 117 × 78 at (100, 50) in a window at (300, 200): its reference point is
        // on the screen at (300 + 158.5, 200 + 50 + 37.44).
        const QRectF face(100, 50, 117, 78);
        const QPointF ref(458.5, 287.44);
        QTest::newRow("at the face") << face << true << ref << QPointF(0, 0);
        // Each axis is squashed by tanh, with 340 points as the unit across and 300 down, so the
        // target stays within −1 to 1 however far the pointer is.
        QTest::newRow("far right") << face << true << ref + QPointF(1000, 0) << QPointF(std::tanh(1000.0 / 340), 0);
        QTest::newRow("340 left") << face << true << ref - QPointF(340, 0) << QPointF(std::tanh(-1.0), 0);
        QTest::newRow("300 below") << face << true << ref + QPointF(0, 300) << QPointF(0, std::tanh(1.0));
        QTest::newRow("no window") << face << false << ref + QPointF(1000, 0) << QPointF(0, 0);
    }
    void targetFromThePointer() {
        QFETCH(QRectF, face);
        QFETCH(bool, window);
        QFETCH(QPointF, pointer);
        QFETCH(QPointF, target);
        const QPointF got = GazeHeadItem::target(face, window ? std::optional(QPointF(300, 200)) : std::nullopt, pointer);
        // An absolute tolerance, because QCOMPARE's relative one for doubles would reject a tiny
        // rounding error where 0 is expected.
        QVERIFY2(std::abs(got.x() - target.x()) < 1e-9 && std::abs(got.y() - target.y()) < 1e-9,
                 qPrintable(QString("%1, %2").arg(got.x()).arg(got.y())));
    }

    void gazeOffsetsTheChannels() {
        const EyeChannels c = EyeRig::target(EyeMood::listening, false);
        // The look is x 1, y 0.5, turn 1. Sizes part by 5 % each way (0.86 becomes 0.903 and
        // 0.817), while both eyes shift equally.
        const EyeChannels g = GazeHeadItem::gazed(c, {1, 0.5, 1});
        QCOMPARE(g.left.size, 0.86 * 1.05);
        QCOMPARE(g.right.size, 0.86 * 0.95);
        QCOMPARE(g.left.x, 0.16);
        QCOMPARE(g.right.x, 0.16);
        QCOMPARE(g.left.y, 0.035);
        QCOMPARE(g.right.y, 0.035);
        QCOMPARE(g.tilt, 2.0);
        QCOMPARE(g.left.glow, c.left.glow);
        QCOMPARE(g.squash, c.squash);
        QCOMPARE(GazeHeadItem::gazed(c, {}), c);
    }
};

VELMO_TEST_CLASS(GazeTest)
#include "GazeTest.moc"
