// The shell operations the views call, their pure rules, and what the launch decides
// before anything starts.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "analytics/Analytics.h"
#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "app/LaunchProgress.h"
#include "app/ShellRules.h"
#include "archive/records/SavedMeeting.h"
#include "engine/link/EngineProcess.h"
#include "meeting/MeetingModel.h"
#include "platform/Clipboard.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

// Writes down what the shell asked of the windows.
class RecordedWindows final : public ShellWindows {
public:
    // The list is borrowed, not owned: it has to outlive this object. makeDelegate passes the
    // fixture's own `calls`, which outlives each delegate built inside a test.
    explicit RecordedWindows(QStringList* calls) : calls_(calls) {}
    // An absent meeting or question is written as "-", so each line keeps four words: meeting m7
    // with no question and focus false reads "main m7 - front".
    void showMain(const std::optional<QString>& meeting, const std::optional<QString>& question, bool focus) override {
        *calls_ << QStringLiteral("main %1 %2 %3")
                       .arg(meeting.value_or("-"), question.value_or("-"), focus ? "focus" : "front");
    }
    // The ask is written as its enum number, so the expected strings depend on the order of
    // SignInAsk: meeting reads "sign-in 1", ask reads "sign-in 2".
    void askSignIn(SignInAsk ask) override { *calls_ << QStringLiteral("sign-in %1").arg(int(ask)); }
    void showOnboarding(bool restart, const QString& step) override {
        *calls_ << QStringLiteral("onboarding %1 %2").arg(restart ? "restart" : "resume", step);
    }
    void turnOnMic() override { *calls_ << QStringLiteral("mic"); }
    void showSettings(const QString& pane) override { *calls_ << QStringLiteral("settings %1").arg(pane); }
    void closeSettings() override { *calls_ << QStringLiteral("settings closed"); }

private:
    QStringList* calls_;
};

// Builds a stored onboarding progress with nothing skipped and nothing to notify. The
// launchProgress rows start from it and spoil one key at a time, so it has to stay acceptable as a
// whole.
QJsonObject progress(int step, bool finished) {
    return QJsonObject{{"step", step},
                       {"finished", finished},
                       {"skipped", QJsonArray{}},
                       {"notify", QJsonArray{}},
                       {"callAudioLater", false}};
}

// Works on its own copy, so the caller's object stays as it was and calls can be nested to change
// two keys. An Undefined value takes the key out, which is how the "missing" rows are made.
QJsonObject with(QJsonObject o, const QString& key, const QJsonValue& value) {
    if (value.isUndefined())
        o.remove(key);
    else
        o.insert(key, value);
    return o;
}

}  // namespace

// Each delegate runs on a VirtualClock with RecordedWindows in place of real windows. A test calls
// one shell operation and then compares `calls` with the exact lines expected, so an extra window
// call fails as surely as an absent one. Most rules are tables: a _data function lists the rows
// and the function of the same name runs once for each.
class ShellOperationsTest : public QObject {
    Q_OBJECT
    QStringList calls;

    // The delegate takes ownership of the recorder but only gets a pointer to the clock. Tests
    // therefore declare the clock before the delegate: locals are destroyed in reverse order, so
    // the clock is still there while the delegate goes.
    std::unique_ptr<AppDelegate> makeDelegate(VirtualClock* clock) {
        auto delegate = std::make_unique<AppDelegate>(QStringList{"velmo"}, clock);
        delegate->setWindows(std::make_unique<RecordedWindows>(&calls));
        return delegate;
    }

private slots:
    // Qt Test runs this before each test function and each data row, all on the same object, so
    // `calls` must be emptied or one row would see the calls of the row before.
    void init() {
        calls.clear();
        // The path names no file, so an engine start ends in the failed state instead of launching
        // a process. Two tests below wait for that failure, and one compares the message that
        // quotes this path.
        qputenv("VELMO_ENGINE_BIN", "/nonexistent/velmo-engine");
    }
    // The sinks set by tests capture a local list by reference. Clearing the sink here, and not at
    // the end of the test, also covers a test that returned early from a failed comparison.
    void cleanup() { Analytics::sink = nullptr; }

