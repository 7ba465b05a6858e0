// The meeting-audio bookkeeping without a sound server: the stored permission state, the
// choice of source, folding buffer lists to mono, the device clock, the resampler and what
// the tap makes of each captured block (level, first audible block, rate changes).
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <thread>

#include "audio/capture/CallAudio.h"
#include "audio/capture/CallResampler.h"
#include "audio/capture/DeviceClock.h"
#include "audio/capture/ProcessTapSource.h"
#include "audio/capture/SystemAudioSource.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Notifier.h"
#include "platform/UserDefaults.h"
#include "support/TaskTestUtil.h"
#include "support/LogWatch.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

using velmo::test::LogWatch;

// Host times in these tests count nanoseconds, so the device clock is given 1e9 ticks per second
// along with them.
constexpr quint64 kSecond = 1000000000ull;

std::vector<float> constant(size_t n, float v) { return std::vector<float>(n, v); }

}  // namespace

// Qt Test runs each private slot as a test and calls the slot with the same name plus _data first
// for its rows. Helpers therefore stay outside the slots section. The temporary folder is shared
// by the whole class.
class CallAudioTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

    // The static counter gives each call a new file name (defaults-1.json, then defaults-2.json),
    // so a state recorded by one test or data row cannot show up in the next, although they share
    // one folder.
    std::unique_ptr<UserDefaults> freshDefaults() {
        static int n = 0;
        return std::make_unique<UserDefaults>(dir_.filePath(QStringLiteral("defaults-%1.json").arg(++n)));
    }

