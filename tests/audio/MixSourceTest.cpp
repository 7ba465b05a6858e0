// The two-channel mixer with scripted channels and a virtual clock: aligned feeding every
// 50 ms, one-sided flushing, drift trimming, pausing, stopping, and what happens when one
// of the channels cannot start (nothing may be left capturing).
#include <QTest>

#include "audio/capture/AudioError.h"
#include "audio/capture/MixSource.h"
#include "audio/cutting/Utterancer.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "support/TaskTestUtil.h"
#include "support/LogWatch.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

using velmo::test::LogWatch;

// What the scripted channels did, kept beyond their life.
struct Journal {
    // Calls in the order they were made, from both channels in one list, so tests can check the
    // order between them.
    QStringList events;
    bool micRunning = false;
    bool callRunning = false;
    bool micPaused = false;
    bool callPaused = false;
    // The handlers the mixer installs on its channels. A test calls them to deliver a block as if
    // it had been captured.
    SamplesHandler micOut;
    SamplesHandler callOut;
    std::function<void(bool)> micInput;
};

// Stands in for the microphone and captures nothing: it notes calls in the Journal and keeps the
// mixer's handlers there. The Journal is held by reference and has to outlive it.
class FakeMic final : public MixSource::Mic {
public:
    FakeMic(Journal& j, std::optional<PlatformError> failure = std::nullopt) : j_(j), failure_(std::move(failure)) {}
    QCoro::Task<void> start(Utterancer*, bool waitForDevice) override {
        j_.events.append(waitForDevice ? "mic start waiting" : "mic start");
        // The attempt is already noted, but micRunning stays false. As this is a coroutine, the
        // exception reaches whoever awaits the task.
        if (failure_)
            throw *failure_;
        j_.micRunning = true;
        co_return;
    }
    void stop() override {
        j_.events.append("mic stop");
        j_.micRunning = false;
    }
    void setPaused(bool paused) override { j_.micPaused = paused; }
    void setOnSamples(SamplesHandler handler) override { j_.micOut = std::move(handler); }
    void setOnInput(std::function<void(bool)> handler) override { j_.micInput = std::move(handler); }

private:
    Journal& j_;
    std::optional<PlatformError> failure_;
};

// The meeting side's counterpart of FakeMic, with the same order in start(): note the call, fail
// if asked to, and only then count as running.
class FakeCall final : public CallAudioSource {
public:
    FakeCall(Journal& j, std::optional<PlatformError> failure = std::nullopt) : j_(j), failure_(std::move(failure)) {}
    QCoro::Task<void> start(Utterancer*) override {
        j_.events.append("call start");
        if (failure_)
            throw *failure_;
        j_.callRunning = true;
        co_return;
    }
    void stop() override {
        j_.events.append("call stop");
        j_.callRunning = false;
    }
    bool paused() const override { return j_.callPaused; }
    void setPaused(bool paused) override { j_.callPaused = paused; }
    void setOnSamples(SamplesHandler handler) override { j_.callOut = std::move(handler); }
    void setOnError(std::function<void(const QString&)>) override {}

private:
    Journal& j_;
    std::optional<PlatformError> failure_;
};

struct Fed {
    // One entry for each feed, so the list shows both how often the cutter was fed and how much it
    // got each time.
    std::vector<size_t> sizes;
    std::vector<float> mic;
    std::vector<float> call;
};

// Each sample differs from its neighbours, so a test can tell which ones were kept. At the lengths
// used here a ramp rises by at most 0.08, so those starting at 0 and 0.5 do not overlap.
std::vector<float> ramp(size_t n, float start) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = start + static_cast<float>(i) * 1e-6f;
    return v;
}

}  // namespace

class MixSourceTest : public QObject {
    Q_OBJECT

