/*
 * Checks the choices AppDelegate makes at launch and the work it keeps doing afterwards. The
 * window choice is a static function of a LaunchFacts value, so a table covers it without building
 * a delegate; the switches and the login item are read by static functions from UserDefaults and
 * the environment, which outlive a single test. The later tests build a delegate on a VirtualClock
 * and call drainEvents() before advancing it, so that queued tasks have begun their waits by the
 * time the clock moves.
 */
#include <QSignalSpy>
#include <QTest>

#include "app/AppDelegate.h"
#include "connectors/views/AppActivation.h"
#include "support/KeyCheckStage.h"
#include "support/Patience.h"
#include "platform/UserDefaults.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

class AppDelegateTest : public QObject {
    Q_OBJECT
    using W = AppDelegate::FirstWindow;

private slots:
    void firstWindow_data() {
        QTest::addColumn<bool>("askMic");
        QTest::addColumn<bool>("loginItem");
        QTest::addColumn<int>("progress");  // -1 none, 0 unfinished, 1 finished
        QTest::addColumn<bool>("mainAllowed");
        QTest::addColumn<int>("window");
        // The microphone flag is decided first: here it beats a login start, finished onboarding
        // and a false mainAllowed together.
        QTest::newRow("mic reset wins over everything") << true << true << 1 << false << int(W::onboardingListen);
        QTest::newRow("mic reset on a first launch") << true << false << -1 << true << int(W::onboardingListen);
        // The three login item rows go through each progress value and expect no window each time,
        // so a login start also holds back onboarding.
        QTest::newRow("login item opens nothing") << false << true << 1 << false << int(W::none);
        QTest::newRow("login item during onboarding") << false << true << 0 << false << int(W::none);
        QTest::newRow("login item on a first launch") << false << true << -1 << false << int(W::none);
        QTest::newRow("finished onboarding") << false << false << 1 << true << int(W::main);
        // mainAllowed matters only once onboarding is finished. With it false, progress 1 opens
        // nothing, while progress 0 still resumes and -1 still gives the first launch window.
        QTest::newRow("finished, scripted flag") << false << false << 1 << false << int(W::none);
        QTest::newRow("unfinished onboarding resumes") << false << false << 0 << false << int(W::onboardingResume);
        QTest::newRow("first launch") << false << false << -1 << true << int(W::firstLaunch);
        QTest::newRow("first launch, scripted flag") << false << false << -1 << false << int(W::firstLaunch);
    }
    void firstWindow() {
        QFETCH(bool, askMic);
        QFETCH(bool, loginItem);
        QFETCH(int, progress);
        QFETCH(bool, mainAllowed);
        QFETCH(int, window);
        AppDelegate::LaunchFacts facts;
        facts.askMicOnLaunch = askMic;
        facts.loginItem = loginItem;
        // For -1 the field stays unset, which keeps "no progress stored" apart from "stored but
        // unfinished": 0 gives false and 1 gives true.
        if (progress >= 0)
            facts.progressFinished = progress == 1;
        facts.mainAllowed = mainAllowed;
        QCOMPARE(int(AppDelegate::chooseFirstWindow(facts)), window);
    }

    void storedSwitchesCountAsOnUnlessFalse_data() {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<bool>("on");
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << true;
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("false") << QJsonValue(false) << false;
        // Nothing is converted here: the text "false" and the number 0 are not the JSON boolean
        // false, so both leave the switch on.
        QTest::newRow("text false") << QJsonValue("false") << true;
        QTest::newRow("zero") << QJsonValue(0) << true;
    }
    void storedSwitchesCountAsOnUnlessFalse() {
        QFETCH(QJsonValue, stored);
        QFETCH(bool, on);
        // Both switches follow the same rule, so each row is written to both keys. The missing
        // case removes the key, which also clears a value left by an earlier row or test.
        for (const char* key : {"islandAlways", "openAfterMeeting"}) {
            if (stored.isUndefined())
                UserDefaults::standard().remove(key);
            else
                UserDefaults::standard().set(key, stored);
        }
        QCOMPARE(AppDelegate::islandAlways(), on);
        QCOMPARE(AppDelegate::openAfterMeeting(), on);
    }

    void loginItemComesFromTheAutostartEntry() {
        qputenv("VELMO_LOGIN_ITEM", "1");
        QVERIFY(AppDelegate::launchedAsLoginItem());
        // "0" has to read the same as an unset variable, so its mere presence is not enough. The
        // test ends with the variable unset, and later tests do not start as a login item.
        qputenv("VELMO_LOGIN_ITEM", "0");
        QVERIFY(!AppDelegate::launchedAsLoginItem());
        qunsetenv("VELMO_LOGIN_ITEM");
        QVERIFY(!AppDelegate::launchedAsLoginItem());
    }

