/*
 * Pins down the numbers behind the animated eyes, from fixed values to motion. EyeRig::target
 * gives a mood's resting values, EyeRig::goals adds the movement that depends on clock and sound
 * level, and step() carries the rig's current channels toward them while tilt and squash follow
 * from a short history of samples. RigBox sits on top and turns clock times into step lengths.
 * Times are plain numbers handed in, so nothing waits, and each test works on rigs of its own.
 */
#include <QTest>
#include <cmath>

#include "design/eyes/EyeRig.h"
#include "support/TestMain.h"

using namespace velmo;

// The mood tables use EyeMood itself as a column type, which QTest stores and fetches through the
// metatype system.
Q_DECLARE_METATYPE(velmo::EyeMood)

namespace {

// Runs a rig at 60 steps a second until it has come close to its goals. The default 3 s makes 180
// steps on a clock from 100 to just under 103, so callers can go on at 200 without turning time
// back. The step length is an argument of its own, so that jump doesn't lengthen the next step.
EyeRig settled(EyeMood mood, bool remote = false, double seconds = 3) {
    EyeRig rig;
    rig.mood = mood;
    rig.remote = remote;
    for (int i = 0; i < int(seconds * 60); ++i)
        rig.step(1.0 / 60, 100 + i / 60.0);
    return rig;
}

// The tolerance is absolute and inclusive. The tight default only absorbs rounding in sums; values
// reached by stepping need a wider one, such as 1e-3.
bool close(double a, double b, double tolerance = 1e-9) { return std::abs(a - b) <= tolerance; }

}  // namespace

class EyeRigTest : public QObject {
    Q_OBJECT
private slots:
    void moodTargets_data() {
        QTest::addColumn<EyeMood>("mood");
        QTest::addColumn<QList<double>>("sides");  // left size, glow, x, right size, glow, x
        QTest::newRow("asleep") << EyeMood::asleep << QList<double>{0.7, 0.35, 0, 0.78, 0.45, 0};
        QTest::newRow("heard") << EyeMood::heard << QList<double>{1.25, 1, 0, 1.25, 1, 0};
        QTest::newRow("happy") << EyeMood::happy << QList<double>{0.9, 1, 0.15, 0.9, 1, -0.15};
        QTest::newRow("failed") << EyeMood::failed << QList<double>{0.7, 0.35, 0, 0.6, 0.1, 0};
    }
    void moodTargets() {
        QFETCH(EyeMood, mood);
        QFETCH(QList<double>, sides);
        // The remote flag may change nothing but the frost: eyes, tilt and squash have to come out
        // the same both times.
        for (bool remote : {false, true}) {
            const EyeChannels t = EyeRig::target(mood, remote);
            QCOMPARE(QList<double>({t.left.size, t.left.glow, t.left.x, t.right.size, t.right.glow, t.right.x}), sides);
            QCOMPARE(t.left.y, 0.0);
            QCOMPARE(t.right.y, 0.0);
            QCOMPARE(t.tilt, 0.0);
            QCOMPARE(t.squash, 1.0);
            QCOMPARE(t.frost, remote ? 0.6 : 0.0);
        }
        // The name has to lead back to the same mood, so a mood renamed in one direction only
        // fails here.
        QCOMPARE(eyeMoodNamed(eyeMoodName(mood)), std::optional<EyeMood>(mood));
    }

    void reducedMotionSnapsToTheTarget() {
        // Half a second leaves the rig in mid-motion, with velocities and body samples present.
        // Without them the emptiness checked after the snap would prove nothing.
        EyeRig rig = settled(EyeMood::listening, false, 0.5);
        QVERIFY(!rig.velocity.values.empty());
        QVERIFY(!rig.bodyHistory.empty());
        const auto speeds = rig.speedFor.values;
        rig.mood = EyeMood::heard;
        rig.remote = true;
        rig.reduceMotion = true;
        rig.step(1.0 / 60, 200);
        // One step of 1/60 s lands exactly on the target, frost included, so no tolerance is
        // needed.
        QCOMPARE(rig.current, EyeRig::target(EyeMood::heard, true));
        QVERIFY(rig.velocity.values.empty());
        QVERIFY(rig.bodyHistory.empty());
        QCOMPARE(rig.speedFor.values, speeds);  // kept for when motion comes back
    }