    // The rows fix the order of precedence: meeting, sync, notes, starting. Each blocked row
    // leaves everything of lower rank true, so it passes only if the first true condition gives
    // the reason; the sync row, for example, has notes and starting on as well.
    void restartBlocker_data() {
        QTest::addColumn<bool>("meeting");
        QTest::addColumn<bool>("sync");
        QTest::addColumn<bool>("notes");
        QTest::addColumn<bool>("starting");
        QTest::addColumn<QString>("reason");  // empty: none
        QTest::newRow("nothing going on") << false << false << false << false << "";
        QTest::newRow("meeting wins over a sync") << true << true << true << true << "회의가 끝난 뒤에 다시 띄울 수 있어요.";
        QTest::newRow("sync") << false << true << true << true << "동기화가 끝난 뒤에 다시 띄울 수 있어요.";
        QTest::newRow("notes being written") << false << false << true << true << "요약을 다 쓴 뒤에 다시 띄울 수 있어요.";
        QTest::newRow("engine starting") << false << false << false << true << "검색 엔진이 뜨는 중이에요.";
    }
    void restartBlocker() {
        QFETCH(bool, meeting);
        QFETCH(bool, sync);
        QFETCH(bool, notes);
        QFETCH(bool, starting);
        QFETCH(QString, reason);
        // The four flags are filled by position and are all bool, so a changed field order would
        // still compile and only the rows would show it.
        const auto got = ShellRules::restartBlocker({meeting, sync, notes, starting});
        // No blocker becomes an empty string, which is what the first row expects.
        QCOMPARE(got.value_or(QString()), reason);
    }

    void openMainTarget_data() {
        QTest::addColumn<QString>("question");  // empty: none
        QTest::addColumn<QString>("live");      // empty: no running meeting
        QTest::addColumn<QString>("meeting");
        // The question's own meeting wins although another one is running: q1 maps to m1, so
        // "live" is passed over.
        QTest::newRow("known question opens its own meeting") << "q1" << "live" << "m1";
        QTest::newRow("unknown question opens the live meeting") << "q9" << "live" << "live";
        QTest::newRow("no question, live meeting") << "" << "live" << "live";
        QTest::newRow("nothing to open") << "" << "" << "";
        QTest::newRow("unknown question, no meeting") << "q9" << "" << "";
    }
    void openMainTarget() {
        QFETCH(QString, question);
        QFETCH(QString, live);
        QFETCH(QString, meeting);
        // q9 is left out on purpose: it is the unknown question of the rows above.
        const QHash<QString, QString> meetingOf{{"q1", "m1"}, {"q2", "m2"}};
        // Table cells cannot say "none" directly, so an empty cell is turned into nullopt, both
        // for the input and for the expected target.
        auto opt = [](const QString& s) { return s.isEmpty() ? std::nullopt : std::optional<QString>(s); };
        const ShellRules::MainTarget target = ShellRules::openMainTarget(opt(question), meetingOf, opt(live));
        QCOMPARE(target.meeting, opt(meeting));
        // The question is handed on even when no meeting is known for it: q9 with no live meeting
        // gives no meeting but still q9.
        QCOMPARE(target.question, opt(question));
    }

