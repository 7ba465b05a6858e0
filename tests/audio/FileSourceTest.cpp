// Replaying a WAV file into the cutter at real-time speed on the virtual clock: pacing, the
// three sides, pausing, the end of the file with and without an owner, stopping, bad files.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <sys/stat.h>

#include "audio/AudioSignals.h"
#include "audio/capture/FileSource.h"
#include "audio/cutting/Utterancer.h"
#include "audio/cutting/Wav.h"
#include "platform/PlatformError.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

// Lets Qt carry the optional side through a data column and QFETCH in the sides test. The macro
// has to stand at global scope, outside the namespaces.
Q_DECLARE_METATYPE(std::optional<Speaker>)

namespace {

// The 16-bit round trip of a signal, as the replay will deliver it.
std::vector<float> asStored(const std::vector<float>& s) { return Wav::decode(Wav::encode(s)); }

}  // namespace

// The tests run on a virtual clock: running start() only gets the replay going, and audio moves
// when the test advances the clock. The number of pending timers then shows whether a replay has
// really let go of it.
class FileSourceTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

    // The folder is shared by the whole class, so each caller picks its own file name to keep the
    // signals apart.
    QString write(const QString& name, const std::vector<float>& samples) {
        const QString path = dir_.filePath(name);
        Wav::write(path, samples);
        return path;
    }

