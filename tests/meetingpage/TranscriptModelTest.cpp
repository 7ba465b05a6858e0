// The transcript as rows and as turns with the unheard spans placed among them, their ids
// and list keys, and the per-line focus of the word being played.
#include <QSignalSpy>
#include <QTest>

#include "meetingpage/transcript/LineFocus.h"
#include "meetingpage/transcript/PlaybackFocus.h"
#include "meetingpage/transcript/TranscriptPiece.h"
#include "meetingpage/transcript/TranscriptPlayback.h"
#include "meetingpage/transcript/TranscriptRow.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

// Key and text are the same string, so a failed comparison names the line directly. The clock time
// is a fixed base plus the whole seconds of the offset: 5000 ms gives base + 5 s, and a line
// without an offset sits at the base itself.
TranscriptLine modelLine(const QString& key, std::optional<qint64> audioAt = std::nullopt,
                    std::optional<QString> voice = std::nullopt, std::optional<QString> name = std::nullopt) {
    TranscriptLine l;
    l.key = key;
    l.at = QDateTime::fromSecsSinceEpoch(1'700'000'000 + (audioAt ? *audioAt / 1000 : 0), Qt::UTC);
    l.text = key;
    l.audioAt = audioAt;
    l.voice = voice;
    l.name = name;
    return l;
}

// A negative end stands for "500 ms after the start", so span(8000) covers 8000 to 8500. Tests
// that care about the end pass it explicitly.
AudioSpan span(qint64 start, qint64 end = -1) { return AudioSpan{start, end < 0 ? start + 500 : end}; }

QStringList ids(const QList<TranscriptRow>& rows) {
    QStringList out;
    for (const auto& r : rows)
        out.append(r.id());
    return out;
}

// Turns as "first line key[+more keys]", spans as their id.
QStringList shape(const QList<TranscriptPiece>& pieces) {
    QStringList out;
    for (const auto& p : pieces) {
        if (!p.isTurn()) {
            out.append(p.id());
            continue;
        }
        // Line keys joined with a plus show where a turn was cut: "A+B" is one turn of two lines,
        // while "A", "B" would be two turns.
        QStringList keys;
        for (const auto& l : p.turn().lines)
            keys.append(l.key);
        out.append(keys.join('+'));
    }
    return out;
}

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills a table, and the slot of
// the same name without the suffix then runs once per row of it.
class TranscriptModelTest : public QObject {
    Q_OBJECT
private slots:
    void rows_data() {
        QTest::addColumn<QList<TranscriptLine>>("lines");
        QTest::addColumn<QList<AudioSpan>>("spans");
        QTest::addColumn<QStringList>("want");
        const QList<TranscriptLine> abc{modelLine("A", 5000), modelLine("B"), modelLine("C", 9000)};
        // The spans are given out of order on purpose, since rows must sort them by start. 1000
        // lies before A at 5000. 8000 lies past A, B has no offset to compare with, and C at 9000
        // is the first line beyond it, so the span lands between B and C.
        QTest::newRow("spans among lines") << abc << QList<AudioSpan>{span(8000), span(1000)}
                                           << QStringList{"unheard 1000", "A", "B", "unheard 8000", "C"};
        QTest::newRow("no spans") << abc << QList<AudioSpan>{} << QStringList{"A", "B", "C"};
        QTest::newRow("no lines") << QList<TranscriptLine>{} << QList<AudioSpan>{span(9000), span(0), span(4000)}
                                  << QStringList{"unheard 0", "unheard 4000", "unheard 9000"};
        // A span goes ahead of a line only when it starts strictly earlier. At equal offsets, 5000
        // against 5000, the line wins and the span follows it.
        QTest::newRow("span at a line's offset comes after it")
            << QList<TranscriptLine>{modelLine("A", 5000), modelLine("C", 9000)} << QList<AudioSpan>{span(5000)}
            << QStringList{"A", "unheard 5000", "C"};
        // No line has an offset above 12000, so nothing pulls the span in during the walk and it
        // has to be appended at the end rather than lost.
        QTest::newRow("span after every offset comes last")
            << abc << QList<AudioSpan>{span(12000)} << QStringList{"A", "B", "C", "unheard 12000"};
        // The span at 100 is earlier than anything with an offset, yet it does not jump ahead of
        // B: a line without an offset can't be compared, so the span waits for C at 9000.
        QTest::newRow("line without offset takes no span")
            << QList<TranscriptLine>{modelLine("B"), modelLine("C", 9000)} << QList<AudioSpan>{span(100)}
            << QStringList{"B", "unheard 100", "C"};
    }
    void rows() {
        QFETCH(QList<TranscriptLine>, lines);
        QFETCH(QList<AudioSpan>, spans);
        QFETCH(QStringList, want);
        // The meeting's start is left out here, so lines without an offset have no place in time.
        // The test with a start below covers placement by the clock.
        QCOMPARE(ids(TranscriptRow::rows(lines, spans)), want);
    }

    // Nothing recorded: the lines carry no offset, and the stretches left untranscribed
    // take their place by the time each line was heard on the meeting's clock, not after
    // every line.
    void spansAmongLinesWithoutOffsetGoByTime() {
        const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        // Leaves the audio offset unset and moves the clock time instead, which makes the distance
        // from the meeting's start the one clue to where the line belongs.
        auto heardAt = [&](const QString& key, qint64 ms) {
            TranscriptLine l = modelLine(key);
            l.at = start.addMSecs(ms);
            return l;
        };
        const QList<TranscriptLine> lines{heardAt("B", 5'000), heardAt("C", 9'000)};
        // The span from 4000 to 5200 is the telling one. It starts before B, heard at 5000, but
        // ends after it, and it is expected behind B: on the clock, starting before a line is not
        // enough to go ahead of it. The span from 6000 to 7000 is over before C at 9000 and so
        // precedes it.
        const QList<AudioSpan> spans{span(9'500, 10'000), span(1'000, 1'800), span(4'000, 5'200), span(6'000, 7'000)};
        QCOMPARE(ids(TranscriptRow::rows(lines, spans, start)),
                 (QStringList{"unheard 1000", "B", "unheard 4000", "unheard 6000", "C", "unheard 9500"}));
        // Turns are cut at the same places.
        SavedMeeting m;
        // transcriptPieces takes the start from the meeting, whereas rows received it as an
        // argument. Both need it to place spans among lines without offsets.
        m.start = start;
        m.transcript = lines;
        QCOMPARE(shape(transcriptPieces(m, spans)),
                 (QStringList{"unheard 1000", "B", "unheard 4000", "unheard 6000", "C", "unheard 9500"}));
    }

    void equalStartsKeepTheirOrderAndGetDistinctListKeys() {
        // Two spans share the start 1000 and differ in their ends, with a later one between them.
        // Sorting must bring the two together and keep 1200 before 1900, the order in which they
        // came.
        const auto rows = TranscriptRow::rows({modelLine("A", 5000)}, {span(1000, 1200), span(3000), span(1000, 1900)});
        QCOMPARE(ids(rows), (QStringList{"unheard 1000", "unheard 1000", "unheard 3000", "A"}));
        QCOMPARE(rows[0].unheard().end, 1200);
        QCOMPARE(rows[1].unheard().end, 1900);
        QStringList keys;
        // An id is built from the start alone, so the two spans at 1000 have the same one. The
        // position passed to listKey tells them apart in a list view; a line's list key stays its
        // plain key, as the check on "A" shows.
        for (int i = 0; i < rows.size(); ++i)
            keys.append(rows[i].listKey(i));
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
        QCOMPARE(keys[3], QString("A"));
    }

    void pieces_data() {
        QTest::addColumn<SavedMeeting>("meeting");
        QTest::addColumn<QList<AudioSpan>>("spans");
        QTest::addColumn<QStringList>("want");
        SavedMeeting m;
        m.transcript = {modelLine("A", 5000, "화자 1"), modelLine("B", std::nullopt, "화자 1"), modelLine("C", 9000, "화자 1")};
        // The span at 8000 falls between B and C, so one speaker's three lines become two turns.
        // The span at 1000 lies before the first line and cuts nothing.
        QTest::newRow("a span splits a turn") << m << QList<AudioSpan>{span(8000), span(1000)}
                                              << QStringList{"unheard 1000", "A+B", "unheard 8000", "C"};
        QTest::newRow("no spans: the whole transcript's turns") << m << QList<AudioSpan>{} << QStringList{"A+B+C"};

        SavedMeeting empty;
        QTest::newRow("no lines") << empty << QList<AudioSpan>{span(300), span(100)}
                                  << QStringList{"unheard 100", "unheard 300"};

        SavedMeeting anonymous;
        // Two lines that both lack a voice count as the same speaker, so the missing voice must
        // compare equal to itself and not start a new turn at each line.
        anonymous.transcript = {modelLine("x", 100), modelLine("y", 200), modelLine("z", 300)};
        QTest::newRow("lines without name or voice form one turn") << anonymous << QList<AudioSpan>{} << QStringList{"x+y+z"};

        SavedMeeting named;
        // The second entry points voice 3 at voice 1, so p resolves to the name of voice 1. q
        // comes from voice 2 but carries that same name itself and joins p. r has voice 2 without
        // a name of its own, so it starts a new turn.
        named.voices = QList<VoiceEntry>{VoiceEntry{"화자 1", QString("민지"), std::nullopt, std::nullopt},
                                         VoiceEntry{"화자 3", std::nullopt, std::nullopt, QString("화자 1")}};
        named.transcript = {modelLine("p", 100, "화자 3"), modelLine("q", 200, "화자 2", QString("민지")), modelLine("r", 300, "화자 2")};
        QTest::newRow("a line's own name joins the turn of the voice that bears it")
            << named << QList<AudioSpan>{} << QStringList{"p+q", "r"};
    }
    void pieces() {
        QFETCH(SavedMeeting, meeting);
        QFETCH(QList<AudioSpan>, spans);
        QFETCH(QStringList, want);
        QCOMPARE(shape(transcriptPieces(meeting, spans)), want);
    }

    void turnsKeepTheMeetingsVoicesAcrossASpan() {
        SavedMeeting m;
        m.voices = QList<VoiceEntry>{VoiceEntry{"화자 2", QString("지훈"), std::nullopt, std::nullopt}};
        m.transcript = {modelLine("a", 1000, "화자 2"), modelLine("b", 4000, "화자 2")};
        // The span at 2000 parts two lines of the same voice. Both halves must still look up the
        // name in the meeting's voice list, so the second turn is not left with the bare voice
        // key.
        const auto pieces = transcriptPieces(m, {span(2000)});
        QCOMPARE(pieces.size(), 3);
        QCOMPARE(pieces[0].turn().name, std::optional<QString>("지훈"));
        QCOMPARE(pieces[2].turn().name, std::optional<QString>("지훈"));
        QCOMPARE(pieces[2].turn().key, std::optional<QString>("화자 2"));
        QCOMPARE(pieces[0].id(), QString("a"));
        QCOMPARE(pieces[1].id(), QString("unheard 2000"));
        QCOMPARE(pieces[1].listKey(1), QString("unheard 2000 #1"));
    }

    // Zero is a real start, for a meeting whose very first moment was missed, and must not be
    // treated as a missing value.
    void unheardAtZeroHasAnId() { QCOMPARE(TranscriptRow::rows({}, {span(0)}).first().id(), QString("unheard 0")); }

    // ---- focus --------------------------------------------------------------------------

    void lineFocusKeepsNoneMinusOneAndZeroApart() {
        PlaybackFocus focus;
        // The pointer is fetched before anything is heard and then read after each move, so the
        // focus must update this object in place instead of replacing it.
        LineFocus* a = focus.line("a");
        // An invalid QVariant means the line is not current, -1 means it is current by its offset
        // but no word is known, and 0 is its first word. Folding any two together would highlight
        // a wrong word or none.
        QVERIFY(!a->wordValue().isValid());
        focus.set(CurrentWord{"a", -1});
        QCOMPARE(a->wordValue(), QVariant(-1));
        focus.set(CurrentWord{"a", 0});
        QCOMPARE(a->wordValue(), QVariant(0));
        QVERIFY(a->wordValue() != QVariant(-1));
        focus.set(std::nullopt);
        QVERIFY(!a->wordValue().isValid());
    }

    void movesNotifyOnlyTheLinesConcerned() {
        PlaybackFocus focus;
        QHash<QString, QSignalSpy*> spies;
        // Asking for each line up front creates its focus object, so the signal exists to be
        // watched before the first move.
        for (const QString& key : QStringList{"a", "b", "c"})
            spies.insert(key, new QSignalSpy(focus.line(key), &LineFocus::wordChanged));
        auto counts = [&] {
            QList<int> out;
            // Walks a fixed list of keys because QHash has no dependable order, and the expected
            // counts are written in the order a, b, c.
            for (const QString& key : QStringList{"a", "b", "c"})
                out.append(int(spies[key]->count()));
            return out;
        };

        focus.set(CurrentWord{"a", 0});
        QCOMPARE(counts(), (QList<int>{1, 0, 0}));
        focus.set(CurrentWord{"a", 0});  // the same word again
        QCOMPARE(counts(), (QList<int>{1, 0, 0}));
        focus.set(CurrentWord{"a", 1});  // next word, same line
        QCOMPARE(counts(), (QList<int>{2, 0, 0}));
        QCOMPARE(focus.line("a")->word(), std::optional<int>(1));
        // One move across lines costs two notifications: a goes from 2 to 3 when it is cleared and
        // c from 0 to 1 when it is set, while b stays silent.
        focus.set(CurrentWord{"c", 3});  // another line: old cleared, new set
        QCOMPARE(counts(), (QList<int>{3, 0, 1}));
        QCOMPARE(focus.line("a")->word(), std::nullopt);
        QCOMPARE(focus.line("c")->word(), std::optional<int>(3));
        focus.set(std::nullopt);
        QCOMPARE(counts(), (QList<int>{3, 0, 2}));
        QCOMPARE(focus.current(), std::nullopt);
        focus.set(std::nullopt);
        QCOMPARE(counts(), (QList<int>{3, 0, 2}));
        qDeleteAll(spies);
    }

    void askingForALineMakesItOnceAndChangesNothing() {
        PlaybackFocus focus;
        focus.set(CurrentWord{"a", 2});
        // Setting a word creates the focus of its line too, so "a" is already counted although
        // nobody asked for it.
        QCOMPARE(focus.lineCount(), 1);
        LineFocus* fresh = focus.line("new");
        QCOMPARE(fresh->word(), std::nullopt);
        // The same object must come back on a second request, since views hold on to the pointer
        // and listen to its signal.
        QCOMPARE(focus.line("new"), fresh);
        QCOMPARE(focus.lineCount(), 2);
        QCOMPARE(focus.current(), std::optional<CurrentWord>(CurrentWord{"a", 2}));
    }

    void playbackRecordCallsItsAction() {
        PlaybackFocus focus;
        // Starts at a value the call never passes, so an action that did not run can't be mistaken
        // for one that did.
        qint64 asked = -1;
        TranscriptPlayback record{[&](qint64 ms) { asked = ms; }, &focus, true, {span(61250, 62000)}};
        const QMetaObject& meta = TranscriptPlayback::staticMetaObject;
        // The method is looked up by its signature text, the way QML reaches it, so this also
        // checks that play is exposed to the meta-object system. The lookup gives -1 when the name
        // or argument type no longer matches.
        const int play = meta.indexOfMethod("play(qint64)");
        QVERIFY(play >= 0);
        meta.method(play).invokeOnGadget(&record, Q_ARG(qint64, 4200));
        QCOMPARE(asked, 4200);
        QCOMPARE(meta.property(meta.indexOfProperty("dimmed")).readOnGadget(&record), QVariant(true));
        // QML receives the spans as a list of maps, so the start is read back by its key rather
        // than as a struct field.
        const auto unheard = record.unheardList();
        QCOMPARE(unheard.size(), 1);
        QCOMPARE(unheard[0].toMap().value("start").toLongLong(), 61250);
        QCOMPARE(record.focusObject(), &focus);
    }
};

VELMO_TEST_CLASS(TranscriptModelTest)
#include "TranscriptModelTest.moc"
