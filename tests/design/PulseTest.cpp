#include <QTest>
#include <memory>

#include "design/Pulse.h"
#include "design/PulseTicker.h"
#include "platform/Clock.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

// A ticker of the test's own on a virtual clock, and the marks that hold it.
struct Ticking {
    VirtualClock clock;
    PulseTicker ticker;
    Ticking() { ticker.setClock(&clock); }
    template <typename... P>
    void hold(P&... pulses) {
        (pulses.setTicker(&ticker), ...);
    }
};

}  // namespace

class PulseTest : public QObject {
    Q_OBJECT
private slots:
    // Holders started apart step together on the grid the first one started; a holder that
    // stops counts from 0 again; the ticker sets a timer only while it has a holder.
    void holdersStepTogetherAndTheTimerLastsAsLongAsTheyHold() {
        Ticking t;
        auto& [clock, ticker] = t;
        Pulse a, b;
        t.hold(a, b);
        QCOMPARE(clock.pendingTimers(), 0);

        a.setRunning(true);
        QCOMPARE(clock.nextTimerIn(), 100);
        clock.advance(150);
        b.setRunning(true);
        a.setRunning(true);  // holding again changes nothing
        QCOMPARE(ticker.holders(), 2);
        QCOMPARE(clock.pendingTimers(), 1);
        QCOMPARE(clock.nextTimerIn(), 50);
        clock.advance(50);
        QCOMPARE(a.steps(), 2);
        QCOMPARE(b.steps(), 1);

        a.setRunning(false);
        QCOMPARE(a.steps(), 0);
        QVERIFY(ticker.running());
        clock.advance(100);
        QCOMPARE(a.steps(), 0);
        QCOMPARE(b.steps(), 2);
        b.setRunning(false);
        QVERIFY(!ticker.running());
        QCOMPARE(clock.pendingTimers(), 0);
        QCOMPARE(ticker.ticks(), 3);
    }

    // A mark destroyed while it runs lets go of the step with it.
    void aHolderDestroyedLetsGo() {
        Ticking t;
        auto& [clock, ticker] = t;
        auto pulse = std::make_unique<Pulse>();
        t.hold(*pulse);
        pulse->setRunning(true);
        QCOMPARE(clock.pendingTimers(), 1);
        pulse.reset();
        QCOMPARE(ticker.holders(), 0);
        QCOMPARE(clock.pendingTimers(), 0);
    }

    // A holder that stops inside a step, and another that starts inside it, leave one timer.
    void holdersChangingDuringAStepLeaveOneTimer() {
        Ticking t;
        auto& [clock, ticker] = t;
        Pulse a, b;
        t.hold(a, b);
        a.setRunning(true);
        QObject::connect(&a, &Pulse::triggered, &a, [&] {
            a.setRunning(false);
            b.setRunning(true);
        });
        clock.advance(100);
        QCOMPARE(ticker.holders(), 1);
        QCOMPARE(clock.pendingTimers(), 1);
        clock.advance(100);
        QCOMPARE(b.steps(), 1);
        QCOMPARE(clock.pendingTimers(), 1);
    }

    // A step under way moves to a clock handed in later, and none is left on the old one.
    void aNewClockTakesTheStep() {
        VirtualClock first, second;
        PulseTicker ticker;
        ticker.setClock(&first);
        Pulse pulse;
        pulse.setTicker(&ticker);
        pulse.setRunning(true);
        ticker.setClock(&second);
        QCOMPARE(first.pendingTimers(), 0);
        QCOMPARE(second.pendingTimers(), 1);
        second.advance(100);
        QCOMPARE(pulse.steps(), 1);
    }
};

VELMO_TEST_CLASS(PulseTest)
#include "PulseTest.moc"
