// The microphone against the test session's PulseAudio: speech written into a pipe source
// is cut into utterances; the source follows the default input (debounced), treats monitors
// and our own call-sound devices as no microphone, and reports losing and finding one.
// ctest-labels: pulse
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include "audio/capture/AudioError.h"
#include "audio/AudioSignals.h"
#include "audio/capture/MicSource.h"
#include "audio/capture/PulseContext.h"
#include "audio/cutting/Utterancer.h"
#include "audio/cutting/Wav.h"
#include "platform/Log.h"
#include "support/PulseTools.h"
#include "support/TaskTestUtil.h"
#include "support/LogWatch.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::pactl;
using velmo::test::waitUntil;
using velmo::test::writeToFifo;

namespace {

using velmo::test::LogWatch;

// Zero crossings a second of a block at 16 kHz: twice the frequency of a clean tone.
double crossingsPerSecond(const std::vector<float>& s) {
    // A clean tone changes sign twice a cycle, so 440 Hz gives about 880 crossings a second. A
    // sample of exactly zero counts as positive.
    int crossings = 0;
    for (size_t i = 1; i < s.size(); ++i)
        if ((s[i - 1] < 0) != (s[i] < 0))
            ++crossings;
    // The sample count over 16000 is the duration in seconds. An empty block would give NaN (zero
    // by zero), so wait for samples before calling.
    return crossings / (static_cast<double>(s.size()) / 16000.0);
}

}  // namespace

// The devices are loaded once and shared by the tests; what a test changes is the server-wide
// default source, which init() sets back to the pipe before the next one. Device events arrive in
// real time, but the debounce runs on the test's own VirtualClock, so a test first waits for the
// timer to appear and only then advances the clock.
class MicSourceTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString fifo_;
    QString mic_;       // our pipe source, a real microphone
    QString sine_;      // a second real input, 48 kHz
    QString monitor_;   // the monitor of our own null sink: no microphone
    QString callSound_; // a source named like our own call-sound device: no microphone
    // Stays empty when the setup is skipped, and then nothing is restored.
    QString oldDefault_;
    test::PulseModules modules_;

    void setDefault(const QString& source) { pactl({"set-default-source", source}); }