    void aFreshHeardAttacks() {
        EyeRig rig;
        rig.mood = EyeMood::heard;
        rig.step(1.0 / 60, 0);
        for (EyeChannel c : allEyeChannels)
            QCOMPARE(rig.speedFor.at(c), 0.2);
        // After a single step the size has left 1 but not reached its goal of 1.25: the mood
        // change is animated, not jumped to.
        QVERIFY(rig.current.left.size > 1 && rig.current.left.size < 1.25);
        QCOMPARE(rig.current.left.size, rig.current.right.size);
    }

    void settledHeardReleasesTowardListening() {
        EyeRig rig = settled(EyeMood::heard);
        QVERIFY(close(rig.current.left.size, 1.25, 1e-3));
        rig.mood = EyeMood::listening;
        rig.step(1.0 / 60, 200);
        // Only the two sizes get 0.44 on the way down from heard. The glows keep 0.2, although
        // listening's glow centres on 0.78, below heard's 1.
        QVERIFY(close(rig.speedFor.at(EyeChannel::leftSize), 0.44));
        QVERIFY(close(rig.speedFor.at(EyeChannel::rightSize), 0.44));
        for (EyeChannel c : {EyeChannel::leftGlow, EyeChannel::rightGlow, EyeChannel::leftX, EyeChannel::leftY,
                             EyeChannel::rightX, EyeChannel::rightY, EyeChannel::tilt})
            QCOMPARE(rig.speedFor.at(c), 0.2);
    }

    void remoteAloneRefillsSpeedsAndFrostsAtOnce() {
        EyeRig rig = settled(EyeMood::listening);
        QCOMPARE(rig.current.frost, 0.0);
        // Emptying the speeds makes a refill visible: whatever the map holds after the next step
        // was put there by that step.
        rig.speedFor.values.clear();
        rig.remote = true;
        rig.step(1.0 / 60, 200);
        QCOMPARE(rig.speedFor.values.size(), std::size_t(10));
        // Speeds are filled per pair of mood and remote flag, so a changed flag counts as a change
        // even when the mood stays.
        QCOMPARE(rig.speedMood, std::optional(std::pair(EyeMood::listening, true)));
        // Frost isn't eased like the eye channels; it goes from 0 to 0.6 within one step.
        QCOMPARE(rig.current.frost, 0.6);

        // The same mood and flag again: the speeds are not filled anew.
        rig.speedFor.values.clear();
        rig.step(1.0 / 60, 200 + 1.0 / 60);
        QVERIFY(rig.speedFor.values.empty());
    }

    void thinkingHops_data() {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QList<double>>("left");   // y, size, glow
        QTest::addColumn<QList<double>>("right");
        QTest::newRow("0.1: left up") << 0.1 << QList<double>{-0.15, 1.1, 1.5} << QList<double>{0, 1, 1};
        QTest::newRow("0.3: right up") << 0.3 << QList<double>{0, 1, 1} << QList<double>{-0.15, 1.1, 1.5};
        QTest::newRow("0.5: resting") << 0.5 << QList<double>{0, 1, 1} << QList<double>{0, 1, 1};
    }
    void thinkingHops() {
        QFETCH(double, fraction);
        QFETCH(QList<double>, left);
        QFETCH(QList<double>, right);
        // The hops repeat every second, so only the fraction may matter. The last value is as
        // large as a real clock's seconds since 2001, where neighbouring doubles lie about 1.2e-7
        // apart; hence the tolerance of 1e-6 below.
        for (double whole : {0.0, 7.0, 790000000.0}) {
            const EyeChannels g = EyeRig::goals(EyeMood::thinking, false, 0, whole + fraction);
            const QList<double> l{g.left.y, g.left.size, g.left.glow}, r{g.right.y, g.right.size, g.right.glow};
            for (int i = 0; i < 3; ++i) {
                QVERIFY2(close(l[i], left[i], 1e-6), qPrintable(QString("left %1: %2").arg(i).arg(l[i])));
                QVERIFY2(close(r[i], right[i], 1e-6), qPrintable(QString("right %1: %2").arg(i).arg(r[i])));
            }
        }
    }