private slots:
    void storedStateIsReadFromItsFirstWord_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("state");
        QTest::newRow("granted with time") << "granted 2026-03-05T09:12:33Z" << int(CallAudioState::granted);
        QTest::newRow("silent after two spaces") << "  silent 2026-03-05T09:12:33Z" << int(CallAudioState::silent);
        QTest::newRow("word alone") << "silent" << int(CallAudioState::silent);
        QTest::newRow("unknown word") << "unknown 2026-03-05T09:12:33Z" << int(CallAudioState::unknown);
        QTest::newRow("capitalised") << "Granted 2026-03-05T09:12:33Z" << int(CallAudioState::unknown);
        QTest::newRow("empty") << "" << int(CallAudioState::unknown);
        QTest::newRow("spaces only") << "   " << int(CallAudioState::unknown);
        QTest::newRow("other word") << "denied 2026-03-05T09:12:33Z" << int(CallAudioState::unknown);
        // Without a space the first word is the whole string, which equals no known state. A
        // prefix match on "granted" would wrongly pass here.
        QTest::newRow("glued to the time") << "granted2026-03-05T09:12:33Z" << int(CallAudioState::unknown);
    }
    // Each row is checked twice: directly through the parser, then through the store, so that
    // reading the key back must give the same state as parsing the text.
    void storedStateIsReadFromItsFirstWord() {
        QFETCH(QString, stored);
        QFETCH(int, state);
        QCOMPARE(int(CallAudio::parse(stored)), state);
        auto defaults = freshDefaults();
        defaults->set(CallAudio::lastCheckKey, stored);
        QCOMPARE(int(CallAudio::lastState(*defaults)), state);
    }

    void missingOrMistypedStoredStateIsUnknown() {
        auto defaults = freshDefaults();
        QCOMPARE(CallAudio::lastState(*defaults), CallAudioState::unknown);
        // A Boolean under the key must count as no state at all, not be turned into text or taken
        // as a granted permission.
        defaults->set(CallAudio::lastCheckKey, true);
        QCOMPARE(CallAudio::lastState(*defaults), CallAudioState::unknown);
    }

    void recordWritesStateAndTimeThenResetForgetsIt() {
        auto defaults = freshDefaults();
        // The 700 ms are there to show that the stored time drops the fraction instead of rounding
        // it: 09:12:33.700 is written as 09:12:33Z, not 09:12:34Z.
        VirtualClock clock(QDateTime(QDate(2026, 3, 5), QTime(9, 12, 33, 700), Qt::UTC));
        CallAudio::record(CallAudioState::silent, *defaults, clock);
        QCOMPARE(defaults->stringValue(CallAudio::lastCheckKey).value_or(QString()), QStringLiteral("silent 2026-03-05T09:12:33Z"));
        // A second record replaces the first, so the store holds just the latest state.
        CallAudio::record(CallAudioState::granted, *defaults, clock);
        QCOMPARE(CallAudio::lastState(*defaults), CallAudioState::granted);

        LogWatch log;
        CallAudio::resetPermission(*defaults);
        // The reset must remove the key itself. Storing the word "unknown" would read back as the
        // same state but fail here.
        QVERIFY(!defaults->contains(CallAudio::lastCheckKey));
        QCOMPARE(CallAudio::lastState(*defaults), CallAudioState::unknown);
        QCOMPARE(log.count(QStringLiteral("call audio permission reset (0)")), 1);
    }

    void recordFromACaptureThreadLandsOnTheStoresThread() {
        auto defaults = freshDefaults();
        VirtualClock clock;
        // The lambda borrows the store and the clock by reference, which holds because the thread
        // is joined before either goes out of scope.
        std::thread worker([&] { CallAudio::record(CallAudioState::granted, *defaults, clock); });
        worker.join();
        // The join only proves that the call returned. The value may reach the store later, once
        // this thread handles its events, so the test waits for it instead of comparing at once.
        QVERIFY(test::waitUntil([&] { return CallAudio::lastState(*defaults) == CallAudioState::granted; }, 30000));
    }

    // The same store is changed between calls, so the choice has to be read afresh on each make. A
    // dynamic_cast to the wrong class gives null, which fails the check.
    void makeChoosesTheTapUnlessScreenCaptureIsForced() {
        auto defaults = freshDefaults();
        auto source = CallAudio::make(*defaults);
        QVERIFY(dynamic_cast<ProcessTapSource*>(source.get()));
        defaults->set(CallAudio::screenCaptureKey, false);
        source = CallAudio::make(*defaults);
        QVERIFY(dynamic_cast<ProcessTapSource*>(source.get()));
        defaults->set(CallAudio::screenCaptureKey, true);
        source = CallAudio::make(*defaults);
        QVERIFY(dynamic_cast<SystemAudioSource*>(source.get()));
        defaults->set(CallAudio::screenCaptureKey, QStringLiteral("yes"));  // not a Boolean: off
        source = CallAudio::make(*defaults);
        QVERIFY(dynamic_cast<ProcessTapSource*>(source.get()));
    }

    void monoFoldsBufferLists() {
        // Interleaved stereo of 512 frames: the mean of the two channels.
        std::vector<float> stereo(1024);
        for (size_t i = 0; i < 512; ++i) {
            stereo[2 * i] = 0.5f;
            stereo[2 * i + 1] = static_cast<float>(i) / 1000.0f;
        }
        // The size is in bytes: 1024 floats are 4096 bytes, and at 2 channels of 4 bytes a frame
        // takes 8, which leaves 512 frames.
        CallAudio::Buffer one{stereo.data(), stereo.size() * 4, 2};
        auto out = CallAudio::mono(std::span(&one, 1));
        QCOMPARE(out.size(), size_t(512));
        QCOMPARE(out[0], 0.25f);
        // Frame 100 holds 0.5 on the left and 100 / 1000 = 0.1 on the right, so its mean is 0.3.
        // The ramp on the right channel would expose samples taken from the wrong frame.
        QCOMPARE(out[100], (0.5f + 0.1f) / 2.0f);

        // Two non-interleaved mono buffers: the per-frame sum divided by 2.
        const auto a = constant(512, 0.2f);
        const auto b = constant(512, 0.6f);
        const CallAudio::Buffer two[] = {{a.data(), 512 * 4, 1}, {b.data(), 512 * 4, 1}};
        out = CallAudio::mono(two);
        QCOMPARE(out.size(), size_t(512));
        QVERIFY(std::abs(out[7] - 0.4f) < 1e-6f);

        // A first buffer smaller than one frame leaves the length to the next; a buffer
        // without data still counts when dividing; later buffers add only their first frames.
        const auto tiny = constant(1, 0.9f);
        const auto c = constant(300, 0.3f);
        const auto d = constant(100, 0.3f);
        // The first buffer has 4 bytes, but a frame of its 2 channels needs 8, so it holds no
        // whole frame. The third one then sets the length to 300.
        const CallAudio::Buffer mixed[] = {{tiny.data(), 4, 2}, {nullptr, 0, 1}, {c.data(), 300 * 4, 1}, {d.data(), 100 * 4, 1}};
        out = CallAudio::mono(mixed);
        QCOMPARE(out.size(), size_t(300));
        // The divisor is the 4 buffers, not their 5 channels. At frame 50 two buffers have sound,
        // (0.3 + 0.3) / 4 = 0.15; at frame 200 the 100-frame buffer has ended, which leaves 0.3 /
        // 4 = 0.075.
        QVERIFY(std::abs(out[50] - 0.6f / 4) < 1e-6f);
        QVERIFY(std::abs(out[200] - 0.3f / 4) < 1e-6f);

        QVERIFY(CallAudio::mono({}).empty());
    }

    void decimalsAsTheLogWritesThem_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("single");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole rate") << 48000.0 << false << "48000.0";
        QTest::newRow("odd rate") << 44100.0 << false << "44100.0";
        QTest::newRow("fraction") << 47990.5 << false << "47990.5";
        QTest::newRow("zero peak") << 0.0 << true << "0.0";
        QTest::newRow("small peak") << 0.0123 << true << "0.0123";
        // The nearest float to 0.1, widened to double, would print as 0.10000000149011612. The
        // short text comes out only if the digits are chosen for single precision.
        QTest::newRow("float digits") << 0.1 << true << "0.1";
    }
    void decimalsAsTheLogWritesThem() {
        QFETCH(double, value);
        QFETCH(bool, single);
        QFETCH(QString, text);
        // The cast back to float picks the other overload. The column itself is a double so that
        // one table can serve both.
        QCOMPARE(single ? CallAudio::decimal(static_cast<float>(value)) : CallAudio::decimal(value), text);
    }

    void deviceClockSnapsToStandardRates_data() {
        QTest::addColumn<double>("framesPerSecond");
        QTest::addColumn<double>("snapped");  // 0: nothing
        QTest::newRow("just under 48 kHz") << 47990.0 << 48000.0;
        QTest::newRow("44.1 kHz") << 44100.0 << 44100.0;
        // 46000 is 1900 above 44100 and 2000 below 48000, over 4 % from either, so no rate is
        // reported rather than a wrong one.
        QTest::newRow("between 44.1 and 48 kHz") << 46000.0 << 0.0;
        QTest::newRow("11 kHz") << 11000.0 << 11025.0;
        QTest::newRow("far above all") << 150000.0 << 0.0;
        // This row and the next hold the limit from both sides: 480 Hz off 16000 is 3 % and is
        // refused, 464 Hz off is 2.9 % and still snaps.
        QTest::newRow("3 % under 16 kHz") << 15520.0 << 0.0;
        QTest::newRow("2.9 % under 16 kHz") << 15536.0 << 16000.0;
    }
    // The clock divides the frames passed by the host time passed. Starting at sample 1000 and at
    // 5 s, instead of at zero, shows that only differences count.
    void deviceClockSnapsToStandardRates() {
        QFETCH(double, framesPerSecond);
        QFETCH(double, snapped);
        DeviceClock clock;
        const quint64 t0 = 5 * kSecond;
        // The first observation has nothing to compare with; it just becomes the reference.
        QVERIFY(!clock.observe(1000, t0, 1e9));
        // Inside the half-second window: no result, the window grows.
        QVERIFY(!clock.observe(1000 + framesPerSecond * 0.25, t0 + kSecond / 4, 1e9));
        // Half a second is enough to close the window. For the first row 47990 * 0.5 = 23995
        // frames in 0.5 s make 47990 per second, which snaps to 48000.
        const auto rate = clock.observe(1000 + framesPerSecond * 0.5, t0 + kSecond / 2, 1e9);
        QCOMPARE(rate.value_or(0.0), snapped);
        // The window closed: the next one starts from there.
        QCOMPARE(clock.start()->host, t0 + kSecond / 2);
    }

    void deviceClockRestartsOnTimeGoingBackOrRepeatedSamples() {
        DeviceClock clock;
        clock.observe(0, 10 * kSecond, 1e9);
        QVERIFY(!clock.observe(100, 9 * kSecond, 1e9));  // host time went back: new reference
        QCOMPARE(clock.start()->host, 9 * kSecond);
        QVERIFY(!clock.observe(100, 10 * kSecond, 1e9));  // same sample time: new reference again
        QCOMPARE(clock.start()->host, 10 * kSecond);
        // Measured from the last reference, sample 100 at 10 s: 24000 frames in half a second make
        // 48000. Either of the older references would give another figure.
        QCOMPARE(clock.observe(100 + 24000, 10 * kSecond + kSecond / 2, 1e9).value_or(0.0), 48000.0);
        QCOMPARE(DeviceClock::nearest(45825.0), 44100.0);  // a tie: the lower rate
    }

    void resamplerChangesOnlyForANewRate() {
        CallResampler r;
        // Before a rate is set there is nothing to convert from, so the result is empty. The same
        // goes for an empty block once the rate is known.
        QVERIFY(!r.convert(constant(480, 0.1f)));
        QVERIFY(!r.set(0));
        QVERIFY(!r.set(-1));
        // The return value says whether the rate changed, so setting 48000 again gives false, as
        // do zero and negative rates, which are refused.
        QVERIFY(r.set(48000));
        QVERIFY(!r.set(48000));
        QVERIFY(!r.convert({}));
        // Past the filter's start-up delay, one second at 48 kHz gives one second at 16 kHz.
        for (int i = 0; i < 100; ++i)
            r.convert(constant(480, 0.1f));
        size_t total = 0;
        for (int i = 0; i < 100; ++i)
            total += r.convert(constant(480, 0.1f)).value_or(std::vector<float>{}).size();
        // 100 blocks of 480 are 48000 samples, so about 16000 should come out. The margin of 500
        // allows for samples the filter gives a block earlier or later.
        QVERIFY2(total > 15500 && total < 16500, qPrintable(QString::number(total)));
        QVERIFY(r.set(44100));
        QCOMPARE(r.inRate(), 44100.0);
    }

    // What the tap does with each block, without a sound server.

    void firstAudibleBlockRecordsGrantedAndPostsOnce() {
        auto defaults = freshDefaults();
        VirtualClock clock;
        ProcessTapSource tap(defaults.get(), &clock);
        QSignalSpy heard(&Notifier::shared(), &Notifier::callAudioHeard);
        std::vector<float> levels;
        tap.setOnLevel([&](float l) { levels.push_back(l); });
        tap.setOnSamples([](std::span<const float>) {});
        // Sample and host times advance together, 480 frames for each 10,000,000 ns, which is a
        // steady 48 kHz.
        quint64 t = kSecond;
        tap.receive(constant(480, 0.000001f), 0, t);  // exactly the limit: not audible
        tap.receive(constant(480, 0.0f), 480, t + 10000000);
        // Events are handled before the zero is checked; otherwise a post still waiting in the
        // queue would go unnoticed.
        test::drainEvents();
        QCOMPARE(heard.count(), 0);
        QVERIFY(!defaults->contains(CallAudio::lastCheckKey));
        tap.receive(constant(480, 0.01f), 960, t + 20000000);
        tap.receive(constant(480, 0.5f), 1440, t + 30000000);
        QVERIFY(test::waitUntil([&] { return heard.count() >= 1 && defaults->contains(CallAudio::lastCheckKey); }, 30000));
        // The second audible block could have queued another post after the wait ended. Handling
        // events once more makes the count of 1 mean something.
        test::drainEvents();
        QCOMPARE(heard.count(), 1);
        QCOMPARE(CallAudio::lastState(*defaults), CallAudioState::granted);
        // The level is reported for the two inaudible blocks as well, so the 0.01 block sits at
        // index 2.
        QCOMPARE(levels.size(), size_t(4));
        QVERIFY(std::abs(levels[2] - 0.01f) < 1e-6f);
    }

    // A block at 0.8 is far above the audible limit, yet with the tap's own process included it
    // neither posts nor stores a state. The level still comes through, so a meter keeps working.
    void tapIncludingOurselvesNeverConfirms() {
        auto defaults = freshDefaults();
        VirtualClock clock;
        ProcessTapSource tap(defaults.get(), &clock);
        tap.setIncludesSelf(true);
        QSignalSpy heard(&Notifier::shared(), &Notifier::callAudioHeard);
        float peak = 0;
        tap.setOnLevel([&](float l) { peak = std::max(peak, l); });
        tap.receive(constant(480, 0.8f), 0, kSecond);
        test::drainEvents();
        QCOMPARE(heard.count(), 0);
        QVERIFY(!defaults->contains(CallAudio::lastCheckKey));
        QVERIFY(std::abs(peak - 0.8f) < 1e-6f);
    }

    void pausedTapProducesNothing() {
        auto defaults = freshDefaults();
        VirtualClock clock;
        ProcessTapSource tap(defaults.get(), &clock);
        int levels = 0;
        int blocks = 0;
        tap.setOnLevel([&](float) { ++levels; });
        tap.setOnSamples([&](std::span<const float>) { ++blocks; });
        tap.setPaused(true);
        // The block is loud enough to be recorded as granted if the pause let it through, so the
        // missing key shows that the permission check is skipped too.
        tap.receive(constant(4800, 0.5f), 0, kSecond);
        test::drainEvents();
        QCOMPARE(levels, 0);
        QCOMPARE(blocks, 0);
        QVERIFY(!defaults->contains(CallAudio::lastCheckKey));
    }

    void tapSwitchesToTheMeasuredRateOnce() {
        auto defaults = freshDefaults();
        VirtualClock clock;
        ProcessTapSource tap(defaults.get(), &clock);
        tap.setOnSamples([](std::span<const float>) {});
        // Opened at a nominal 48 kHz, really delivering 44.1 kHz in blocks of 441 frames.
        LogWatch log;
        double frames = 0;
        quint64 host = 100 * kSecond;
        // No converter yet: set one as opening would.
        QCOMPARE(tap.convertingFrom(), 0.0);
        tap.receive(constant(441, 0.1f), frames, host);  // no converter: nothing converted, still measured
        QCOMPARE(tap.convertingFrom(), 0.0);
        // 441 frames each 10 ms are 44100 per second. 120 blocks last 1.2 s, so the half-second
        // window closes twice, after blocks 50 and 100. The second result equals the first and
        // must not be logged again.
        for (int i = 1; i <= 120; ++i) {
            frames += 441;
            host += kSecond / 100;
            tap.receive(constant(441, 0.1f), frames, host);
        }
        QCOMPARE(log.count(QStringLiteral("call tap: device rate now 44100.0 Hz")), 1);
        // The count by prefix also catches a switch to some other rate, which the exact line above
        // would miss.
        QCOMPARE(log.countStarting(QStringLiteral("call tap: device rate now ")), 1);
        // The measured rate alone is enough to set up the converter, which was absent (0) before
        // the loop.
        QCOMPARE(tap.convertingFrom(), 44100.0);
    }
};

VELMO_TEST_CLASS(CallAudioTest)
#include "CallAudioTest.moc"
