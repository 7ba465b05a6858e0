/*
 * Checks timers and coroutine sleeps on two clocks: a virtual one, whose time moves only when a
 * test calls advance(), and the system one, which really waits. Virtual tests can therefore name
 * exact milliseconds, while system tests allow some slack. Sleeps are started with spawnNow, which
 * must reach the sleep before it returns, or the following advance() would find no timer to run.
 * Stop tokens end a sleep by throwing Cancelled into the coroutine, and TaskSlot builds on that to
 * let a newer task replace an older one.
 */
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/Spawn.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

class ClockTest : public QObject {
    Q_OBJECT
private slots:
    // The later timer is set first, so the order seen comes from the due times and not from the
    // order of the calls. The labels record the time inside the callback: "a@1000" means the clock
    // stood at 1,000 ms while it ran, though advance() was heading for 59,999.
    void virtualTimersRunInOrderAtTheirMoment() {
        VirtualClock clock;
        const QDateTime start = clock.now();
        QStringList seen;
        clock.callAfter(60'000, [&] { seen << QStringLiteral("b@%1").arg(start.msecsTo(clock.now())); });
        clock.callAfter(1'000, [&] { seen << QStringLiteral("a@%1").arg(clock.elapsedMs()); });
        auto dropped = clock.callAfter(30'000, [&] { seen << QStringLiteral("dropped"); });
        clock.cancel(dropped);
        // One millisecond short of the 60,000 timer, but past the 30,000 one, so a cancelled timer
        // that still ran would show up in the list.
        clock.advance(59'999);
        QCOMPARE(seen, QStringList{"a@1000"});
        clock.advance(1);
        QCOMPARE(seen, (QStringList{"a@1000", "b@60000"}));
        QCOMPARE(clock.pendingTimers(), 0);
    }

    void timerScheduledFromATimerRunsInTheSameAdvance() {
        VirtualClock clock;
        int fired = 0;
        // The inner timer is set at 10 and falls due at 10 + 10 = 20, inside the advance to 25.
        // The clock must then still end at 25, not at the last timer's 20.
        clock.callAfter(10, [&] { clock.callAfter(10, [&] { ++fired; }); });
        clock.advance(25);
        QCOMPARE(fired, 1);
        QCOMPARE(clock.elapsedMs(), 25);
    }

    void virtualSleepTakesNoRealTime() {
        VirtualClock clock;
        bool done = false;
        spawnNow([&]() -> QCoro::Task<void> {
            co_await clock.sleep(60'000);
            done = true;
        });
        QVERIFY(!done);
        clock.advance(59'000);
        QVERIFY(!done);
        // 59,000 + 1,000 reaches the 60,000 exactly. The check that follows does not turn the
        // event loop, so the coroutine has to resume inside advance().
        clock.advance(1'000);
        QVERIFY(done);
    }

    void stopTokenAbortsASleep() {
        VirtualClock clock;
        std::stop_source source;
        bool cancelled = false, finished = false;
        spawnNow([&]() -> QCoro::Task<void> {
            try {
                co_await clock.sleep(1'000'000, source.get_token());
                finished = true;
            } catch (const Cancelled&) {
                cancelled = true;
            }
        });
        source.request_stop();
        QVERIFY(test::waitUntil([&] { return cancelled; }));
        QVERIFY(!finished);
        // The aborted sleep must take its timer with it; otherwise a million virtual milliseconds
        // later it would fire for a coroutine that has ended.
        QCOMPARE(clock.pendingTimers(), 0);
    }

    void alreadyStoppedTokenThrowsAtOnce() {
        std::stop_source source;
        source.request_stop();
        QVERIFY_THROWS_EXCEPTION(Cancelled, test::runTask(Clock::system()->sleep(10, source.get_token())));
    }

    void systemSleepWaits() {
        QElapsedTimer t;
        t.start();
        test::runTask(Clock::system()->sleep(50));
        // 5 ms of slack for a timer that fires a little early. There is no upper bound, so a busy
        // machine does not fail the test.
        QVERIFY(t.elapsed() >= 45);
    }

    // The continuous clock (CLOCK_BOOTTIME) waits like the monotonic one while awake,
    // and a cancelled continuous timer never fires.
    void continuousSleepWaitsAndCancels() {
        QElapsedTimer t;
        t.start();
        test::runTask(Clock::system()->sleepContinuous(60));
        QVERIFY(t.elapsed() >= 55);

        bool fired = false;
        const Clock::TimerId id = Clock::system()->callAfterContinuous(30, [&] { fired = true; });
        Clock::system()->cancel(id);
        // That a timer never fires can only be seen by waiting past its moment: 120 ms is four
        // times its 30.
        QTest::qWait(120);
        QVERIFY(!fired);

        std::stop_source source;
        bool cancelled = false;
        spawnNow([&]() -> QCoro::Task<void> {
            try {
                co_await Clock::system()->sleepContinuous(60'000, source.get_token());
            } catch (const Cancelled&) {
                cancelled = true;
            }
        });
        source.request_stop();
        QVERIFY(test::waitUntil([&] { return cancelled; }, 30000));
    }

    // On the virtual clock a continuous sleep is virtual time like any other.
    void virtualContinuousSleepTakesNoRealTime() {
        VirtualClock clock;
        bool done = false;
        spawnNow([&]() -> QCoro::Task<void> {
            co_await clock.sleepContinuous(86'400'000);
            done = true;
        });
        clock.advance(86'400'000 - 1);
        QVERIFY(!done);
        clock.advance(1);
        QVERIFY(test::waitUntil([&] { return done; }, 30000));
    }

    void taskSlotCancelsTheOlderTask() {
        VirtualClock clock;
        TaskSlot slot;
        QStringList outcome;
        auto run = [&](QString name) {
            // renew() stops the token it gave out before and returns a fresh one. The coroutine
            // keeps its name and token by value, since run()'s own variables are gone while it
            // sleeps.
            std::stop_token token = slot.renew();
            spawnNow([&clock, &outcome, name, token]() -> QCoro::Task<void> {
                try {
                    co_await clock.sleep(100, token);
                    outcome << name + " done";
                } catch (const Cancelled&) {
                    outcome << name + " cancelled";
                }
            });
        };
        run("first");
        run("second");
        // Wait for the first task's cancellation before moving time: both sleeps are due at 100,
        // and the list is compared in order.
        QVERIFY(test::waitUntil([&] { return outcome.size() == 1; }));
        clock.advance(100);
        QCOMPARE(outcome, (QStringList{"first cancelled", "second done"}));
        QCOMPARE(slot.generation(), quint64(2));
    }
};

VELMO_TEST_CLASS(ClockTest)
#include "ClockTest.moc"
