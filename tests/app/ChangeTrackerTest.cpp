/*
 * Checks how ChangeTracker turns notices of change into calls on its hooks. A test sets plain
 * values in a World, calls changed(), modelReady() or restartWithModel(), drains the event loop
 * and reads which hooks were called. Reactions to changed() run from the event loop and compare
 * the present state with what was seen before, so a test about a transition first needs a reaction
 * to the earlier state. The tests of the restart's waiting time add a VirtualClock and move it by
 * hand.
 */
#include <QTest>

#include "app/ChangeTracker.h"
#include "platform/Log.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

// The models as plain values the test flips.
struct World {
    // The defaults describe an idle app with a ready engine, so a test sets only what it is about.
    // An empty builtAt means no build has been seen.
    bool running = false, work = false, islandAlways = false, step = false, blocked = false, engineReady = true;
    std::optional<QDateTime> builtAt;
    QStringList calls;
    int resumed = 0;
};

// The hooks keep a reference to the World, so it has to outlive the tracker; the tests declare it
// first for that reason.
ChangeTracker::Hooks hooksFor(World& w) {
    ChangeTracker::Hooks h;
    h.meetingRunning = [&w] { return w.running; };
    h.islandHasWork = [&w] { return w.work; };
    h.islandAlways = [&w] { return w.islandAlways; };
    h.syncStepRunning = [&w] { return w.step; };
    h.restartBlocked = [&w] { return w.blocked; };
    h.builtAt = [&w] { return w.builtAt; };
    h.refreshMenu = [&w] { w.calls << "menu"; };
    h.showIsland = [&w] { w.calls << "show"; };
    h.hideIsland = [&w] { w.calls << "hide"; };
    h.searchKeptQuestions = [&w] { w.calls << "kept"; };
    h.startSyncCheck = [&w] { w.calls << "check"; };
    h.restartEngine = [&w] { w.calls << "restart"; };
    h.engineReady = [&w] { return w.engineReady; };
    // Finishes without suspending, and is counted apart from calls because it comes at the end of
    // a restart, after the waiting.
    h.resumeAfterModel = [&w]() -> QCoro::Task<void> {
        ++w.resumed;
        co_return;
    };
    return h;
}

}  // namespace

class ChangeTrackerTest : public QObject {
    Q_OBJECT
private slots:
    void aBurstOfChangesIsOneReaction() {
        World w;
        ChangeTracker t(hooksFor(w));
        t.changed();
        t.changed();
        t.changed();
        QCOMPARE(t.reactions(), 0);  // never inside the change itself
        test::drainEvents();
        QCOMPARE(t.reactions(), 1);
        // An idle World gets the menu refresh and nothing else: without work before or after, the
        // island is not even told to hide.
        QCOMPARE(w.calls, QStringList{"menu"});
    }

    void islandFollowsWork() {
        World w;
        ChangeTracker t(hooksFor(w));
        // Clears the record first, so each check sees only the calls of the latest reaction.
        auto react = [&] { w.calls.clear(); t.changed(); test::drainEvents(); };
        w.work = true;
        react();
        QVERIFY(w.calls.contains("show"));
        react();
        QVERIFY(!w.calls.contains("show"));  // only on the change to having work
        w.work = false;
        react();
        QVERIFY(w.calls.contains("hide"));
        w.islandAlways = true;
        w.work = true;
        react();
        w.work = false;
        react();
        QVERIFY(!w.calls.contains("hide"));  // "islandAlways" keeps it up
    }

    void meetingEndStartsTheHeldBackCheck() {
        World w;
        ChangeTracker t(hooksFor(w));
        // The tracker has to see the meeting running in one reaction before its end can count as a
        // change in the next.
        w.running = true;
        t.changed();
        test::drainEvents();
        QVERIFY(!w.calls.contains("check"));
        w.running = false;
        t.changed();
        test::drainEvents();
        QCOMPARE(w.calls.count("check"), 1);
    }

