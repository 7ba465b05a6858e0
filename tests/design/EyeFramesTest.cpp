#include <QTest>
#include <cmath>

#include "design/eyes/EyeFrames.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

constexpr double start = 1000.0;  // a clock, seconds since 2001

// A box stepped at the slow pace for `seconds` in `mood`, as a view steps it.
RigBox slowlyStepped(EyeMood mood, double seconds = 3, double level = 0) {
    RigBox box;
    box.rig.mood = mood;
    box.rig.level = level;
    for (double t = start; t <= start + seconds; t += EyeFrames::catchUpStep)
        box.frame(t);
    return box;
}

int stepsIn(double seconds) { return int(std::lround(seconds / EyeFrames::catchUpStep)); }

}  // namespace

class EyeFramesTest : public QObject {
    Q_OBJECT

private slots:
    void nextVisibleChange_data() {
        QTest::addColumn<int>("mood");
        QTest::addColumn<double>("level");
        QTest::addColumn<double>("headHeight");
        QTest::addColumn<double>("paintedGlowOff");  // how far the last picture lags
        QTest::addColumn<int>("fewestSteps");        // -1: nothing due
        QTest::addColumn<int>("mostSteps");
        QTest::newRow("settled without idle motion") << int(EyeMood::heard) << 0.0 << 24.0 << 0.0 << -1 << -1;
        QTest::newRow("the picture already behind") << int(EyeMood::asleep) << 0.0 << 24.0 << 0.05 << 1 << 1;
        // At the pill's size a breath moves a light by a quarter of a pixel: several slow
        // steps pass between two visible changes.
        QTest::newRow("breathing at the pill's size") << int(EyeMood::asleep) << 0.0 << 24.0 << 0.0 << 4 << 30;
        QTest::newRow("breathing ten times larger") << int(EyeMood::asleep) << 0.0 << 240.0 << 0.0 << 1 << 15;
        QTest::newRow("listening to speech") << int(EyeMood::listening) << 0.8 << 24.0 << 0.0 << 1 << 2;
    }
    void nextVisibleChange() {
        QFETCH(int, mood);
        QFETCH(double, level);
        QFETCH(double, headHeight);
        QFETCH(double, paintedGlowOff);
        QFETCH(int, fewestSteps);
        QFETCH(int, mostSteps);
        const RigBox box = slowlyStepped(EyeMood(mood), 3, level);
        EyeChannels painted = box.rig.current;
        painted.left.glow -= paintedGlowOff;
        const std::optional<double> due = EyeFrames::nextVisibleChange(box, painted, headHeight);
        if (fewestSteps < 0) {
            QCOMPARE(due, std::optional<double>());
            return;
        }
        QVERIFY(due);
        QVERIFY2(stepsIn(*due) >= fewestSteps && stepsIn(*due) <= mostSteps, qPrintable(QString::number(*due)));
    }

    void sleepingDrawsWhatRegularStepsDraw_data() {
        QTest::addColumn<int>("mood");
        QTest::addColumn<double>("level");
        QTest::addColumn<double>("headHeight");
        QTest::addColumn<double>("mostFramesASecond");
        QTest::newRow("breathing in the pill") << int(EyeMood::asleep) << 0.0 << 24.0 << 3.0;
        QTest::newRow("breathing, a larger head") << int(EyeMood::starting) << 0.0 << 78.0 << 30.0;
        QTest::newRow("listening to speech") << int(EyeMood::listening) << 0.6 << 24.0 << 30.0;
    }
    // A view that sleeps until the next visible change draws at the very moments a view
    // stepping at the slow pace would have, and wakes hardly more often than it draws.
    void sleepingDrawsWhatRegularStepsDraw() {
        QFETCH(int, mood);
        QFETCH(double, level);
        QFETCH(double, headHeight);
        QFETCH(double, mostFramesASecond);
        constexpr double seconds = 20;
        RigBox regular = slowlyStepped(EyeMood(mood), 3, level);
        RigBox sleeper = regular;
        const double from = *regular.last;

        QList<double> regularFrames;
        EyeChannels painted = regular.rig.current;
        for (int k = 1; k <= stepsIn(seconds); ++k) {
            regular.frame(from + k * EyeFrames::catchUpStep);
            if (EyeFrames::visiblyMoved(painted, regular.rig.current, headHeight)) {
                regularFrames << *regular.last;
                painted = regular.rig.current;
            }
        }

        QList<double> sleeperFrames;
        painted = sleeper.rig.current;
        int wakes = 0;
        for (double now = from; now < from + seconds - 1e-6;) {
            now += EyeFrames::nextVisibleChange(sleeper, painted, headHeight).value_or(EyeFrames::lookAhead);
            now = std::min(now, from + seconds);
            EyeFrames::stepTo(sleeper, now);
            ++wakes;
            if (EyeFrames::visiblyMoved(painted, sleeper.rig.current, headHeight)) {
                sleeperFrames << now;
                painted = sleeper.rig.current;
            }
        }

        QCOMPARE(sleeperFrames.size(), regularFrames.size());
        for (int i = 0; i < regularFrames.size(); ++i)
            QVERIFY2(std::abs(sleeperFrames[i] - regularFrames[i]) < EyeFrames::catchUpStep / 2, qPrintable(QStringLiteral("%1: %2 %3").arg(i).arg(sleeperFrames[i] - from).arg(regularFrames[i] - from)));
        QVERIFY2(wakes <= sleeperFrames.size() + int(seconds / EyeFrames::lookAhead),
                 qPrintable(QStringLiteral("%1 wakes, %2 frames").arg(wakes).arg(sleeperFrames.size())));
        QVERIFY2(sleeperFrames.size() <= mostFramesASecond * seconds, qPrintable(QString::number(sleeperFrames.size())));
    }

    // A gap longer than the look-ahead (a hidden window shown again) moves the eyes by one
    // short step, never by the whole gap.
    void aLongGapMovesOneStep() {
        RigBox box = slowlyStepped(EyeMood::asleep);
        RigBox once = box;
        EyeFrames::stepTo(box, *box.last + 3600);
        once.frame(*once.last + 3600);
        QCOMPARE(box.rig.current, once.rig.current);
        QCOMPARE(box.last, once.last);
    }

    void aBoxNeverSteppedHasNothingDue() {
        QCOMPARE(EyeFrames::nextVisibleChange(RigBox(), EyeChannels::rest(), 24), std::optional<double>());
    }
};

VELMO_TEST_CLASS(EyeFramesTest)
#include "EyeFramesTest.moc"