    // The kind travels through the table as an int and is cast back in the test. Several kinds
    // share one onboarding step: the four connections all resume at "sources", and signing in and
    // the AI key both at "account".
    void fixLeftover_data() {
        QTest::addColumn<int>("leftover");
        QTest::addColumn<QString>("call");  // empty: nothing happens
        using L = OnboardingLeftover::Kind;
        QTest::newRow("mic") << int(L::mic) << "mic";
        QTest::newRow("source") << int(L::connectSource) << "onboarding resume sources";
        QTest::newRow("notion") << int(L::connectNotion) << "onboarding resume sources";
        QTest::newRow("linear") << int(L::connectLinear) << "onboarding resume sources";
        QTest::newRow("drive") << int(L::connectDrive) << "onboarding resume sources";
        QTest::newRow("sign in") << int(L::signIn) << "onboarding resume account";
        // The user's own key: the account step shows how to store it.
        QTest::newRow("ai key") << int(L::aiKey) << "onboarding resume account";
        QTest::newRow("call audio") << int(L::callAudio) << "onboarding resume listen";
        // For this kind and the next the shell asks nothing of the windows, so the list of calls
        // must stay empty.
        QTest::newRow("connect a microphone") << int(L::connectMic) << "";
        QTest::newRow("notify") << int(L::notify) << "";
    }
    void fixLeftover() {
        QFETCH(int, leftover);
        QFETCH(QString, call);
        VirtualClock clock;
        auto delegate = makeDelegate(&clock);
        delegate->fixLeftover(OnboardingLeftover::of(OnboardingLeftover::Kind(leftover)));
        QCOMPARE(calls, call.isEmpty() ? QStringList() : QStringList{call});
    }