    // A running mixer over scripted channels; the Utterancer's mixed input is recorded.
    struct Rig {
        // The members are declared in this order so that mix is destroyed first, while the
        // journal, clock and cutter it works with still exist.
        Journal j;
        VirtualClock clock;
        Utterancer cutter;
        Fed fed;
        std::unique_ptr<MixSource> mix;
        Rig(std::optional<PlatformError> micFailure = std::nullopt, std::optional<PlatformError> callFailure = std::nullopt) {
            mix = std::make_unique<MixSource>(std::make_unique<FakeMic>(j, micFailure), std::make_unique<FakeCall>(j, callFailure), &clock);
            cutter.onSamples = [this](std::span<const float> mixed) { fed.sizes.push_back(mixed.size()); };
        }
    };

private slots:
    // Only the lead counts, not the length. A lead above 32,000 samples (2 s) is cut to 4,800 (0.3
    // s): 80000 against 40000 leads by 40000, so 35200 go, while 60000 against 40000 leads by
    // 20000 and stays whole.
    void trimDriftDropsTheLeadersOldest_data() {
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("dropped");
        QTest::newRow("a far ahead") << 32001 << 0 << 27201;
        QTest::newRow("b far ahead") << 100 << 32101 << 27201;
        QTest::newRow("exactly the limit") << 32000 << 0 << 0;
        QTest::newRow("both long, close") << 60000 << 40000 << 0;
        QTest::newRow("both long, far") << 80000 << 40000 << 35200;
        QTest::newRow("empty") << 0 << 0 << 0;
    }
    void trimDriftDropsTheLeadersOldest() {
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(int, dropped);
        auto va = ramp(static_cast<size_t>(a), 0.0f);
        auto vb = ramp(static_cast<size_t>(b), 0.5f);
        // trimDrift() shortens the vectors in place, so the originals are kept for comparison.
        const auto oldA = va;
        const auto oldB = vb;
        QCOMPARE(MixSource::trimDrift(va, vb), size_t(dropped));
        if (dropped > 0) {
            const auto& longer = a > b ? va : vb;
            const auto& shorter = a > b ? vb : va;
            QCOMPARE(longer.size() - shorter.size(), size_t(4800));
            // The newest samples stay.
            const auto& old = a > b ? oldA : oldB;
            QCOMPARE(longer.back(), old.back());
            // The cut is at the front: with 27201 dropped, the first sample left is the one that
            // had index 27201.
            QCOMPARE(longer.front(), old[size_t(dropped)]);
        } else {
            QCOMPARE(va.size(), size_t(a));
            QCOMPARE(vb.size(), size_t(b));
        }
    }

    void bothChannelsAreFedAlignedEveryTick() {
        Rig r;
        test::runTask(r.mix->start(&r.cutter));
        // The meeting side starts first, and the microphone is asked to wait for a device, so a
        // missing one does not end the start.
        QCOMPARE(r.j.events, QStringList({"call start", "mic start waiting"}));
        QVERIFY(r.mix->running());
        // Each tick feeds what both sides have: 800 against 1000 gives 800 and leaves 200 of the
        // call.
        r.j.micOut(std::vector<float>(800, 0.0f));
        r.j.callOut(std::vector<float>(1000, 0.0f));
        r.clock.advance(49);
        QVERIFY(r.fed.sizes.empty());
        r.clock.advance(1);
        QCOMPARE(r.fed.sizes, std::vector<size_t>({800}));
        // The surplus waits for the other side.
        r.j.micOut(std::vector<float>(300, 0.0f));
        // The 200 left over meet 300 new microphone samples, so 200 are fed and 100 of the
        // microphone stay behind.
        r.clock.advance(50);
        QCOMPARE(r.fed.sizes, std::vector<size_t>({800, 200}));
        // Both buffers empty: a tick feeds nothing.
        r.clock.advance(50);
        // The 100 microphone samples still waiting are one side alone and far below the 4,800 that
        // must be exceeded for a flush, so the count stays at two.
        QCOMPARE(r.fed.sizes.size(), size_t(2));
        r.mix->stop();
    }

    void oneSideAloneIsFlushedWithSilenceAfterFourThousandEightHundred() {
        Rig r;
        test::runTask(r.mix->start(&r.cutter));
        r.j.callOut(std::vector<float>(4800, 0.3f));
        r.clock.advance(50);
        QVERIFY(r.fed.sizes.empty());  // not more than 4,800 yet
        // One sample more crosses the limit, and the whole buffer of 4801 goes out in one feed.
        r.j.callOut(std::vector<float>(1, 0.3f));
        r.clock.advance(50);
        QCOMPARE(r.fed.sizes, std::vector<size_t>({4801}));
        r.mix->stop();
    }

