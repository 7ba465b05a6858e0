// The player over recordings made by the project's recorder, on a fake sink and the virtual
// clock: loading and its generations, seeks, toggles, the end of the item, the position
// counted from the frames played, and the meeting-started notification.
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "archive/store/RecordingState.h"
#include "meetingpage/PlaybackFixtures.h"
#include "meetingpage/playback/JoinedDecoder.h"
#include "meetingpage/playback/RecordingPlayer.h"
#include "meetingpage/playback/RecordingTimeline.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Notifier.h"
#include "support/TaskTestUtil.h"
#include "support/LogWatch.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

// Plays recordings through a fake sink and compares the frames it was handed with a plain decode
// of the same files. A test usually calls play, waits for the load in real time, takes frames from
// the sink, then moves the virtual clock one tick so that the position catches up. The recordings
// are made once in initTestCase and shared, so a test must not change them. Offsets into a later
// part subtract the decoded lengths of the parts before it, because a part need not end on the
// nominal second.
std::vector<float> slice(const std::vector<float>& v, size_t from, size_t n) {
    return {v.begin() + std::ptrdiff_t(from), v.begin() + std::ptrdiff_t(std::min(v.size(), from + n))};
}

// The player with its fake sinks: every sink it makes is kept for the test to drive.
struct Rig {
    VirtualClock clock;
    // Plain pointers to sinks the player owns: an entry is usable only while the player keeps that
    // sink, but the list's size still counts every sink made.
    QList<FakeSink*> sinks;
    // Declared last so that it is destroyed first, while the clock and the list its factory uses
    // still exist.
    std::unique_ptr<RecordingPlayer> player;
    explicit Rig(QAudioFormat format = monoFloat16k()) {
        // The factory keeps this Rig's address, so a Rig has to stay where it was built.
        player = std::make_unique<RecordingPlayer>(&clock, [this, format]() {
            auto sink = std::make_unique<FakeSink>(format);
            sinks.append(sink.get());
            return sink;
        });
    }
    // Needs a sink to exist, so call it after waitLoaded: the player makes none while it is still
    // loading.
    FakeSink& sink() { return *sinks.last(); }
    bool waitLoaded() { return waitUntil([&] { return player->loaded(); }); }
    void tick() { clock.advance(RecordingPlayer::tickMs); }
};

using velmo::test::LogWatch;

}  // namespace

class RecordingPlayerTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QStringList longParts;    // 130 s: 60 + 60 + 10
    QStringList brokenParts;  // 1 + (truncated) + 0.5 s
    QStringList shortParts;   // 2 s