    // A working key replaced in a terminal by a wrong one is looked at when the user comes
    // back to Velmo, not only when the settings open or a meeting starts; a look at an
    // unchanged key asks the service nothing.
    void aKeyChangedMeanwhileIsLookedAtOnActivation() {
        test::KeyCheckStage stage(200, QStringLiteral("sk-good"));
        // The reply depends on the key sent in the header, so a later verdict follows whichever
        // key is stored at that moment: 200 for sk-good, 401 for any other.
        stage.service.on("GET", "/api/v1/models", [](const test::FakeHttpServer::Request& r) {
            const bool good = r.header("Authorization") == "Bearer sk-good";
            return test::FakeHttpServer::Reply{good ? 200 : 401, good ? R"({"data":[]})" : R"({"error":{"code":401}})"};
        });
        QCOMPARE(stage.check->verdict(), AIKeyCheck::Verdict::works);
        AppDelegate::lookAtKeyOnActivation(stage.check.get());
        AppActivation::instance().fire();
        // A check started by the activation would begin from the event loop. Without this drain,
        // asking() could be false merely because nothing had started yet.
        test::drainEvents();
        QTRY_VERIFY(!stage.check->asking());
        // The single request is the one behind the verdict the stage already had; the activation
        // added none.
        QCOMPARE(stage.asked(), size_t(1));

        // Saving is followed by a second activation, with no new call to lookAtKeyOnActivation():
        // the one registration has to serve every later activation. One more request then brings
        // the count from 1 to 2.
        stage.store.save(QStringLiteral("sk-wrong"));
        AppActivation::instance().fire();
        QTRY_COMPARE_WITH_TIMEOUT(stage.check->verdict(), AIKeyCheck::Verdict::refused, test::kPatienceMs);
        QCOMPARE(stage.asked(), size_t(2));
    }

    void askMicOnLaunchIsUsedOnce() {
        UserDefaults::standard().set("onboarding.askMicOnLaunch", true);
        VirtualClock clock;
        AppDelegate delegate({"velmo"}, &clock);
        delegate.applicationDidFinishLaunching();
        // The flag must be gone as soon as the launch call returns, before any events run. The
        // test asks for absence, so a stored false would fail it.
        QVERIFY(!UserDefaults::standard().contains("onboarding.askMicOnLaunch"));
    }

    void launchRunsOnceAndPrunesEveryDay() {
        VirtualClock clock;
        // Held by pointer so the test can destroy the delegate midway while the clock it uses
        // lives on and can still be asked for its timers.
        auto delegate = std::make_unique<AppDelegate>(QStringList{"velmo"}, &clock);
        QSignalSpy finished(delegate.get(), &AppDelegate::launchFinished);
        QSignalSpy pruned(delegate.get(), &AppDelegate::pruned);
        delegate->applicationDidFinishLaunching();
        // The second call must do nothing. A repeated launch would show as a second
        // launchFinished, and a second pruning loop would make the counts below 2 and 4.
        delegate->applicationDidFinishLaunching();
        QCOMPARE(finished.count(), 1);
        QVERIFY(delegate->statusItem() != nullptr);
        test::drainEvents();  // the launch's tasks begin after it has returned
        // Pins the exact boundary: launching does not prune by itself, one millisecond short of
        // the interval gives nothing, and the full interval gives one. A further interval gives
        // the second, so the loop waits anew after each round.
        clock.advance(AppDelegate::pruneIntervalMs - 1);
        QCOMPARE(pruned.count(), 0);
        clock.advance(1);
        QCOMPARE(pruned.count(), 1);
        clock.advance(AppDelegate::pruneIntervalMs);
        QCOMPARE(pruned.count(), 2);

        // The loop holds the delegate weakly and ends with it.
        delegate.reset();
        test::drainEvents();
        QCOMPARE(clock.pendingTimers(), 0);
    }

    void quitStopsThePruning() {
        VirtualClock clock;
        AppDelegate delegate({"velmo"}, &clock);
        QSignalSpy pruned(&delegate, &AppDelegate::pruned);
        delegate.applicationDidFinishLaunching();
        // Lets the pruning loop reach its wait first, so that termination has to end a loop that
        // is already sleeping.
        test::drainEvents();
        delegate.applicationWillTerminate();
        test::drainEvents();
        // Two whole intervals would bring two prunings if the loop were still alive. The timer
        // count also has to be zero: the wait itself is gone, not just its effect.
        clock.advance(2 * AppDelegate::pruneIntervalMs);
        QCOMPARE(pruned.count(), 0);
        QCOMPARE(clock.pendingTimers(), 0);
    }
};

VELMO_TEST_CLASS(AppDelegateTest)
#include "AppDelegateTest.moc"
