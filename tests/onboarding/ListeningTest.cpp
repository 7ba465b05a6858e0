// The listen step's model side without a sound server: the meter's numbers, the
// diagnostics, what a preview freezes, the microphone button, the call-audio probe's
// generation counter and the relaunch that asks for the microphone again.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotimer.h>

#include "audio/capture/CallAudio.h"
#include "onboarding/ListeningRules.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/OnboardingStore.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/UserDefaults.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::waitUntil;

namespace {

// A probe the test finishes by hand, recording like the real one only while wanted.
struct HeldProbe {
    // Borrowed, and used only when a wanted run records its answer; both must outlive the runs.
    UserDefaults* defaults = nullptr;
    Clock* clock = nullptr;
    // One call of the probe, shared by the suspended coroutine and the test, which ends it by
    // filling in the answer.
    struct Run {
        std::function<bool()> wanted;
        std::optional<CallAudioState> answer;
    };
    // In the order the probes started. Shared pointers keep a run in place for its coroutine when
    // the vector grows.
    std::vector<std::shared_ptr<Run>> runs;

    // The coroutine reads the captured this after it resumes, so both the returned function and
    // this HeldProbe must live until the last run has ended.
    std::function<QCoro::Task<CallAudioState>(std::function<bool()>)> service() {
        return [this](std::function<bool()> wanted) -> QCoro::Task<CallAudioState> {
            auto run = std::make_shared<Run>();
            run->wanted = std::move(wanted);
            runs.push_back(run);
            // Looks for the answer every 5 ms and lets the event loop run in between, so an answer
            // takes effect only after events have been processed.
            while (!run->answer)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            // Asked after the answer is in, not at the start: a run given up in the meantime
            // stores nothing.
            if (run->wanted())
                CallAudio::record(*run->answer, *defaults, *clock);
            // An unwanted run still returns its answer, so it is up to the model to drop it.
            co_return *run->answer;
        };
    }
};

}  // namespace