private slots:
    void initTestCase() {
        longParts = record(dir.filePath("long.caf"), 130);
        QCOMPARE(longParts.size(), 3);
        // Cutting every second turns 2.5 s into parts of 1, 1 and 0.5 s, which leaves a readable
        // part on each side of the one damaged below.
        brokenParts = record(dir.filePath("broken.caf"), 2.5, 1);
        QCOMPARE(brokenParts.size(), 3);
        QFile middle(brokenParts[1]);
        QVERIFY(middle.open(QIODevice::ReadWrite));
        // The file stays in place but holds no readable sound, a different failure from a missing
        // file.
        QVERIFY(middle.resize(10));
        shortParts = record(dir.filePath("short.caf"), 2);
        QCOMPARE(shortParts.size(), 1);
    }

    void timelineSkipsAnUnreadablePartWithoutAGap() {
        const auto timeline = RecordingTimeline::load(brokenParts);
        QCOMPARE(timeline.parts.size(), 2);
        // A part ends on a whole packet, so its length is read, not assumed to be the cut's.
        const auto firstFrames = qint64(decodeFile(brokenParts[0]).size());
        QCOMPARE(timeline.totalFrames(), firstFrames + qint64(decodeFile(brokenParts[2]).size()));
        // The third file takes index 1 and starts right where the first ends, so the damaged
        // second leaves no hole in the frame count.
        QCOMPARE(timeline.parts[1].start, firstFrames);

        JoinedDecoder decoder(timeline);
        std::vector<float> all;
        // An empty block means the end of the whole timeline, not of one part, so this loop reads
        // over the join.
        for (auto block = decoder.read(3000); !block.empty(); block = decoder.read(3000))
            all.insert(all.end(), block.begin(), block.end());
        auto want = decodeFile(brokenParts[0]);
        const auto third = decodeFile(brokenParts[2]);
        want.insert(want.end(), third.begin(), third.end());
        QCOMPARE(all.size(), want.size());
        QVERIFY(all == want);
    }

    void seekIsFrameExactAcrossParts() {
        JoinedDecoder decoder(RecordingTimeline::load(longParts));
        QCOMPARE(decoder.timeline().totalFrames(), 130 * 16000);
        const auto first = decodeFile(longParts[0]);
        const auto second = decodeFile(longParts[1]);
        // Across the boundary between the first two parts.
        decoder.seek(qint64(first.size()) - 100);
        std::vector<float> got;
        // One read may give fewer frames than asked, so it repeats until it has 300: the last 100
        // of the first part and the first 200 of the second.
        while (got.size() < 300) {
            const auto block = decoder.read(int(300 - got.size()));
            got.insert(got.end(), block.begin(), block.end());
        }
        auto want = slice(first, first.size() - 100, 100);
        const auto head = slice(second, 0, 200);
        want.insert(want.end(), head.begin(), head.end());
        QVERIFY(got == want);
    }

    void durationCountsOnlyReadableParts() {
        const size_t readable = decodeFile(brokenParts[0]).size() + decodeFile(brokenParts[2]).size();
        // At 16 kHz a millisecond is 16 frames; the division drops a started millisecond, and the
        // player has to round the same way.
        const int readableMs = int(readable / 16);
        Rig rig;
        rig.player->play("m", brokenParts, 0);
        // The duration is already known when play returns, before the load has finished.
        QCOMPARE(rig.player->durationMs(), readableMs);
        QCOMPARE(rig.player->meetingID(), QString("m"));
        QVERIFY(rig.player->playing());
        QVERIFY(rig.waitLoaded());
        // Asks for more than the roughly 24000 frames there are, so the size that comes back is
        // all the player had to give.
        const auto heard = rig.sink().play(30000);
        QCOMPARE(heard.size(), readable);
        rig.tick();
        QVERIFY(!rig.player->playing());
        QCOMPARE(rig.player->positionMs(), readableMs);
    }

    void playsFrom125sExactly() {
        Rig rig;
        rig.player->play("m", longParts, 125000);
        QCOMPARE(rig.player->durationMs(), 130000);
        QVERIFY(rig.waitLoaded());
        QCOMPARE(rig.sinks.size(), 1);
        const auto heard = rig.sink().play(16000);
        const auto third = decodeFile(longParts[2]);
        const size_t thirdStart = decodeFile(longParts[0]).size() + decodeFile(longParts[1]).size();
        // 125 s is frame 2000000 of the whole; taking off the real start of the third part gives
        // the place inside that file.
        QVERIFY(heard == slice(third, 125 * 16000 - thirdStart, 16000));
        rig.tick();
        QCOMPARE(rig.player->positionMs(), 126000);
    }

    void aSeekDuringLoadingWins() {
        Rig rig;
        rig.player->play("m", longParts, 0);
        rig.player->seek(61250);
        // The new position shows at once, while the load begun for position 0 is still under way.
        QCOMPARE(rig.player->positionMs(), 61250);
        QVERIFY(rig.waitLoaded());
        const auto heard = rig.sink().play(1600);
        const auto second = decodeFile(longParts[1]);
        // 61250 ms is frame 980000, just inside the second part. The 1600 frames heard are 100 ms,
        // hence 61350 after the tick.
        QVERIFY(heard == slice(second, 61250 * 16 - decodeFile(longParts[0]).size(), 1600));
        rig.tick();
        QCOMPARE(rig.player->positionMs(), 61350);
    }

    void positionCountsPlayedFramesNotBufferedOnes() {
        Rig rig;
        rig.player->play("m", longParts, 10000);
        QVERIFY(rig.waitLoaded());
        QSignalSpy moved(rig.player.get(), &RecordingPlayer::positionMsChanged);
        rig.tick();
        rig.tick();
        QCOMPARE(moved.count(), 0);  // nothing played: nothing published
        // Pulling hands the sink 1 s, hearing plays half of it: only those 8000 frames count,
        // 10000 + 500 ms. The later hear plays the rest and gives 11000.
        rig.sink().pull(16000);
        rig.sink().hear(8000);
        rig.tick();
        QCOMPARE(rig.player->positionMs(), 10500);
        QCOMPARE(moved.count(), 1);
        rig.tick();
        QCOMPARE(moved.count(), 1);  // unchanged millisecond: no notification
        rig.sink().hear();
        rig.tick();
        QCOMPARE(rig.player->positionMs(), 11000);
    }

    void aSeekWhilePlayingRestartsTheSound() {
        Rig rig;
        rig.player->play("m", longParts, 0);
        QVERIFY(rig.waitLoaded());
        rig.sink().play(1600);
        rig.player->seek(120000);
        QCOMPARE(rig.player->positionMs(), 120000);
        const auto heard = rig.sink().play(800);
        const size_t thirdStart = decodeFile(longParts[0]).size() + decodeFile(longParts[1]).size();
        // The first frames after the seek must already be those of 120 s; nothing queued from the
        // old place may come out before them.
        QVERIFY(heard == slice(decodeFile(longParts[2]), 120 * 16000 - thirdStart, 800));
        // Targets are clamped to the item: 999999 becomes 130000 and -5 becomes 0. Neither seek
        // clears playing; no tick falls between them.
        rig.player->seek(999999);
        QCOMPARE(rig.player->positionMs(), 130000);
        rig.player->seek(-5);
        QCOMPARE(rig.player->positionMs(), 0);
        QVERIFY(rig.player->playing());
    }

    void toggleDuringLoadingOnlyFlipsPlaying() {
        Rig rig;
        rig.player->play("m", longParts, 3000);
        rig.player->toggle();
        QVERIFY(!rig.player->playing());
        QVERIFY(rig.waitLoaded());
        // The load still finishes and makes its sink while paused, but must not start it; the
        // toggle below does that.
        QCOMPARE(rig.sink().starts, 0);  // loaded paused at the start position
        QCOMPARE(rig.player->positionMs(), 3000);
        rig.tick();
        QCOMPARE(rig.player->positionMs(), 3000);
        rig.player->toggle();
        QVERIFY(rig.player->playing());
        const auto heard = rig.sink().play(160);
        QVERIFY(heard == slice(decodeFile(longParts[0]), 3 * 16000, 160));
    }

    void pauseAndResumeContinueWhereTheSoundWas() {
        Rig rig;
        rig.player->play("m", longParts, 0);
        QVERIFY(rig.waitLoaded());
        const auto first = rig.sink().play(4000);
        rig.sink().pull(4000);  // pulled but still buffered when paused: not heard
        rig.player->toggle();
        QVERIFY(!rig.player->playing());
        QCOMPARE(rig.player->positionMs(), 250);
        QVERIFY(!rig.sink().pulling());
        rig.clock.advance(1000);
        QCOMPARE(rig.player->positionMs(), 250);
        rig.player->toggle();
        const auto second = rig.sink().play(4000);
        // Resuming goes back to frame 4000, the last one heard (250 ms), not to 8000, the last one
        // pulled; otherwise the pause would swallow a quarter of a second.
        QVERIFY(second == slice(decodeFile(longParts[0]), 4000, 4000));
    }

    void endOfItemThenToggleStartsFromZero() {
        Rig rig;
        rig.player->play("m", shortParts, 1000);
        QVERIFY(rig.waitLoaded());
        const auto rest = rig.sink().play(100000);
        // Starting at 1 s of 2 s leaves 16000 frames, however many are asked for.
        QCOMPARE(rest.size(), size_t(16000));
        rig.tick();
        QVERIFY(!rig.player->playing());
        QCOMPARE(rig.player->positionMs(), rig.player->durationMs());
        QCOMPARE(rig.player->meetingID(), QString("m"));
        // Reaching the end keeps the item loaded, which is why the toggle can play it again
        // without another wait for a load.
        QVERIFY(rig.player->loaded());
        rig.player->toggle();
        QVERIFY(rig.player->playing());
        QCOMPARE(rig.player->positionMs(), 0);
        const auto again = rig.sink().play(320);
        QVERIFY(again == slice(decodeFile(shortParts[0]), 0, 320));
    }

    void twoQuickPlaysInstallOnlyTheSecond() {
        Rig rig;
        rig.player->play("a", longParts, 0);
        rig.player->play("b", shortParts, 500);
        QVERIFY(rig.waitLoaded());
        QTest::qWait(200);  // let the first load finish too
        // A single sink shows that the load of "a" was dropped before it got as far as making one.
        QCOMPARE(rig.sinks.size(), 1);
        QCOMPARE(rig.player->meetingID(), QString("b"));
        QCOMPARE(rig.player->durationMs(), 2000);
        const auto heard = rig.sink().play(160);
        QVERIFY(heard == slice(decodeFile(shortParts[0]), 8000, 160));
    }

    void stopDuringALoadDropsIt() {
        Rig rig;
        const quint64 before = rig.player->generation();
        rig.player->play("m", longParts, 0);
        rig.player->stop();
        // Play counts twice because it stops whatever came before it.
        QCOMPARE(rig.player->generation(), before + 3);  // stop, play, stop
        // Loading does not follow the virtual clock, so real time has to pass for a late result to
        // show up.
        QTest::qWait(300);
        QVERIFY(!rig.player->loaded());
        QVERIFY(rig.sinks.isEmpty());
        QVERIFY(rig.player->meetingID().isEmpty());
        QCOMPARE(rig.player->durationMs(), 0);
        QVERIFY(!rig.player->playing());
    }

    void aPlayerGoneBeforeItsLoadEndsIsLeftAlone() {
        Rig rig;
        rig.player->play("m", longParts, 0);
        rig.player.reset();
        // The wait also runs the event loop, so a load that ends after the player is gone has its
        // chance to be delivered and must do nothing.
        QTest::qWait(300);
        QVERIFY(rig.sinks.isEmpty());
    }

    void aMeetingStartStopsPlayback() {
        Rig rig;
        rig.player->play("m", longParts, 0);
        QVERIFY(rig.waitLoaded());
        rig.sink().play(1600);
        Notifier::shared().postMeetingStarted();
        // Checked without any wait: the stop happens inside the notification call itself.
        QVERIFY(!rig.player->playing());
        QVERIFY(rig.player->meetingID().isEmpty());
        QCOMPARE(rig.player->positionMs(), 0);
        QVERIFY(!rig.player->loaded());
        QCOMPARE(rig.clock.pendingTimers(), 0);  // the ticker is gone too
    }

    void aLoadWithoutAudioIsLoggedAndGoesIdle() {
        LogWatch log;
        Rig rig;
        // Both ways of having no sound together: a file that does not exist and one cut to ten
        // bytes.
        rig.player->play("20260105-090000", {dir.filePath("missing.caf"), brokenParts[1]}, 0);
        QCOMPARE(rig.player->durationMs(), 0);
        QVERIFY(waitUntil([&] { return rig.player->meetingID().isEmpty(); }));
        QVERIFY(log.lines().contains("recording load failed: 20260105-090000"));
        QVERIFY(rig.sinks.isEmpty());
    }

    void theTickerRunsOnlyWhilePlaying() {
        Rig rig;
        QCOMPARE(rig.clock.pendingTimers(), 0);
        rig.player->play("m", longParts, 0);
        QVERIFY(rig.waitLoaded());
        QCOMPARE(rig.clock.pendingTimers(), 1);
        QCOMPARE(rig.clock.nextTimerIn(), RecordingPlayer::tickMs);
        rig.player->toggle();
        // Pausing removes the timer rather than letting it tick idly.
        QCOMPARE(rig.clock.pendingTimers(), 0);
    }

    void fasterSpeedsCountSourceFramesAndKeepTheirPlace() {
        Rig rig;
        rig.player->play("m", longParts, 20000);
        QVERIFY(rig.waitLoaded());
        rig.player->setRate(2.0f);
        QCOMPARE(rig.sinks.size(), 1);
        // 8000 frames at the sink cover 16000 of the recording at double speed, so the position
        // moves 1000 ms, from 20000 to 21000.
        rig.sink().play(8000);  // 0.5 s heard at twice the speed
        rig.tick();
        QCOMPARE(rig.player->positionMs(), 21000);
        rig.player->nextRate();  // 2 → 1: carries on from 21 s
        QCOMPARE(rig.player->rate(), 1.0f);
        const auto heard = rig.sink().play(160);
        // Back at normal speed the sound is again frame for frame the decoded one, starting at
        // exactly 21 s.
        QVERIFY(heard == slice(decodeFile(longParts[0]), 21 * 16000, 160));
    }

    void volumeGoesToTheSink() {
        Rig rig;
        // Set before there is a sink, so the player has to remember it and apply it to the one the
        // load makes; the second call reaches a sink already in use.
        rig.player->setVolume(0.25f);
        rig.player->play("m", shortParts, 0);
        QVERIFY(rig.waitLoaded());
        QCOMPARE(rig.sink().volume, 0.25f);
        rig.player->setVolume(0.5f);
        QCOMPARE(rig.sink().volume, 0.5f);
    }

    void durationIsTheRecordingsSeconds() {
        QCOMPARE(RecordingState::seconds(longParts), 130.0);
    }
};

VELMO_TEST_CLASS(RecordingPlayerTest)
#include "RecordingPlayerTest.moc"