    // The gate holds one action; a second replaces the first; the prompt's end runs it
    // only after a successful sign-in.
    void signInGate_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<QStringList>("ran");
        // Even a successful sign-in runs nothing here, because needsSignIn answered false and kept
        // no action. It also shows that needsSignIn does not run the action itself: that is left
        // to the caller.
        QTest::newRow("signed in: runs nothing held") << true << true << QStringList{};
        QTest::newRow("sign-in succeeded: the latest action runs") << false << true << QStringList{"second"};
        QTest::newRow("sign-in declined: dropped") << false << false << QStringList{};
    }
    void signInGate() {
        QFETCH(bool, signedIn);
        QFETCH(bool, succeeded);
        QFETCH(QStringList, ran);
        VirtualClock clock;
        auto delegate = makeDelegate(&clock);
        // Replaces the session check, so the row alone decides whether the user counts as signed
        // in.
        delegate->hasSessionToken = [signedIn] { return signedIn; };
        QStringList done;
        // The answer is true when the action was held back. Both asks come before any sign-in
        // ends, so the second has to push out the first: after success `done` holds only "second".
        QCOMPARE(delegate->needsSignIn(SignInAsk::meeting, [&] { done << "first"; }), !signedIn);
        QCOMPARE(delegate->needsSignIn(SignInAsk::ask, [&] { done << "second"; }), !signedIn);
        // Each gated ask makes two calls in this order, the sign-in prompt and then the main
        // window with focus, so two asks leave four lines. The second ask prompts again although
        // one is already pending.
        if (!signedIn)
            QCOMPARE(calls, (QStringList{"sign-in 1", "main - - focus", "sign-in 2", "main - - focus"}));
        else
            QVERIFY(calls.isEmpty());
        delegate->afterSignIn(succeeded);
        QCOMPARE(done, ran);
        // Nothing may stay held after either outcome, or a later sign-in would run an action the
        // user had given up.
        QVERIFY(!delegate->holdsSignInAction());
        // In the declined row this also shows that a later success does not bring the dropped
        // action back.
        delegate->afterSignIn(true);  // consumed: nothing runs twice
        QCOMPARE(done, ran);
    }

    // Asking directly while signed out opens the prompt; the held action asks once signed in.
    void askDirectlyIsGatedButClosingIsNot() {
        VirtualClock clock;
        auto delegate = makeDelegate(&clock);
        bool signedIn = false;
        // Captured by reference, so the test can sign the user in and out under the same delegate
        // by changing the local variable.
        delegate->hasSessionToken = [&] { return signedIn; };
        delegate->askDirectly();
        QVERIFY(!delegate->meeting()->asking());
        // value(0) gives an empty string for an empty list, so an absent prompt fails the
        // comparison instead of reading past the end.
        QCOMPARE(calls.value(0), QStringLiteral("sign-in 2"));
        signedIn = true;
        delegate->afterSignIn(true);
        // askDirectly is not called again: the field is open because afterSignIn ran the held
        // action.
        QVERIFY(delegate->meeting()->asking());
        // Signed out again with the field open: the next askDirectly acts as a toggle and must
        // close it without going through the gate.
        signedIn = false;
        delegate->askDirectly();  // closing the field needs no account
        QVERIFY(!delegate->meeting()->asking());
    }

    // Only a stored Boolean false keeps the notes closed. An absent key and a value of another
    // type, such as the text "no", both count as on.
    void meetingEndHonoursOpenAfterMeeting_data() {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<bool>("ledger");
        QTest::addColumn<bool>("opens");
        QTest::newRow("missing counts as on") << QJsonValue(QJsonValue::Undefined) << true << true;
        QTest::newRow("on, no ledger") << QJsonValue(true) << false << true;
        QTest::newRow("off") << QJsonValue(false) << true << false;
        QTest::newRow("not a Boolean counts as on") << QJsonValue("no") << false << true;
    }
    void meetingEndHonoursOpenAfterMeeting() {
        QFETCH(QJsonValue, stored);
        QFETCH(bool, ledger);
        QFETCH(bool, opens);
        // An Undefined row means the key is absent, so it is removed rather than stored, which
        // also clears what the row before left behind.
        if (stored.isUndefined())
            UserDefaults::standard().remove("openAfterMeeting");
        else
            UserDefaults::standard().set("openAfterMeeting", stored);
        QList<AnalyticsEvent> sent;
        Analytics::sink = [&](const AnalyticsEvent& e) { sent << e; };
        VirtualClock clock;
        auto delegate = makeDelegate(&clock);
        SavedMeeting saved;
        saved.id = "m7";
        // One entry is enough to make the ledger non-empty; the analytics event is expected to
        // carry exactly that yes or no.
        if (ledger)
            saved.ledger << LedgerEntry{"todo", "배포 확인", std::nullopt, std::nullopt, false};
        delegate->meetingEnded(saved);
        if (opens) {
            // "front" stands for focus false: the window is shown for m7 without asking for the
            // focus.
            QCOMPARE(calls, QStringList{"main m7 - front"});
            QCOMPARE(sent, QList<AnalyticsEvent>{AnalyticsEvent::meetingNotesOpened(ANotesFrom::afterMeeting, ledger)});
        } else {
            // With the setting off, neither a window nor an event may appear, so notes that were
            // not opened are not counted as opened.
            QVERIFY(calls.isEmpty());
            QVERIFY(sent.isEmpty());
        }
        UserDefaults::standard().remove("openAfterMeeting");
    }

    void copyNoticeReplacesTheClipboard() {
        // Stands in front of the clipboard before copyNotice is called and keeps each text it
        // gets. Comparing the whole list also proves that the notice was copied once.
        ScopedRecordingClipboard clipboard;
        VirtualClock clock;
        auto delegate = makeDelegate(&clock);
        delegate->copyNotice();
        QCOMPARE(clipboard->texts,
                 QStringList{"Velmo가 이 회의를 듣고 있어요. 말소리를 받아써서, 질문이 나오면 사내 코드·문서에서 답이 적힌 곳을 "
                             "찾아 제 화면에 띄워요."});
    }

    // With an idle meeting there is no failure to dismiss, so the state must be idle both before
    // and after the call.
    void dismissFailureLeavesOtherStatesAlone() {
        VirtualClock clock;
        auto delegate = makeDelegate(&clock);
        QVERIFY(delegate->meeting()->state().isIdle());
        delegate->dismissFailure();
        QVERIFY(delegate->meeting()->state().isIdle());
    }

    // The engine is still starting (it never launched): a restart is held back and logged.
    void restartEngineRespectsTheBlocker() {
        VirtualClock clock;
        auto delegate = makeDelegate(&clock);
        // Shared with the observer, which holds its own reference, so the list lives as long as
        // the observer can still write to it.
        auto log = std::make_shared<QStringList>();
        const int observer = Log::addObserver([log](const QString& m) { *log << m; });
        // Takes the observer out however the test ends, including an early return from a failed
        // check. Declared after the delegate, it runs before the delegate is destroyed.
        const auto removeObserver = qScopeGuard([observer] { Log::removeObserver(observer); });
        // A new engine reports "starting" before anyone has called start(), and that alone is
        // enough to block a restart.
        QVERIFY(delegate->engine()->state().isStarting());
        QCOMPARE(delegate->restartBlocker(), std::optional<QString>("검색 엔진이 뜨는 중이에요."));
        delegate->restartEngine();
        // The state is "starting" before and after, so it cannot prove that the restart was held
        // back; the log line checked next does.
        QVERIFY(delegate->engine()->state().isStarting());
        QVERIFY(log->contains("engine restart held back: 검색 엔진이 뜨는 중이에요."));

        // A failed engine never blocks: restarting is the way out of it.
        delegate->engine()->start();
        // The launch's disk work answers off the main thread: the failure comes after it.
        QVERIFY(test::waitUntil([&] { return delegate->engine()->state().isFailed(); }));
        QCOMPARE(delegate->restartBlocker(), std::nullopt);
    }

    // An account change with no engine ever launched starts one; the keys go to a running one.
    void accountChangeStartsAnEngineThatNeverLaunched() {
        VirtualClock clock;
        auto delegate = makeDelegate(&clock);
        // Confirms the starting point: no engine was launched, so there is no running one to hand
        // keys to.
        QVERIFY(!delegate->engine()->launchedWithRelay());
        test::runTask(delegate->accountChanged());
        // The engine begins as "starting" and can only fail once something starts it. Reaching the
        // failed state is therefore the evidence that the account change did so.
        QVERIFY(test::waitUntil([&] { return delegate->engine()->state().isFailed(); }));
        QCOMPARE(delegate->engine()->state(),
                 EngineState::failed("VELMO_ENGINE_BIN이 가리키는 파일을 실행할 수 없어요: /nonexistent/velmo-engine"));
        // The start has already been made, so no restart may be left waiting for later.
        QVERIFY(!delegate->restartOwed());
    }

    // Three outcomes are told apart: no usable progress, unfinished and finished. Anything
    // malformed counts as no progress at all, not as unfinished.
    void launchProgress_data() {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<int>("expected");  // -1 none, 0 unfinished, 1 finished
        const QJsonObject done = progress(6, true);
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << -1;
        QTest::newRow("finished") << QJsonValue(done) << 1;
        QTest::newRow("unfinished") << QJsonValue(progress(2, false)) << 0;
        // The same object is also accepted as JSON text, so both stored forms must give the same
        // answer.
        QTest::newRow("as JSON text") << QJsonValue(QString::fromUtf8(QJsonDocument(done).toJson())) << 1;
        QTest::newRow("optional keys") << QJsonValue(with(with(done, "dismissed", QJsonArray{"mic"}), "counted", true)) << 1;
        QTest::newRow("extra keys ignored") << QJsonValue(with(done, "later", 3)) << 1;
        // Step 6 is accepted in the rows above and 7 is not, even with finished set to true.
        QTest::newRow("step out of range") << QJsonValue(progress(7, true)) << -1;
        QTest::newRow("fractional step") << QJsonValue(with(done, "step", 2.5)) << -1;
        QTest::newRow("finished missing") << QJsonValue(with(done, "finished", QJsonValue::Undefined)) << -1;
        QTest::newRow("finished as text") << QJsonValue(with(done, "finished", "true")) << -1;
        // One bad entry, the 9, is enough to reject the whole progress.
        QTest::newRow("skipped holds a bad step") << QJsonValue(with(done, "skipped", QJsonArray{1, 9})) << -1;
        QTest::newRow("notify missing") << QJsonValue(with(done, "notify", QJsonValue::Undefined)) << -1;
        QTest::newRow("callAudioLater missing") << QJsonValue(with(done, "callAudioLater", QJsonValue::Undefined)) << -1;
        QTest::newRow("dismissed not strings") << QJsonValue(with(done, "dismissed", QJsonArray{1})) << -1;
        QTest::newRow("counted not a Boolean") << QJsonValue(with(done, "counted", "yes")) << -1;
        QTest::newRow("not JSON") << QJsonValue("{oops") << -1;
        QTest::newRow("a number") << QJsonValue(3) << -1;
    }
    void launchProgress() {
        QFETCH(QJsonValue, stored);
        QFETCH(int, expected);
        const std::optional<bool> got = LaunchProgress::finished(stored);
        // Folds the optional Boolean into one number: none is -1, false is 0, true is 1.
        QCOMPARE(got.has_value() ? int(*got) : -1, expected);
    }

    // A stored, finished progress makes the launch a later one: the launch event says so.
    void storedProgressIsNotAFirstLaunch() {
        // Must be stored before the launch below, which reads it to decide what kind of launch
        // this is.
        UserDefaults::standard().set("onboarding.progress", progress(6, true));
        QList<AnalyticsEvent> sent;
        Analytics::sink = [&](const AnalyticsEvent& e) { sent << e; };
        VirtualClock clock;
        auto delegate = makeDelegate(&clock);
        delegate->applicationDidFinishLaunching();
        QVERIFY(!sent.isEmpty());
        // The launch event has to be the first one sent; later events are left unchecked.
        QCOMPARE(sent.first(), AnalyticsEvent::appOpened(false, false));
        // contains() rather than a full comparison: the launch may make other window calls around
        // this one.
        QVERIFY(calls.contains("main - - focus"));
        delegate->applicationWillTerminate();
        UserDefaults::standard().remove("onboarding.progress");
    }

    // A status of 0 is an answer on standard output, 2 a mistake in the arguments, 1 a file or
    // display that cannot be used, and -1 means the launch goes on. The @WAV@, @TEXT@ and @DIR@
    // marks are filled in by the test, because its temporary folder does not exist yet while the
    // rows are built.
    void earlyAnswers_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("display");
        QTest::addColumn<int>("status");  // -1: runs
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        const QString help = QString::fromStdString(CommandLine::helpText());
        const QString noDisplay = "Velmo needs an X11 or Wayland desktop session (DISPLAY is not set)\n";
        const QString tryHelp = "Try 'velmo --help' for more information.\n";
        // Platform and display are both empty, so help must be answered before the display is
        // checked; otherwise this row would end in the no-display error.
        QTest::newRow("help") << QStringList{"--help"} << "" << "" << 0 << help << "";
        QTest::newRow("-h") << QStringList{"-h"} << "" << "" << 0 << help << "";
        QTest::newRow("help after other flags") << QStringList{"--listen", "--help"} << "xcb" << ":0" << 0 << help << "";
        QTest::newRow("version") << QStringList{"--version"} << "" << "" << 0 << "Velmo 9.9\n" << "";
        // --ask takes the next argument as its value, whatever it looks like, so "--help" is the
        // question here and the launch goes on.
        QTest::newRow("help as a question is no flag") << QStringList{"--ask", "--help"} << "offscreen" << "" << -1 << "" << "";
        QTest::newRow("unknown option") << QStringList{"--bogus"} << "xcb" << ":0" << 2 << ""
                                        << "velmo: unrecognized option '--bogus'\n" + tryHelp;
        // Arguments are judged from left to right: the unknown option comes first and wins, while
        // in the row "help after other flags" the valid --listen lets --help be reached.
        QTest::newRow("unknown option before help") << QStringList{"--bogus", "--help"} << "xcb" << ":0" << 2 << ""
                                                    << "velmo: unrecognized option '--bogus'\n" + tryHelp;
        QTest::newRow("equals form") << QStringList{"--mode=remote"} << "xcb" << ":0" << 2 << ""
                                     << "velmo: unrecognized option '--mode=remote'\n" + tryHelp;
        QTest::newRow("unknown short option") << QStringList{"-x"} << "xcb" << ":0" << 2 << ""
                                              << "velmo: invalid option -- 'x'\n" + tryHelp;
        QTest::newRow("bad mode") << QStringList{"--mode", "foo"} << "xcb" << ":0" << 2 << ""
                                  << "velmo: invalid argument 'foo' for '--mode' (valid arguments: 'inperson', 'remote')\n" +
                                         tryHelp;
        QTest::newRow("value missing") << QStringList{"--listen", "--replay"} << "xcb" << ":0" << 2 << ""
                                       << "velmo: option '--replay' requires an argument\n" + tryHelp;
        QTest::newRow("a plain address") << QStringList{"https://example.com/x"} << "xcb" << ":0" << 2 << ""
                                         << "velmo: extra operand 'https://example.com/x'\n" + tryHelp;
        // --listen takes no value, so the word after it is an operand of its own and is refused.
        QTest::newRow("a value after a presence flag") << QStringList{"--listen", "extra"} << "xcb" << ":0" << 2 << ""
                                                       << "velmo: extra operand 'extra'\n" + tryHelp;
        // An address with the velmo: scheme is let through as an operand, unlike the plain https
        // address above.
        QTest::newRow("sign-in callback") << QStringList{"velmo://auth?code=1"} << "xcb" << ":0" << -1 << "" << "";
        QTest::newRow("flags and values") << QStringList{"--mode", "remote", "--ask", "https://x", "--listen"} << "xcb"
                                          << ":0" << -1 << "" << "";
        QTest::newRow("replay of a WAV file") << QStringList{"--replay", "@WAV@"} << "xcb" << ":0" << -1 << "" << "";
        QTest::newRow("replay of a missing file") << QStringList{"--replay", "@DIR@/gone.wav"} << "xcb" << ":0" << 1 << ""
                                                  << "velmo: cannot read '@DIR@/gone.wav': No such file or directory\n";
        QTest::newRow("replay of a folder") << QStringList{"--replay", "@DIR@"} << "xcb" << ":0" << 1 << ""
                                            << "velmo: cannot read '@DIR@': Is a directory\n";
        QTest::newRow("replay of another file") << QStringList{"--replay", "@TEXT@"} << "offscreen" << "" << 1 << ""
                                                << "velmo: cannot read '@TEXT@': not a WAV file\n";
        QTest::newRow("no display") << QStringList{} << "" << "" << 1 << "" << noDisplay;
        // Naming xcb does not replace DISPLAY: that platform still needs it, while offscreen in
        // the last row runs without one.
        QTest::newRow("xcb without display") << QStringList{"--listen"} << "xcb" << "" << 1 << "" << noDisplay;
        QTest::newRow("display") << QStringList{} << "" << ":0" << -1 << "" << "";
        QTest::newRow("offscreen needs none") << QStringList{} << "offscreen" << "" << -1 << "" << "";
    }
    void earlyAnswers() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, platform);
        QFETCH(QString, display);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QTemporaryDir dir;
        const QString wav = dir.filePath("speech.wav"), text = dir.filePath("notes.txt");
        // The length 16 is given because the header holds NUL bytes: without it the array would
        // end at the first one, after 5 bytes, and WAVE would never reach the file.
        for (const auto& [path, data] : {std::pair{wav, QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16)},
                                         std::pair{text, QByteArray("not a recording\n")}}) {
            // The file is closed when it goes out of scope at the end of each pass, which flushes
            // the data before CommandLine::early reads it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(data);
        }
        // Takes a copy, so the fetched row is untouched. It is applied to the arguments and to the
        // expected error alike, so both name the same temporary path.
        auto fill = [&](QString s) { return s.replace("@WAV@", wav).replace("@TEXT@", text).replace("@DIR@", dir.path()); };
        std::vector<std::string> args;
        for (const QString& a : arguments)
            args.push_back(fill(a).toStdString());
        // Answers from the row only, so the desktop the tests run on has no influence. An empty
        // cell means the variable is not set, not that it is set to nothing.
        const auto env = [&](const std::string& name) -> std::optional<std::string> {
            if (name == "QT_QPA_PLATFORM" && !platform.isEmpty())
                return platform.toStdString();
            if (name == "DISPLAY" && !display.isEmpty())
                return display.toStdString();
            return std::nullopt;
        };
        const auto answer = CommandLine::early(args, env, "9.9");
        if (status < 0) {
            // On failure the message shows the unexpected error text; without an answer there is
            // nothing to print.
            QVERIFY2(!answer, answer ? answer->err.c_str() : "");
            return;
        }
        QVERIFY(answer);
        QCOMPARE(answer->status, status);
        QCOMPARE(QString::fromStdString(answer->out), out);
        QCOMPARE(QString::fromStdString(answer->err), fill(err));
    }

    void helpListsEveryFlagOnItsOwnLine() {
        const QStringList lines = QString::fromStdString(CommandLine::helpText()).split('\n', Qt::SkipEmptyParts);
        QVERIFY(lines.first().startsWith("Velmo "));
        for (const char* flag : {"--mode", "--replay", "--listen", "--ask", "--debug-control", "--export-eyes",
                                 "--export-brand", "--meetings-dir", "--people-dir", "--no-source", "--debug-channel",
                                 "--hold-ms", "--ostrel-fail", "--dump-audio", "--allow-capture", "--reduce-motion",
                                 "-h, --help", "--version"}) {
            // The flag must open the trimmed line and be followed by a space, so a mention inside
            // another flag's description does not count, nor does a longer flag with the same
            // beginning.
            const auto found = std::count_if(lines.begin(), lines.end(), [&](const QString& l) {
                return l.trimmed().startsWith(QLatin1String(flag) + ' ');
            });
            QVERIFY2(found == 1, flag);
        }
        // It ends with the hot keys, the environment and where the logs go.
        const QString text = QString::fromStdString(CommandLine::helpText());
        // The line break and indent before VELMO_ROOT, and the line break before Logs, tie the
        // match to the start of a line, so a mention within a sentence is not taken for the
        // section.
        const qsizetype keys = text.indexOf("Ctrl+Alt+Super+M"), env = text.indexOf("\n  VELMO_ROOT"),
                        logs = text.indexOf("\nLogs: ");
        // indexOf gives -1 for a text that is absent, so losing the hot keys, the environment or
        // the logs also breaks this chain of comparisons.
        QVERIFY(text.indexOf("--version") < keys && keys < env && env < logs);
        QVERIFY(text.mid(logs).contains("~/.local/state/velmo"));
    }

    // The user's flags come first; those for scripts, tests and screenshots follow under a
    // heading of their own.
    void helpListsDeveloperFlagsApart() {
        const QString text = QString::fromStdString(CommandLine::helpText());
        const qsizetype flags = text.indexOf("\nFlags:\n"), developer = text.indexOf("\nDeveloper flags");
        QVERIFY(flags > 0 && developer > flags);
        // The user's part runs from its heading up to the developer heading.
        const QString own = text.mid(flags, developer - flags);
        // The developer part ends at the first blank line after its heading, so the hot keys and
        // environment further down do not count as part of it. The search starts one character on,
        // past the line break that begins the match.
        const QString theirs = text.mid(developer, text.indexOf("\n\n", developer + 1) - developer);
        // Each flag is checked both ways: listed at the start of an indented line in its own part,
        // and not mentioned with a space after it in the other. A flag listed in both places
        // therefore fails.
        for (const char* flag : {"--mode", "--listen", "--ask", "--meetings-dir", "--people-dir", "--reduce-motion",
                                 "-h, --help", "--version"})
            QVERIFY2(own.contains(QStringLiteral("\n  ") + QString::fromLatin1(flag) + QLatin1Char(' ')) &&
                         !theirs.contains(QString::fromLatin1(flag) + QLatin1Char(' ')),
                     flag);
        for (const char* flag : {"--replay", "--no-source", "--debug-control", "--debug-channel", "--hold-ms",
                                 "--ostrel-fail", "--dump-audio", "--allow-capture", "--export-eyes", "--export-brand"})
            QVERIFY2(theirs.contains(QStringLiteral("\n  ") + QString::fromLatin1(flag) + QLatin1Char(' ')) &&
                         !own.contains(QString::fromLatin1(flag) + QLatin1Char(' ')),
                     flag);
    }
};

// The class is declared with Q_OBJECT in a .cpp file, so its generated moc code is included after
// it, where the full class is known.
VELMO_TEST_CLASS(ShellOperationsTest)
#include "ShellOperationsTest.moc"