    void oneSidedSpeechCarriesThatSide_data() {
        QTest::addColumn<bool>("fromCall");
        QTest::newRow("meeting audio") << true;
        QTest::newRow("microphone") << false;
    }
    void oneSidedSpeechCarriesThatSide() {
        QFETCH(bool, fromCall);
        Rig r;
        QList<Utterancer::Utterance> got;
        r.cutter.onUtterance = [&](const Utterancer::Utterance& u) { got.append(u); };
        test::runTask(r.mix->start(&r.cutter));
        // Taken after start(), when the mixer has installed its handlers in the journal.
        auto& out = fromCall ? r.j.callOut : r.j.micOut;
        // The start position carries the 300 Hz tone's phase from one block to the next, so there
        // is no jump at the seams.
        auto block = [](float amp, int start) {
            std::vector<float> v(800);
            for (size_t i = 0; i < v.size(); ++i)
                v[i] = amp * static_cast<float>(std::sin(2 * 3.14159265 * 300 * static_cast<double>(start + int(i)) / 16000.0));
            return v;
        };
        int at = 0;
        // With the other side empty, audio leaves in flushes of seven blocks, as 7 × 800 = 5600 is
        // the first sum above 4,800. The eighth flush ends with block 56, by which time the cutter
        // has had 0.8 s of quiet after the speech; the last four blocks stay in the buffer.
        for (int i = 0; i < 60; ++i) {  // 1 s quiet, 1 s speech, 1 s quiet in 50 ms blocks
            out(block(i >= 20 && i < 40 ? 0.4f : 0.0f, at));
            at += 800;
            r.clock.advance(50);
        }
        QVERIFY(!got.isEmpty());
        for (const auto& u : got)
            QCOMPARE(u.speaker, std::optional<Speaker>(fromCall ? Speaker::them : Speaker::me));
        r.mix->stop();
    }

    // No application playing: the meeting side sends nothing. Even when the mixer's tick
    // comes late (three seconds of microphone waiting), none of the microphone is dropped.
    void silentMeetingSideDropsNoMicrophone() {
        Rig r;
        LogWatch log;
        test::runTask(r.mix->start(&r.cutter));
        // This is a lead of 48000, above the drift limit, but against an empty side. Trimming
        // would have dropped 48000 - 4800 = 43200, the number in the log line that must not
        // appear.
        r.j.micOut(std::vector<float>(48000, 0.2f));
        r.clock.advance(50);
        QCOMPARE(r.fed.sizes, std::vector<size_t>({48000}));
        QCOMPARE(log.count(QStringLiteral("mix: one side ran 43200 samples ahead, dropped its oldest")), 0);
        r.mix->stop();
    }

    void driftBeyondTwoSecondsIsTrimmedAndLogged() {
        Rig r;
        LogWatch log;
        test::runTask(r.mix->start(&r.cutter));
        // These 100 samples matter: with both sides holding audio, the lead counts as drift
        // instead of being flushed whole.
        r.j.micOut(std::vector<float>(100, 0.0f));
        r.j.callOut(std::vector<float>(100 + 32001, 0.0f));
        r.clock.advance(50);
        QCOMPARE(log.count(QStringLiteral("mix: one side ran 27201 samples ahead, dropped its oldest")), 1);
        // The call keeps 32101 - 27201 = 4900 samples. 100 of them are fed with the microphone's,
        // and the remaining 4800 wait.
        QCOMPARE(r.fed.sizes, std::vector<size_t>({100}));
        r.mix->stop();
    }

    void pausingPassesToBothChannels() {
        Rig r;
        test::runTask(r.mix->start(&r.cutter));
        r.mix->setPaused(true);
        QVERIFY(r.j.micPaused && r.j.callPaused && r.mix->paused());
        r.mix->setPaused(false);
        QVERIFY(!r.j.micPaused && !r.j.callPaused && !r.mix->paused());
        r.mix->stop();
    }

    void stopEndsTheTimerBeforeTheChildren() {
        Rig r;
        test::runTask(r.mix->start(&r.cutter));
        // Both sides hold a full block, so a tick that still ran after stop() would feed the
        // cutter and be seen.
        r.j.micOut(std::vector<float>(800, 0.0f));
        r.j.callOut(std::vector<float>(800, 0.0f));
        r.mix->stop();
        QVERIFY(!r.mix->running());
        // The first two events are the starts, so only the stops are compared.
        QCOMPARE(r.j.events.mid(2), QStringList({"mic stop", "call stop"}));
        r.clock.advance(500);
        QVERIFY(r.fed.sizes.empty());
        QCOMPARE(r.clock.pendingTimers(), 0);
    }