// Every test and data row starts with a new folder and empty defaults from init(), so nothing
// stored by one can be seen by the next. The clock is virtual and moves only when a test advances
// it, which lets stored times be compared exactly.
class ListeningTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<UserDefaults> defaults_;
    VirtualClock clock_{QDateTime(QDate(2026, 3, 5), QTime(9, 12, 33), Qt::UTC)};

    // Replaces the arguments and the clock in whatever services are passed in. A test that needs
    // its own arguments has to build the model itself, as askMicAgainRelaunchesThroughTheShell
    // does.
    std::unique_ptr<OnboardingModel> makeModel(OnboardingModel::Services services = {}) {
        services.arguments = {"velmo"};
        services.clock = &clock_;
        return std::make_unique<OnboardingModel>(nullptr, std::move(services), defaults_.get());
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        defaults_ = std::make_unique<UserDefaults>(dir_->filePath("defaults.json"));
    }

    // The expected level is twelve times the RMS, capped at 1: 0.02 gives 0.24, while 0.1 would
    // give 1.2 and is cut to 1. The limit for a voice lies above 0.01 and no higher than 0.02.
    void levelAndVoice_data() {
        QTest::addColumn<float>("rms");
        QTest::addColumn<float>("level");
        QTest::addColumn<bool>("voice");
        QTest::newRow("0.02: a voice") << 0.02f << 0.24f << true;
        QTest::newRow("0.01: too quiet") << 0.01f << 0.12f << false;
        QTest::newRow("0.1: capped") << 0.1f << 1.0f << true;
        QTest::newRow("silence") << 0.0f << 0.0f << false;
    }
    void levelAndVoice() {
        QFETCH(float, rms);
        QFETCH(float, level);
        QFETCH(bool, voice);
        // qFuzzyCompare is relative and useless against zero, so both sides are shifted by 1 for
        // the silence row.
        QVERIFY(qFuzzyCompare(1 + ListeningRules::level(rms), 1 + level));
        QCOMPARE(ListeningRules::heardVoice(rms), voice);

        // The model takes the meter's blocks the same way; heardVoice is never taken back.
        auto model = makeModel();
        model->meterMeasured(rms);
        QVERIFY(qFuzzyCompare(1 + model->level(), 1 + level));
        QCOMPARE(model->heardVoice(), voice);
        // A silent block after a loud one: the level may fall, but a voice once heard stays heard.
        model->meterMeasured(0);
        QCOMPARE(model->heardVoice(), voice);
        model->stopMeter();
        QCOMPARE(model->level(), 0.0f);
        QCOMPARE(model->heardVoice(), voice);
    }

    void diagnostics_data() {
        QTest::addColumn<QString>("lastCheck");  // "-": none stored
        QTest::addColumn<QString>("line");
        // The stored text is a word and a UTC time. Seoul is nine hours ahead, so 09:12 is shown
        // as 6:12 in the afternoon.
        QTest::newRow("granted with its time") << "granted 2026-03-05T09:12:33Z" << "마지막 확인 들림 · 오후 6:12";
        QTest::newRow("silent alone") << "silent" << "마지막 확인 안 들림";
        QTest::newRow("nothing stored") << "-" << "마지막 확인 없음";
        // Word and time are read independently: an unknown word counts as no result but keeps its
        // time, and in the next row an unreadable time is left out while the word stays.
        QTest::newRow("unknown word") << "unknown 2026-03-05T09:12:33Z" << "마지막 확인 없음 · 오후 6:12";
        QTest::newRow("unreadable time") << "granted yesterday" << "마지막 확인 들림";
        QTest::newRow("extra spaces") << "  silent   2026-03-05T00:00:00Z " << "마지막 확인 안 들림 · 오전 9:00";
    }
    void diagnostics() {
        QFETCH(QString, lastCheck);
        QFETCH(QString, line);
        const auto stored = lastCheck == "-" ? std::nullopt : std::optional<QString>(lastCheck);
        // System name, locale and time zone are passed in, so the result does not depend on the
        // machine running the test.
        const QString text =
            ListeningRules::diagnostics(stored, "Debian GNU/Linux 12 (bookworm)", QLocale(QLocale::Korean), QTimeZone("Asia/Seoul"));
        QCOMPARE(text, "앱 ai.velmo.Velmo\n" + line + "\nDebian GNU/Linux 12 (bookworm)");
    }

    // A preview freezes the permission fields against checks, device changes and the meter.
    void previewPinsThePermissionFields() {
        bool connected = true;
        OnboardingModel::Services services;
        services.micConnected = [&] { return connected; };
        auto model = makeModel(services);
        QVERIFY(model->preview(QString("nomic")));
        connected = true;
        // The service now answers true, yet all three calls must leave the previewed values as
        // they were.
        model->refreshPermissions();
        model->deviceChanged();
        model->meterMeasured(0.05f);
        QVERIFY(!model->micConnected());
        QCOMPARE(model->level(), 0.0f);
        QVERIFY(!model->heardVoice());

        // The counterpart without a preview: the same service does reach the model, through a
        // device change when unplugged and through a refresh when plugged in again.
        auto live = makeModel(services);
        connected = false;
        live->deviceChanged();
        QVERIFY(!live->micConnected());
        connected = true;
        live->refreshPermissions();
        QVERIFY(live->micConnected());
    }

    void refusedMicrophoneOpensTheSettingsAndNoMeter() {
        QStringList opened;
        OnboardingModel::Services services;
        services.openPrivacy = [&](const QString& pane) { opened << pane; };
        auto model = makeModel(services);
        model->preview(QString("denied"));
        model->turnOnMic();
        QCOMPARE(opened, QStringList{"Privacy_Microphone"});
        QVERIFY(!model->meterRunning());
        // A direct start is refused too, not just the one that would follow the button.
        model->startMeter();
        QVERIFY(!model->meterRunning());
    }

    // stopWaiting, then a new probe: the first probe's late result changes nothing, not
    // even the stored last check.
    void abandonedProbeChangesNothing() {
        HeldProbe probe{defaults_.get(), &clock_};
        OnboardingModel::Services services;
        services.probe = probe.service();
        auto model = makeModel(services);
        // Chosen first, so that starting the probe has a choice to withdraw.
        model->callAudioLater();
        QVERIFY(model->progress().callAudioLater);

        model->probeCallAudio();
        QVERIFY(waitUntil([&] { return probe.runs.size() == 1; }));
        QVERIFY(model->probing());
        QCOMPARE(model->probeStarted(), std::optional<QDateTime>(clock_.now()));
        // Withdrawn and saved before the probe ends.
        QCOMPARE(OnboardingStore(*defaults_).load()->callAudioLater, false);
        model->probeCallAudio();  // one probe at a time
        // Gives a second run the chance to appear, so the count of 1 means that the call was
        // really ignored.
        test::drainEvents();
        QCOMPARE(probe.runs.size(), size_t(1));

        // Nothing has been recorded yet, so giving up falls back to unknown; at the end of the
        // test the same call falls back to the recorded granted.
        model->stopWaiting();
        QVERIFY(!model->probing());
        QCOMPARE(model->callAudio(), CallAudioState::unknown);
        // The first run is still suspended, so two runs now exist and only the second is wanted.
        model->probeCallAudio();
        QVERIFY(waitUntil([&] { return probe.runs.size() == 2; }));
        probe.runs[1]->answer = CallAudioState::granted;
        QVERIFY(waitUntil([&] { return !model->probing(); }));
        QCOMPARE(model->callAudio(), CallAudioState::granted);

        // A late record would now carry 09:13:33, so the stored text would give it away by its
        // time as well as by its word.
        clock_.advance(60'000);
        probe.runs[0]->answer = CallAudioState::silent;
        test::drainEvents(20);
        // Well over the 5 ms between looks, so the first run has resumed and finished before the
        // checks.
        QTest::qWait(50);
        QCOMPARE(model->callAudio(), CallAudioState::granted);
        QVERIFY(!model->probing());
        QCOMPARE(defaults_->stringValue(Preferences::callAudioLastCheck), std::optional<QString>("granted 2026-03-05T09:12:33Z"));
        model->stopWaiting();
        QCOMPARE(model->callAudio(), CallAudioState::granted);  // the last recorded result
    }

    void askMicAgainRelaunchesThroughTheShell() {
        QString program;
        QStringList arguments;
        int quits = 0;
        QStringList log;
        // The observer writes into a local list, so it has to be removed before the test ends.
        const int observer = Log::addObserver([&](const QString& m) { log << m; });
        OnboardingModel::Services services;
        services.startDetached = [&](const QString& p, const QStringList& a) {
            program = p;
            arguments = a;
            return true;
        };
        services.quit = [&] { ++quits; };
        // The last argument is shell syntax that must come through as plain text and never be run.
        services.arguments = {"velmo", "--no-source", "$(touch /tmp/x)"};
        auto model = std::make_unique<OnboardingModel>(nullptr, services, defaults_.get());

        model->askMicAgain();  // the microphone is allowed: nothing to ask again
        QCOMPARE(quits, 0);

        // Moves past the listen step first, so the checks below can tell that asking again goes
        // back to it and clears finished.
        model->go(OnboardingStep::done);
        model->preview(QString("denied"));
        model->askMicAgain();
        Log::removeObserver(observer);
        // Tells the next launch to ask for the microphone.
        QCOMPARE(defaults_->boolValue(Preferences::askMicOnLaunch), std::optional<bool>(true));
        QCOMPARE(model->progress().step, OnboardingStep::listen);
        QVERIFY(!model->progress().finished);
        QVERIFY(log.contains("microphone permission reset (n/a); reopening to ask"));
        QCOMPARE(program, QString("/bin/sh"));
        // With sh -c the first argument after the script becomes $0 and the others "$@", so the
        // script text stays fixed and each argument arrives unchanged. The sleep puts a second
        // between this process quitting and the new one starting, and exec replaces the shell. The
        // application's path takes the place of "velmo".
        QCOMPARE(arguments, (QStringList{"-c", "sleep 1; exec \"$0\" \"$@\"", QCoreApplication::applicationFilePath(),
                                         "--no-source", "$(touch /tmp/x)"}));
        // One quit for two calls: the first, with the microphone allowed, did nothing.
        QCOMPARE(quits, 1);
    }
};

VELMO_TEST_CLASS(ListeningTest)
#include "ListeningTest.moc"