    void newBuildSearchesKeptQuestionsOnce() {
        World w;
        ChangeTracker t(hooksFor(w));
        const QDateTime first(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
        w.builtAt = first;
        t.changed();
        test::drainEvents();
        // A second reaction with the same builtAt must not search again; going from no build to
        // the first one already counts as new.
        t.changed();
        test::drainEvents();
        QCOMPARE(w.calls.count("kept"), 1);
    }

    void buildSeenDuringAStepIsSearchedAfterTheStep() {
        World w;
        ChangeTracker t(hooksFor(w));
        // A build seen during a step must not be ticked off as handled. builtAt stays the same
        // below, and only the end of the step lets the search happen.
        w.step = true;
        w.builtAt = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
        t.changed();
        test::drainEvents();
        QCOMPARE(w.calls.count("kept"), 0);
        w.step = false;
        t.changed();
        test::drainEvents();
        QCOMPARE(w.calls.count("kept"), 1);
    }

    void downloadWithoutMeetingRestartsAtOnce() {
        World w;
        VirtualClock clock;
        ChangeTracker t(hooksFor(w), &clock);
        t.modelReady();
        // Checked before any drain: with no meeting running, modelReady() restarts within the call
        // itself, and no menu refresh appears because changed() was not involved.
        QCOMPARE(w.calls, QStringList{"restart"});
        // The wait after the restart must have set its timer before the clock moves, or the 999 ms
        // would not count towards it.
        test::drainEvents();
        clock.advance(999);
        QCOMPARE(w.resumed, 0);
        clock.advance(1);  // ready at once, then one more second
        QVERIFY(test::waitUntil([&] { return w.resumed == 1; }));
    }

    void owedRestartWaitsForTheMeetingAndItsNotes() {
        World w;
        VirtualClock clock;
        ChangeTracker t(hooksFor(w), &clock);
        QStringList log;
        int id = Log::addObserver([&](const QString& l) { log << l; });
        w.running = true;
        t.changed();
        test::drainEvents();
        // During a meeting this only notes that a restart is owed; a later reaction carries it
        // out.
        t.modelReady();
        QVERIFY(t.restartOwed());
        QVERIFY(!w.calls.contains("restart"));
        // The meeting ends but its notes are still being written.
        w.running = false;
        // The end of the meeting and the block on restarting are separate conditions: the sync
        // check starts now, while the restart stays owed until the block is lifted.
        w.blocked = true;
        t.changed();
        test::drainEvents();
        QVERIFY(!w.calls.contains("restart"));
        QVERIFY(w.calls.contains("check"));
        // The notes are done.
        w.blocked = false;
        t.changed();
        test::drainEvents();
        QCOMPARE(w.calls.count("restart"), 1);
        QVERIFY(!t.restartOwed());
        QVERIFY(log.contains("engine restarts with the search model"));
        // The observer writes to the local log, so it has to be removed before that list goes
        // away.
        Log::removeObserver(id);
    }

    void engineThatNeverGetsReadyIsWaitedForThirtySeconds() {
        World w;
        w.engineReady = false;
        VirtualClock clock;
        ChangeTracker t(hooksFor(w), &clock);
        t.restartWithModel();
        test::drainEvents();
        clock.advance(30'000);  // 60 checks of 0.5 s
        QCOMPARE(w.resumed, 0);
        // The engine is given up on after 60 × 500 = 30,000 ms, then comes the same 1,000 ms pause
        // as for a ready one. Nothing is resumed at 30,999 ms; at 31,000 ms it is, although the
        // engine never became ready.
        clock.advance(999);
        QCOMPARE(w.resumed, 0);
        clock.advance(1);
        QVERIFY(test::waitUntil([&] { return w.resumed == 1; }));
    }
};

VELMO_TEST_CLASS(ChangeTrackerTest)
#include "ChangeTrackerTest.moc"