    // The level is held to 0 to 1 and gives an amplitude of 0.1 + 0.2 · level, so 3 counts as 1
    // and -2 as 0, and silence still pulses by 0.1.
    void listeningPulseFollowsTheLevel_data() {
        QTest::addColumn<double>("level");
        QTest::addColumn<double>("amplitude");
        QTest::newRow("3 as 1") << 3.0 << 0.3;
        QTest::newRow("1") << 1.0 << 0.3;
        QTest::newRow("0.5") << 0.5 << 0.2;
        QTest::newRow("0") << 0.0 << 0.1;
        QTest::newRow("negative") << -2.0 << 0.1;
    }
    void listeningPulseFollowsTheLevel() {
        QFETCH(double, level);
        QFETCH(double, amplitude);
        // At 0.35 s the 1.4 s wave is at its crest.
        const EyeChannels g = EyeRig::goals(EyeMood::listening, false, level, 0.35);
        // The eyes pulse against each other around shared middles, the glow half as strongly again
        // as the size. At level 0.5 the sizes are 1.06 and 0.66, the glows 1.08 and 0.48.
        QVERIFY(close(g.left.size, 0.86 + amplitude));
        QVERIFY(close(g.right.size, 0.86 - amplitude));
        QVERIFY(close(g.left.glow, 0.78 + 1.5 * amplitude));
        QVERIFY(close(g.right.glow, 0.78 - 1.5 * amplitude));
    }

    void breathingMovesOnlyTheSleepyMoods() {
        // A quarter of the 4 s wave: a = 1; b = sin(2π/6.3).
        const double b = std::sin(2 * M_PI / 6.3);
        const EyeChannels g = EyeRig::goals(EyeMood::asleep, false, 0, 1);
        QVERIFY(close(g.left.size, 0.7 + 0.04));
        QVERIFY(close(g.right.size, 0.78 - 0.04));
        // Two waves add up in the glow: b lifts both eyes together, while a moves them apart by
        // 0.05 each way. Here both come to about 0.425.
        QVERIFY(close(g.left.glow, 0.35 + 0.03 * b + 0.05));
        QVERIFY(close(g.right.glow, 0.45 + 0.03 * b - 0.05));
        // These moods have no idle motion: even at full level and an arbitrary time their goals
        // equal the fixed target exactly.
        for (EyeMood still : {EyeMood::heard, EyeMood::happy, EyeMood::unsure, EyeMood::paused, EyeMood::failed})
            QCOMPARE(EyeRig::goals(still, true, 1, 1.23), EyeRig::target(still, true));
    }

    void zeroTimeMovesNothing() {
        EyeRig rig;
        rig.mood = EyeMood::heard;
        rig.remote = true;
        // A step of no length still sets the frost and records a body sample; only the eased
        // channels stay at rest.
        rig.step(0, 5);
        EyeChannels expected = EyeChannels::rest();
        expected.frost = 0.6;
        QCOMPARE(rig.current, expected);
        QCOMPARE(rig.bodyHistory.size(), std::size_t(1));
    }

    void noSubstepsMovesNothing() {
        EyeRig::Tuning tuning;
        // With no substeps the eased channels never advance, whatever the step length, yet each
        // call still sets the frost and adds its sample.
        tuning.substeps = 0;
        EyeRig rig(tuning);
        rig.mood = EyeMood::heard;
        rig.remote = true;
        rig.step(1.0 / 60, 5);
        rig.step(1.0 / 60, 5 + 1.0 / 60);
        EyeChannels expected = EyeChannels::rest();
        expected.frost = 0.6;
        QCOMPARE(rig.current, expected);
        QCOMPARE(rig.bodyHistory.size(), std::size_t(2));
    }

