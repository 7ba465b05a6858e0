// The player through the real sound server: what the null sink plays, recorded from its
// monitor, is the recording from the requested millisecond, and twice the speed gives half
// the sound.
// ctest-labels: pulse
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "meetingpage/PlaybackFixtures.h"
#include "meetingpage/playback/JoinedDecoder.h"
#include "meetingpage/playback/RecordingPlayer.h"
#include "meetingpage/playback/RecordingTimeline.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

// Records the default sink's monitor as 16 kHz mono float while it runs. The test sink
// never rewinds (see scripts/test-services), so the monitor hears a new stream from its
// first sample and the recorder's buffer can be roomy for a busy machine.
class MonitorRecording {
public:
    MonitorRecording() {
        parec_.start(QStringLiteral("parec"), {QStringLiteral("-d"), QStringLiteral("@DEFAULT_MONITOR@"),
                                               QStringLiteral("--format=float32le"), QStringLiteral("--rate=16000"),
                                               QStringLiteral("--channels=1"), QStringLiteral("--raw"),
                                               QStringLiteral("--latency-msec=250")});
    }
    bool started() { return parec_.waitForStarted(5000); }
    std::vector<float> finish() {
        parec_.terminate();
        parec_.waitForFinished(5000);
        const QByteArray bytes = parec_.readAllStandardOutput();
        const auto* f = reinterpret_cast<const float*>(bytes.constData());
        return {f, f + bytes.size() / 4};
    }

private:
    QProcess parec_;
};

}  // namespace

class PlayerSoundTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QStringList parts;

private slots:
    void initTestCase() {
        if (QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty())
            QSKIP("parec is not installed");
        parts = record(dir.filePath("sound.caf"), 66);
        QCOMPARE(parts.size(), 2);
    }

    void playsFromTheRequestedMillisecond() {
        MonitorRecording monitor;
        QVERIFY(monitor.started());
        QTest::qWait(500);  // the monitor is running before the sound starts
        RecordingPlayer player;
        player.play("m", parts, 61250);
        QVERIFY(waitUntil([&] { return player.positionMs() > 61250 + 1200; }, 30000));
        player.stop();
        QTest::qWait(200);
        const auto heard = monitor.finish();

        // Where the sound begins in what the monitor heard.
        size_t onset = 0;
        while (onset < heard.size() && std::abs(heard[onset]) < 0.02f)
            ++onset;
        // The first 100 ms: the server holds them before it starts, so a busy machine cannot
        // put a gap into them (it can later, where the sink's feed ran late).
        constexpr size_t window = 1600;
        QVERIFY2(onset + window < heard.size(), "no sound reached the sink");

        // Which moment of the recording that is: the best match of those 100 ms.
        JoinedDecoder decoder(RecordingTimeline::load(parts));
        const qint64 expected = 61250 * 16;
        decoder.seek(expected - 4800);
        std::vector<float> source;
        while (source.size() < window + 9600) {
            const auto block = decoder.read(4096);
            QVERIFY(!block.empty());
            source.insert(source.end(), block.begin(), block.end());
        }
        double bestScore = -1;
        qint64 best = 0;
        for (qint64 lag = 0; lag <= 9600; ++lag) {
            double dot = 0, a = 0, b = 0;
            for (size_t i = 0; i < window; ++i) {
                const double x = heard[onset + i], y = source[size_t(lag) + i];
                dot += x * y;
                a += x * x;
                b += y * y;
            }
            const double score = dot / std::sqrt(a * b + 1e-12);
            if (score > bestScore) {
                bestScore = score;
                best = lag;
            }
        }
        const double offsetMs = double(expected - 4800 + best - expected) / 16.0;
        QVERIFY2(bestScore > 0.8, qPrintable(QString::number(bestScore)));
        QVERIFY2(std::abs(offsetMs) <= 10, qPrintable(QStringLiteral("off by %1 ms").arg(offsetMs)));
    }

    void twiceTheSpeedTakesHalfTheTime() {
        MonitorRecording monitor;
        QVERIFY(monitor.started());
        QTest::qWait(500);  // the monitor is running before the sound starts
        RecordingPlayer player;
        player.setRate(2.0f);
        player.play("m", parts, 62000);  // 4 s of sound left
        QVERIFY(waitUntil([&] { return player.playing(); }, 30000));
        QVERIFY(waitUntil([&] { return !player.playing(); }, 30000));
        QTest::qWait(500);  // the sink's last buffer reaches the monitor
        const auto heard = monitor.finish();
        QCOMPARE(player.positionMs(), player.durationMs());

        // How much sound came out, counted in 10 ms windows of the never-silent sweep: the
        // 4 s left at twice the speed are 2 s of sound (at normal speed 4 s). A busy machine
        // can only add silence between windows, never sound, so this holds under any load.
        int sounding = 0;
        for (size_t at = 0; at + 160 <= heard.size(); at += 160) {
            double energy = 0;
            for (size_t i = at; i < at + 160; ++i)
                energy += double(heard[i]) * heard[i];
            if (std::sqrt(energy / 160) > 0.05)
                ++sounding;
        }
        QVERIFY2(sounding > 150 && sounding < 260, qPrintable(QStringLiteral("%1 windows of sound").arg(sounding)));
    }

    // A sound server that ran dry waits for its start threshold before it plays on; when it
    // runs dry with less than that left of the recording, the player still reaches the end.
    void runningDryNearTheEndStillEnds() {
        RecordingPlayer player;
        player.play("m", parts, 65000);  // 1 s of sound left
        QVERIFY(waitUntil([&] { return player.positionMs() >= 65780; }, 30000));
        QThread::msleep(600);  // the main thread feeds the sink: the server runs dry
        QVERIFY(waitUntil([&] { return !player.playing(); }, 30000));
        QCOMPARE(player.positionMs(), player.durationMs());
    }
};

VELMO_TEST_CLASS(PlayerSoundTest)
#include "PlayerSoundTest.moc"