private slots:
    void initTestCase() {
        // A writer still busy when its pipe source is unloaded must not kill the test.
        ::signal(SIGPIPE, SIG_IGN);
        PulseContext probe;
        if (!probe.connect(1500))
            QSKIP("no PulseAudio server answers");
        // The process id keeps two runs on the same server from claiming the same device names.
        const QString tag = QString::number(::getpid());
        mic_ = "velmotest_mic_" + tag;
        sine_ = "velmotest_sine_" + tag;
        // The prefix comes from MicSource itself, so this name stays in step with the one the
        // source tells apart.
        callSound_ = QString::fromLatin1(MicSource::callSoundPrefix) + "test" + tag;
        const QString sink = "velmotest_out_" + tag;
        // PulseAudio gives a null sink a monitor source under this name, so it needs no module of
        // its own.
        monitor_ = sink + ".monitor";
        fifo_ = dir_.filePath("mic.fifo");  // made by the module itself
        QVERIFY(!modules_.load({"module-pipe-source", "source_name=" + mic_, "file=" + fifo_, "format=s16le", "rate=16000", "channels=1"}).isEmpty());
        QVERIFY(!modules_.load({"module-sine-source", "source_name=" + sine_, "rate=48000", "frequency=440"}).isEmpty());
        QVERIFY(!modules_.load({"module-sine-source", "source_name=" + callSound_, "rate=16000"}).isEmpty());
        QVERIFY(!modules_.load({"module-null-sink", "sink_name=" + sink}).isEmpty());
        // Must be read before init() first moves the default, or the test's own device would be
        // restored at the end.
        oldDefault_ = pactl({"get-default-source"});
    }

    // Runs before every test function and data row, so a test that wants another input must set it
    // itself before start().
    void init() { setDefault(mic_); }

    void cleanupTestCase() {
        if (!oldDefault_.isEmpty())
            setDefault(oldDefault_);
        modules_.unloadAll();
    }

    void speechIsCutIntoUtterances() {
        VirtualClock clock;
        Utterancer cutter;
        QList<Utterancer::Utterance> got;
        cutter.onUtterance = [&got](const Utterancer::Utterance& u) { got.append(u); };
        MicSource source(&clock);
        test::runTask(source.start(&cutter));
        QVERIFY(source.tapping());
        QCOMPARE(source.device(), mic_);

        // Counts are in frames of 20 ms: the second tone starts 50 + 100 frames after the first,
        // which is the 3000 ms checked below.
        writeToFifo(fifo_, test::render({{100, 0}, {50, 0.5f}, {100, 0}, {50, 0.5f}, {100, 0}}));
        QVERIFY(waitUntil([&] { return got.size() >= 2; }, 30000));
        QCOMPARE(got.size(), 2);
        // A frame is 320 samples of 16 bits, 640 bytes, after a 44-byte WAV header: 92 frames make
        // 58,924 bytes and 93 make 59,564.
        for (const auto& u : got) {
            // 92 frames when the tone starts on a frame boundary of the capture, else one more.
            QVERIFY2(u.wav.size() == 44 + 640 * 92 || u.wav.size() == 44 + 640 * 93, qPrintable(QString::number(u.wav.size())));
            QVERIFY(!u.speaker);
        }
        // The first utterance has nothing before it to measure a gap from. The tolerance of 40 ms
        // for the second is two frames.
        QVERIFY(!got[0].gap);
        QVERIFY(std::abs(*got[1].gap - 1860) <= 40);
        QVERIFY(std::abs((got[1].startMs - got[0].startMs) - 3000) <= 20);
        source.stop();
        QVERIFY(!source.tapping());
        QVERIFY(!source.watching());
    }

    void followsTheDefaultInput() {
        VirtualClock clock;
        LogWatch log;
        Utterancer cutter;
        std::vector<float> heard;
        cutter.onSamples = [&heard](std::span<const float> b) { heard.insert(heard.end(), b.begin(), b.end()); };
        QList<bool> inputs;
        MicSource source(&clock);
        source.setOnInput([&inputs](bool v) { inputs.append(v); });
        test::runTask(source.start(&cutter));
        QCOMPARE(source.device(), mic_);

        setDefault(sine_);
        // The change is noticed only once the server's event arrives; advancing the clock earlier
        // would find no timer to fire.
        QVERIFY(waitUntil([&] { return clock.pendingTimers() == 1; }));
        clock.advance(499);
        QCOMPARE(source.device(), mic_);  // not before 0.5 s
        clock.advance(1);
        QCOMPARE(source.device(), sine_);
        QCOMPARE(log.count("microphone: input changed, listening on"), 1);
        // Moving from one real microphone to another is neither a loss nor a find, so the owner
        // hears nothing.
        QVERIFY(inputs.isEmpty());

        // The 48 kHz tone arrives as 16 kHz samples of the same pitch.
        heard.clear();
        // The pipe's samples were cleared above, so this second of audio comes from the new device
        // alone.
        QVERIFY(waitUntil([&] { return heard.size() >= 16000; }, 30000));
        // The 5% allows 836 to 924. Samples passed on at 48 kHz without conversion would read as
        // about 293 and fail.
        QVERIFY2(std::abs(crossingsPerSecond(heard) - 880) < 880 * 0.05, qPrintable(QString::number(crossingsPerSecond(heard))));
    }

    void burstOfChangesRetapsOnce() {
        VirtualClock clock;
        LogWatch log;
        Utterancer cutter;
        MicSource source(&clock);
        test::runTask(source.start(&cutter));
        setDefault(sine_);
        setDefault(mic_);
        setDefault(sine_);
        // Waiting for one pending timer would return at the first event, so this waits in real
        // time. The virtual clock stands still meanwhile and the debounce cannot run out.
        QTest::qWait(300);  // let all three events arrive
        QCOMPARE(clock.pendingTimers(), 1);
        clock.advance(500);
        // The last change of the burst decides the device, and the single log line shows that the
        // two before it caused no switch.
        QCOMPARE(source.device(), sine_);
        QCOMPARE(log.count("microphone: input changed, listening on"), 1);
        QCOMPARE(clock.pendingTimers(), 0);
    }

    void losesAndFindsTheMicrophone() {
        VirtualClock clock;
        LogWatch log;
        Utterancer cutter;
        QList<bool> inputs;
        MicSource source(&clock);
        source.setOnInput([&inputs](bool v) { inputs.append(v); });
        test::runTask(source.start(&cutter));

        setDefault(monitor_);  // only an output's monitor left: no microphone
        QVERIFY(waitUntil([&] { return clock.pendingTimers() == 1; }));
        clock.advance(500);
        // Losing the microphone ends the capture but not the watch on the default input; without
        // the watch the return to the pipe below would go unnoticed.
        QVERIFY(!source.tapping());
        QVERIFY(source.watching());
        QCOMPARE(inputs, QList<bool>{false});
        QCOMPARE(log.count("microphone: no input (" + MicSource::noInput().description + ")"), 1);

        setDefault(mic_);
        QVERIFY(waitUntil([&] { return clock.pendingTimers() == 1; }));
        clock.advance(500);
        QVERIFY(source.tapping());
        QCOMPARE(inputs, (QList<bool>{false, true}));
        QCOMPARE(log.count("microphone: connected, listening again"), 1);
    }

    void noMicrophoneAtStart_data() {
        QTest::addColumn<bool>("callSound");
        QTest::newRow("monitor of an output") << false;
        QTest::newRow("our own call-sound device") << true;
    }

    void noMicrophoneAtStart() {
        QFETCH(bool, callSound);
        // Overrides the pipe set by init() before the source starts, so no real microphone is the
        // default at that moment.
        setDefault(callSound ? callSound_ : monitor_);
        VirtualClock clock;
        LogWatch log;
        Utterancer cutter;
        {
            // Without the waiting flag start() must throw, and it must leave no watch behind. The
            // scope ends this source before the second one starts.
            MicSource source(&clock);
            try {
                test::runTask(source.start(&cutter));
                QFAIL("started without a microphone");
            } catch (const PlatformError& e) {
                QVERIFY(AudioError::is(e, AudioError::noInput));
                QCOMPARE(e.description, QString("마이크를 찾지 못했어요. 마이크나 이어폰을 연결한 뒤 다시 시작해 주세요."));
            }
            QVERIFY(!source.watching());
        }
        // Waiting for a device, the start succeeds and reports the microphone missing.
        QList<bool> inputs;
        MicSource source(&clock);
        source.setOnInput([&inputs](bool v) { inputs.append(v); });
        // With the flag set the same situation is no error: the missing input is reported during
        // start(), so the handler has to be installed before it.
        test::runTask(source.start(&cutter, true));
        QVERIFY(source.watching());
        QVERIFY(!source.tapping());
        QCOMPARE(inputs, QList<bool>{false});
        QCOMPARE(log.count("no microphone: listening to the call only until one is connected"), 1);

        setDefault(mic_);
        QVERIFY(waitUntil([&] { return clock.pendingTimers() == 1; }));
        clock.advance(500);
        QVERIFY(source.tapping());
        QCOMPARE(inputs, (QList<bool>{false, true}));
    }

    void pausedDropsAudio() {
        // The sine source sounds by itself, so silence below can only come from the pause; the
        // pipe would need a writer.
        setDefault(sine_);
        VirtualClock clock;
        Utterancer cutter;
        size_t heard = 0;
        cutter.onSamples = [&heard](std::span<const float> b) { heard += b.size(); };
        MicSource source(&clock);
        // Set before start(), the pause must already hold for the first block.
        source.setPaused(true);
        test::runTask(source.start(&cutter));
        QTest::qWait(400);
        QCOMPARE(heard, size_t(0));
        source.setPaused(false);
        QVERIFY(waitUntil([&] { return heard > 0; }, 30000));
    }

    void samplesGoToTheOwnerWhenAsked() {
        setDefault(sine_);
        VirtualClock clock;
        Utterancer cutter;
        size_t fed = 0;
        cutter.onSamples = [&fed](std::span<const float> b) { fed += b.size(); };
        // Atomic, so the count is sound whichever thread the handler is called on.
        std::atomic<size_t> taken{0};
        MicSource source(&clock);
        source.setOnSamples([&taken](std::span<const float> b) { taken += b.size(); });
        test::runTask(source.start(&cutter));
        QVERIFY(waitUntil([&] { return taken.load() >= 8000; }, 30000));
        source.stop();
        // Runs events still queued, so a block on its way to the cutter would show up in the
        // count.
        test::drainEvents();
        QCOMPARE(fed, size_t(0));
    }

    void changesAfterStopAreIgnored() {
        VirtualClock clock;
        LogWatch log;
        Utterancer cutter;
        MicSource source(&clock);
        test::runTask(source.start(&cutter));
        source.stop();
        source.stop();  // twice is harmless
        setDefault(sine_);
        // Gives the server's event real time to arrive; a watch still active would then have left
        // a timer pending.
        QTest::qWait(200);
        QCOMPARE(clock.pendingTimers(), 0);
        // The log is watched from before start(), so an ordinary start and stop must not write
        // such a line either.
        QVERIFY(log.lines().filter("microphone").isEmpty());
    }
};

VELMO_TEST_CLASS(MicSourceTest)
#include "MicSourceTest.moc"
