// The player's pure parts: the word and the speaker at a position, the time label, the
// speed cycle and the bounds of a seek.
#include <QTest>

#include "meetingpage/playback/RecordingPlayer.h"
#include "platform/Clock.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

// Words are created only when starts are given. Otherwise the field stays absent, which is how a
// line without word timing looks to the lookups. Each word lasts 100 ms from its start.
TranscriptLine line(const QString& key, std::optional<qint64> audioAt, QList<qint64> wordStarts = {},
                    std::optional<QString> voice = std::nullopt) {
    TranscriptLine l;
    l.key = key;
    l.audioAt = audioAt;
    l.voice = voice;
    if (!wordStarts.isEmpty()) {
        l.words.emplace();
        for (qint64 s : wordStarts)
            l.words->append(SpokenWord{QStringLiteral("w"), s, s + 100});
    }
    return l;
}

}  // namespace

// Lets a test data column carry the optional result, so a row can expect no word at all.
Q_DECLARE_METATYPE(std::optional<CurrentWord>)

class PlayerLookupsTest : public QObject {
    Q_OBJECT
private slots:
    void currentWord_data() {
        QTest::addColumn<QList<TranscriptLine>>("lines");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<std::optional<CurrentWord>>("want");
        // The line's own offset, 900, is earlier than its first word on purpose: it must play no
        // part once there are words.
        const QList<TranscriptLine> one{line("a", 900, {1000, 1000, 1400})};
        // At 1200 the latest start reached is 1000, shared by words 0 and 1, and the later one
        // wins.
        QTest::newRow("equal starts go to the later word") << one << qint64(1200) << std::optional(CurrentWord{"a", 1});
        // 999 is past the line's offset of 900 but before its first word, so the result is empty.
        QTest::newRow("before the first start") << one << qint64(999) << std::optional<CurrentWord>();
        QTest::newRow("exactly at a start") << one << qint64(1400) << std::optional(CurrentWord{"a", 2});
        const QList<TranscriptLine> bare{line("a", 5000)};
        // Index -1 names the line without naming a word in it.
        QTest::newRow("a line without words counts by its offset") << bare << qint64(5100) << std::optional(CurrentWord{"a", -1});
        QTest::newRow("a later line's word at the same start wins")
            << QList<TranscriptLine>{line("a", 5000), line("b", 4800, {5000})} << qint64(5100) << std::optional(CurrentWord{"b", 0});
        // Line b comes later in the list, but its word starts at 4000, before a's 5000. The start
        // decides first, and list order only breaks ties.
        QTest::newRow("an earlier start never wins over a later one")
            << QList<TranscriptLine>{line("a", 5000), line("b", 4000, {4000})} << qint64(5100) << std::optional(CurrentWord{"a", -1});
        QTest::newRow("lines with neither words nor offset take no part")
            << QList<TranscriptLine>{line("a", std::nullopt)} << qint64(99999) << std::optional<CurrentWord>();
    }
    void currentWord() {
        QFETCH(QList<TranscriptLine>, lines);
        QFETCH(qint64, at);
        QFETCH(std::optional<CurrentWord>, want);
        QCOMPARE(RecordingPlayer::currentWord(lines, at), want);
    }

    void speaker() {
        // b and c share an offset, d has none and e has no voice, one case for each rule checked
        // below.
        const QList<TranscriptLine> lines{line("a", 1000, {}, QString("화자 1")), line("b", 3000, {}, QString("화자 2")),
                                          line("c", 3000, {}, QString("화자 3")), line("d", std::nullopt, {}, QString("화자 4")),
                                          line("e", 6000)};
        QCOMPARE(RecordingPlayer::speaker(lines, 999), std::nullopt);
        QCOMPARE(RecordingPlayer::speaker(lines, 2000), std::optional<QString>("화자 1"));
        // Ties go the other way from currentWord, where the later of two equal starts wins.
        QCOMPARE(RecordingPlayer::speaker(lines, 3500), std::optional<QString>("화자 2"));  // the first of equal offsets
        // The line at 6000 is the current one. Its missing voice is returned as it is, with no
        // falling back to the speaker before it.
        QCOMPARE(RecordingPlayer::speaker(lines, 7000), std::nullopt);                      // that line has no voice
    }

    // Milliseconds are cut off, not rounded, and a negative position reads as 0:00. The hour field
    // appears from 3,600,000 ms on.
    void timeLabel_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("want");
        QTest::newRow("0") << qint64(0) << "0:00";
        QTest::newRow("-1") << qint64(-1) << "0:00";
        QTest::newRow("59,999") << qint64(59'999) << "0:59";
        QTest::newRow("61,250") << qint64(61'250) << "1:01";
        QTest::newRow("3,599,999") << qint64(3'599'999) << "59:59";
        QTest::newRow("3,600,000") << qint64(3'600'000) << "1:00:00";
        QTest::newRow("3,725,000") << qint64(3'725'000) << "1:02:05";
    }
    void timeLabel() {
        QFETCH(qint64, ms);
        QFETCH(QString, want);
        QCOMPARE(RecordingPlayer::timeLabel(ms), want);
    }

    void nextRate() {
        // Declared before the player, so it is destroyed after it and the pointer the player was
        // given stays valid throughout.
        VirtualClock clock;
        RecordingPlayer player(&clock);
        QList<float> seen;
        for (int i = 0; i < 3; ++i) {
            player.nextRate();
            seen.append(player.rate());
        }
        QCOMPARE(seen, (QList<float>{1.5f, 2.0f, 1.0f}));
        // A rate between the steps acts like the nearest step, then moves on: 1.3 counts as 1.5
        // and gives 2.0, while 1.8 counts as 2.0 and wraps to 1.0. Halfway values go up, so 1.25
        // acts as 1.5 and 1.75 as 2.0.
        QCOMPARE(RecordingPlayer::rateAfter(1.3f), 2.0f);
        QCOMPARE(RecordingPlayer::rateAfter(1.8f), 1.0f);
        QCOMPARE(RecordingPlayer::rateAfter(1.25f), 2.0f);
        QCOMPARE(RecordingPlayer::rateAfter(1.75f), 1.0f);
    }

    void seekClampsWithoutARecording() {
        VirtualClock clock;
        RecordingPlayer player(&clock);
        // The lower bound of 0 holds even when nothing is loaded.
        player.seek(-500);
        QCOMPARE(player.positionMs(), 0);
        player.seek(120000);  // a duration of 0 bounds nothing above
        QCOMPARE(player.positionMs(), 120000);
        QVERIFY(!player.playing());
    }

    void toggleWithNothingLoadedDoesNothing() {
        VirtualClock clock;
        RecordingPlayer player(&clock);
        player.toggle();
        QVERIFY(!player.playing());
        QVERIFY(player.meetingID().isEmpty());
        // An empty file list leaves the player as it was: neither the meeting's id nor the start
        // position of 500 is taken over.
        player.play("m", {}, 500);  // no files: idle
        QVERIFY(player.meetingID().isEmpty());
        QCOMPARE(player.positionMs(), 0);
    }
};

VELMO_TEST_CLASS(PlayerLookupsTest)
#include "PlayerLookupsTest.moc"