    // The goal is the newest sample at least 0.09 s old. At 0.15 the limit is 0.06, which picks
    // the sample of 0.05 over that of 0.08. At 0.08 none is old enough, so the oldest stands in.
    void bodyFollowsTheEyesLate_data() {
        QTest::addColumn<double>("time");
        QTest::addColumn<double>("goalTime");
        QTest::newRow("young rig: the oldest") << 0.08 << 0.0;
        QTest::newRow("exactly the lag") << 0.09 << 0.0;
        QTest::newRow("newest old enough") << 0.15 << 0.05;
        QTest::newRow("all old enough") << 1.0 << 0.08;
    }
    void bodyFollowsTheEyesLate() {
        QFETCH(double, time);
        QFETCH(double, goalTime);
        const std::vector<EyeRig::BodySample> history{{0, 1, 1.01}, {0.05, 2, 1.02}, {0.08, 3, 1.03}};
        QCOMPARE(EyeRig::bodyGoal(history, time, 0.09).time, goalTime);
    }

    void bodyTiltsAndSquashesAfterTheEyes() {
        EyeRig rig;
        rig.mood = EyeMood::heard;
        // During the first 0.09 s the goal is the first sample, taken when the eyes had
        // hardly moved: the squash stays almost still.
        for (int i = 0; i < 5; ++i)
            rig.step(1.0 / 60, i / 60.0);
        QVERIFY2(rig.current.squash < 1.001, qPrintable(QString::number(rig.current.squash)));
        // The sample list keeps only the last lag + dt seconds.
        rig = settled(EyeMood::heard);
        // Lag and step make about 0.107 s, or 6.4 steps, so some 7 samples remain; 8 leaves room
        // for rounding at the edge. Without trimming there would be 180.
        QVERIFY(rig.bodyHistory.size() <= 8);
        // Settled: 1 + 0.16 · 0.25 and no tilt between level eyes.
        QVERIFY(close(rig.current.squash, 1.04, 1e-3));
        QVERIFY(close(rig.current.tilt, 0, 1e-9));
    }

    void framesStepAtMostAThirtiethOfASecond_data() {
        QTest::addColumn<std::optional<double>>("last");
        QTest::addColumn<double>("time");
        QTest::addColumn<std::optional<double>>("dt");
        QTest::newRow("first") << std::optional<double>() << 500.0 << std::optional<double>(1.0 / 60);
        // Written as a difference because 10.01 - 10.0 isn't exactly the double 0.01, and
        // optionals are compared with plain equality.
        QTest::newRow("0.01 s on") << std::optional<double>(10.0) << 10.01 << std::optional<double>(10.01 - 10.0);
        QTest::newRow("0.5 s gap") << std::optional<double>(10.0) << 10.5 << std::optional<double>(1.0 / 30);
        QTest::newRow("same time") << std::optional<double>(10.0) << 10.0 << std::optional<double>();
        QTest::newRow("earlier") << std::optional<double>(10.0) << 9.0 << std::optional<double>();
    }
    void framesStepAtMostAThirtiethOfASecond() {
        QFETCH(std::optional<double>, last);
        QFETCH(double, time);
        QFETCH(std::optional<double>, dt);
        QCOMPARE(RigBox::frameStep(last, time), dt);
        RigBox box;
        box.last = last;
        box.frame(time);
        // After a gap the box takes over the full new time though it moved by only 1/30 s, so the
        // rest is dropped, not caught up. A time that is equal or earlier leaves the last one as
        // it was.
        QCOMPARE(box.last, dt ? std::optional(time) : last);
    }
};

VELMO_TEST_CLASS(EyeRigTest)
#include "EyeRigTest.moc"