private slots:
    void replaysAtRealTimeSpeed() {
        const QString path = write("ten.wav", test::tone(500, 0.3f));  // 10 s
        // 500 frames of 320 samples are 160000 samples; at 2 bytes each that is 320000 bytes after
        // the 44-byte header.
        QCOMPARE(QFile(path).size(), 44 + 320000);
        VirtualClock clock;
        Utterancer cutter;
        std::vector<float> fed;
        cutter.onSamples = [&fed](std::span<const float> b) { fed.insert(fed.end(), b.begin(), b.end()); };
        FileSource source(path, std::nullopt, &clock);
        int ended = 0;
        source.onEnd = [&ended] { ++ended; };
        test::runTask(source.start(&cutter));
        QVERIFY(fed.empty());
        clock.advance(100);
        // A tick feeds 0.1 s of sound, 1600 samples at 16 kHz.
        QCOMPARE(fed.size(), size_t(1600));  // the first tick, 0.1 s after the start
        clock.advance(9900);
        QCOMPARE(fed.size(), size_t(160000));  // 100 ticks
        // The whole signal has been fed, but the source finds out that the file is over only on
        // the next tick, so the end has not been reported yet.
        QCOMPARE(ended, 0);
        clock.advance(100);  // the 101st tick ends the replay
        QCOMPARE(ended, 1);
        QVERIFY(!source.running());
        clock.advance(1000);
        QCOMPARE(ended, 1);
        // A timer left running after the end would keep waking a finished replay.
        QCOMPARE(clock.pendingTimers(), 0);
        // The comparison is with the signal after its own trip through 16 bits, since the rounding
        // makes the fed samples differ from the original floats.
        QVERIFY(fed == asStored(test::tone(500, 0.3f)));
    }

    void sides_data() {
        QTest::addColumn<std::optional<Speaker>>("side");
        QTest::newRow("unsided") << std::optional<Speaker>();
        QTest::newRow("microphone") << std::optional<Speaker>(Speaker::me);
        QTest::newRow("meeting audio") << std::optional<Speaker>(Speaker::them);
    }

    void sides() {
        QFETCH(std::optional<Speaker>, side);
        // The second utterance runs to the end of the file: only the end-of-file cut delivers it.
        const QString path = write("sides.wav", test::render({{100, 0}, {50, 0.5f}, {100, 0}, {50, 0.5f}}));
        VirtualClock clock;
        Utterancer cutter;
        QList<Utterancer::Utterance> got;
        cutter.onUtterance = [&got](const Utterancer::Utterance& u) { got.append(u); };
        FileSource source(path, side, &clock);
        test::runTask(source.start(&cutter));
        // The file lasts 6 s, so 60 ticks feed it and the extra 100 ms brings the tick that ends
        // it. No onEnd is set here, which is why the source itself has the cutter deliver the last
        // utterance.
        clock.advance(6000 + 100);
        QCOMPARE(got.size(), 2);
        for (const auto& u : got)
            QCOMPARE(u.speaker, side);
        // The second tone starts at 100 + 50 + 100 = 250 frames, or 5000 ms. The utterance begins
        // 7 frames (140 ms) earlier with its pre-roll, at 4860.
        QCOMPARE(got[1].startMs, 4860);
        // 7 frames of pre-roll and 50 of tone make 57, and a frame of 320 samples takes 640 bytes.
        QCOMPARE(got[1].wav.size(), 44 + 640 * 57);  // pre-roll and tone, no trailing quiet
    }

    // Setting onEnd makes the caller the owner of the ending: the source reports the end and
    // leaves the open utterance in the cutter, where the owner can still cut it.
    void ownerFlushesTheLastUtterance() {
        const QString path = write("owner.wav", test::render({{100, 0}, {50, 0.5f}}));
        VirtualClock clock;
        Utterancer cutter;
        int delivered = 0;
        cutter.onUtterance = [&delivered](const Utterancer::Utterance&) { ++delivered; };
        FileSource source(path, std::nullopt, &clock);
        bool ended = false;
        source.onEnd = [&ended] { ended = true; };
        test::runTask(source.start(&cutter));
        // 150 frames are 3 s of sound, and the tick at 3.1 s ends the replay.
        clock.advance(3100);
        QVERIFY(ended);
        QCOMPARE(delivered, 0);
        QVERIFY(cutter.inSpeech());  // left for the owner's stop to cut
    }

    void pauseHoldsThePlace() {
        const std::vector<float> signal = test::tone(100, 0.2f, 300);  // 2 s
        const QString path = write("pause.wav", signal);
        VirtualClock clock;
        Utterancer cutter;
        std::vector<float> fed;
        cutter.onSamples = [&fed](std::span<const float> b) { fed.insert(fed.end(), b.begin(), b.end()); };
        FileSource source(path, std::nullopt, &clock);
        bool ended = false;
        source.onEnd = [&ended] { ended = true; };
        test::runTask(source.start(&cutter));
        clock.advance(1000);
        source.setPaused(true);
        clock.advance(5000);
        // Just the first second has been fed; the 5 s on the clock during the pause add nothing.
        QCOMPARE(fed.size(), size_t(16000));
        source.setPaused(false);
        clock.advance(1000);
        // The second half arrives at normal speed. If the source caught up on the paused time, the
        // replay would be over by now.
        QVERIFY(!ended);
        clock.advance(100);
        QVERIFY(ended);  // 2.1 s of replay plus 5 s of pause
        QVERIFY(fed == asStored(signal));  // nothing lost, nothing repeated
    }

    // Stopping differs from reaching the end: onEnd is not called and the open utterance is not
    // cut.
    void stopEndsForGood() {
        const QString path = write("stop.wav", test::render({{100, 0}, {50, 0.5f}}));
        VirtualClock clock;
        Utterancer cutter;
        size_t fed = 0;
        int delivered = 0;
        cutter.onSamples = [&fed](std::span<const float> b) { fed += b.size(); };
        cutter.onUtterance = [&delivered](const Utterancer::Utterance&) { ++delivered; };
        FileSource source(path, std::nullopt, &clock);
        bool ended = false;
        source.onEnd = [&ended] { ended = true; };
        test::runTask(source.start(&cutter));
        // At 2.5 s the replay is in the middle of the tone, which starts at 2 s, so an utterance
        // is under way when it stops.
        clock.advance(2500);
        source.stop();
        const size_t before = fed;
        clock.advance(5000);
        QCOMPARE(fed, before);
        QVERIFY(!ended);
        QCOMPARE(delivered, 0);
        QCOMPARE(clock.pendingTimers(), 0);
    }

    void goneCutterEndsQuietly() {
        const QString path = write("gone.wav", test::tone(50, 0.3f));
        VirtualClock clock;
        // Held by pointer so that the test can destroy the cutter while the source is still
        // replaying into it.
        auto cutter = std::make_unique<Utterancer>();
        FileSource source(path, std::nullopt, &clock);
        bool ended = false;
        source.onEnd = [&ended] { ended = true; };
        test::runTask(source.start(cutter.get()));
        clock.advance(300);
        cutter.reset();
        // The file has 1 s of sound and 0.3 s was played, so a replay that went on without its
        // cutter would have reached the end and called onEnd.
        clock.advance(2000);
        QVERIFY(!ended);
        QCOMPARE(clock.pendingTimers(), 0);
    }

    void shortOrMissingFiles() {
        VirtualClock clock;
        Utterancer cutter;
        {
            FileSource source(dir_.filePath("missing.wav"), std::nullopt, &clock);
            // A file that cannot be read fails in start() itself, before a timer is set, so the
            // caller learns of it at once.
            QVERIFY_THROWS_EXCEPTION(PlatformError, test::runTask(source.start(&cutter)));
            QCOMPARE(clock.pendingTimers(), 0);
        }
        const QString header = dir_.filePath("header.wav");
        // A header without samples is still a valid file: start() succeeds and the end comes
        // through onEnd, not as an error.
        QVERIFY(Wav::write(header, {}));
        FileSource source(header, std::nullopt, &clock);
        bool ended = false;
        source.onEnd = [&ended] { ended = true; };
        test::runTask(source.start(&cutter));
        clock.advance(99);
        QVERIFY(!ended);
        clock.advance(1);
        QVERIFY(ended);  // the first tick finds nothing to replay
    }

    // A replay of something that is not a file fails at once instead of blocking on a FIFO
    // without a writer or reading an endless device into memory.
    void onlyRegularFilesAreReplayed_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        QTest::newRow("endless device") << "/dev/zero" << "not a regular file";
        QTest::newRow("FIFO without a writer") << "FIFO" << "not a regular file";
        QTest::newRow("folder") << "FOLDER" << "not a regular file";
    }
    void onlyRegularFilesAreReplayed() {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        // The table holds placeholder words for what has to be made in the temporary folder.
        // QFETCH gives a local copy, so the path can be replaced here.
        if (path == "FIFO") {
            path = dir_.filePath("replay.fifo");
            // mkfifo fails if the name already exists, so any leftover is removed first.
            QFile::remove(path);
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (path == "FOLDER") {
            path = dir_.path();
        }
        VirtualClock clock;
        Utterancer cutter;
        FileSource source(path, std::nullopt, &clock);
        try {
            test::runTask(source.start(&cutter));
            // QFAIL leaves the test, so the timer check below is reached only after the expected
            // exception.
            QFAIL("started");
        } catch (const PlatformError& e) {
            QCOMPARE(e.description, "could not read " + path + ": " + reason);
        }
        QCOMPARE(clock.pendingTimers(), 0);
    }

    // Each row changes one field of a header that could otherwise be played, so a refusal can only
    // come from that field.
    void otherWavFormatsAreRefused_data() {
        QTest::addColumn<int>("offset");  // header byte changed
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("bytes");   // 2 or 4: width of the field
        QTest::newRow("22.05 kHz") << 24 << 22050 << 4;
        QTest::newRow("stereo") << 22 << 2 << 2;
        QTest::newRow("8-bit") << 34 << 8 << 2;
        QTest::newRow("float") << 20 << 3 << 2;
    }

    void otherWavFormatsAreRefused() {
        QFETCH(int, offset);
        QFETCH(int, value);
        QFETCH(int, bytes);
        QByteArray wav = Wav::encode(std::vector<float>(1600, 0.1f));
        // The width matters: four bytes written for the channel count at offset 22 would run into
        // the sample rate at 24, and the row would then test two changes at once.
        if (bytes == 2)
            qToLittleEndian<quint16>(static_cast<quint16>(value), wav.data() + offset);
        else
            qToLittleEndian<quint32>(static_cast<quint32>(value), wav.data() + offset);
        const QString path = dir_.filePath("other.wav");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(wav);
        f.close();
        VirtualClock clock;
        Utterancer cutter;
        FileSource source(path, std::nullopt, &clock);
        try {
            test::runTask(source.start(&cutter));
            QFAIL("started");
        } catch (const PlatformError& e) {
            // The message is shown to the user, so its wording and the path at its end are
            // compared exactly.
            QCOMPARE(e.description, "16 kHz 모노 16비트 WAV 파일만 재생할 수 있어요: " + path);
        }
        QCOMPARE(clock.pendingTimers(), 0);
    }

    void oddByteIsIgnored() {
        QByteArray bytes = Wav::encode(std::vector<float>{0.5f, -0.25f});
        // The data now has 5 bytes, which make two 16-bit samples and one byte over.
        bytes.append(char(0x7f));
        const auto samples = FileSource::samplesOf(bytes);
        QCOMPARE(samples.size(), size_t(2));
        // Encoding cuts towards zero: 0.5 * 32767 = 16383.5 becomes 16383, and -0.25 * 32767 =
        // -8191.75 becomes -8191. Rounding to the nearest value would fail here.
        QCOMPARE(samples[0], 16383 / 32767.0f);
        QCOMPARE(samples[1], -8191 / 32767.0f);
    }
};

VELMO_TEST_CLASS(FileSourceTest)
#include "FileSourceTest.moc"