    void meetingAudioThatCannotStartStartsNothingElse() {
        Rig r(std::nullopt, AudioError::make(AudioError::noInput, QStringLiteral("회의 앱 소리를 받을 준비를 하지 못했어요")));
        bool threw = false;
        try {
            test::runTask(r.mix->start(&r.cutter));
        } catch (const PlatformError& e) {
            threw = true;
            QCOMPARE(e.description, QStringLiteral("회의 앱 소리를 받을 준비를 하지 못했어요"));
        }
        QVERIFY(threw);
        // The microphone is not even asked to start, and the channel that failed gets no stop.
        QCOMPARE(r.j.events, QStringList({"call start"}));
        QVERIFY(!r.mix->running());
    }

    void microphoneThatFailsLeavesNothingCapturing() {
        // Formerly the meeting audio kept running after the microphone failed, with nobody
        // left to stop it.
        Rig r(AudioError::make(AudioError::formatUnconvertible, QStringLiteral("마이크 형식을 바꾸지 못했어요.")));
        bool threw = false;
        try {
            test::runTask(r.mix->start(&r.cutter));
        } catch (const PlatformError& e) {
            threw = true;
            QCOMPARE(e.code, int(AudioError::formatUnconvertible));
        }
        // Without this flag, a start() that returned normally would skip the catch block and its
        // checks unnoticed.
        QVERIFY(threw);
        QVERIFY(!r.j.callRunning);
        QVERIFY(!r.j.micRunning);
        // callRunning would also be false if the call had never started; the event shows that it
        // was stopped.
        QVERIFY(r.j.events.contains("call stop"));
        QVERIFY(!r.mix->running());
        QCOMPARE(r.clock.pendingTimers(), 0);
    }

    void microphoneNotAllowedGoesOnWithTheMeetingAudio() {
        // Missing permission is the microphone failure the mixer lives with, unlike
        // formatUnconvertible in the test above, which ends the whole start.
        Rig r(AudioError::make(AudioError::micPermissionDenied, QStringLiteral("마이크 권한이 없어요.")));
        LogWatch log;
        QList<bool> inputs;
        // Installed before start(), because the missing microphone is reported while starting.
        r.mix->setOnInput([&](bool v) { inputs.append(v); });
        test::runTask(r.mix->start(&r.cutter));
        QCOMPARE(log.count(QStringLiteral("microphone not allowed: listening to the call only")), 1);
        QCOMPARE(inputs, QList<bool>({false}));
        QVERIFY(r.mix->running());
        QVERIFY(r.j.callRunning);
        // The microphone side stays empty, so the call reaches the cutter through the one-sided
        // flush, which needs more than 4,800 samples.
        r.j.callOut(std::vector<float>(4801, 0.1f));
        r.clock.advance(50);
        QCOMPARE(r.fed.sizes, std::vector<size_t>({4801}));
        r.mix->stop();
        QVERIFY(!r.j.callRunning);
    }

    void microphoneAvailabilityIsPassedOn() {
        Rig r;
        QList<bool> inputs;
        r.mix->setOnInput([&](bool v) { inputs.append(v); });
        test::runTask(r.mix->start(&r.cutter));
        // The journal holds the mixer's own handler, so this is the path a real change of input
        // would take to the owner.
        r.j.micInput(false);
        r.j.micInput(true);
        QCOMPARE(inputs, QList<bool>({false, true}));
        r.mix->stop();
    }

    void blocksAfterTheMixerIsGoneAreDropped() {
        Rig r;
        test::runTask(r.mix->start(&r.cutter));
        // A copy of the handler, like one a capture thread might still hold when the mixer goes
        // away.
        auto callOut = r.j.callOut;
        // Destroyed without stop(), so the destructor alone has to keep later blocks and ticks
        // from feeding the cutter.
        r.mix.reset();
        callOut(std::vector<float>(800, 0.1f));  // must not touch the freed buffers
        r.clock.advance(100);
        QVERIFY(r.fed.sizes.empty());
    }
};

VELMO_TEST_CLASS(MixSourceTest)
#include "MixSourceTest.moc"
