/*
 * Checks the Korean text a meeting is shown with (dates, titles, list and header lines, file
 * names, shortened answers, particles) and the rules that change a record in memory: renaming,
 * applying notes, inserting questions and lines, deciding whether it is kept. Many checks are
 * tables: a _data slot fills the rows, and the slot of the same name builds a fresh meeting for
 * one row and compares the results. The class has no fields, so no row depends on another. Where a
 * text depends on the present moment or the zone, both are passed in, so the results don't hang on
 * the machine's clock.
 */
#include <QTest>

#include "ArchiveTestUtil.h"
#include "archive/presentation/Korean.h"
#include "archive/records/SavedMeeting.h"
#include "design/SettingsText.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

// Gives each question the same instant, 06:10 UTC (15:10 in Seoul), so two of them tie on time
// unless a test moves one. orderedInsertion needs that tie.
SavedQuestion question(const QString& id, const QString& text, std::optional<QString> answer, bool unanswered = false) {
    SavedQuestion q;
    q.id = id;
    q.question = text;
    q.at = utc(2026, 3, 5, 6, 10);
    q.answer = std::move(answer);
    q.unanswered = unanswered;
    return q;
}

}  // namespace

// Qt Test runs a slot once for each row of its _data slot. QFETCH finds a column by its name and
// type, so a column renamed or retyped in one of the pair must change in the other too.
class PresentationTest : public QObject {
    Q_OBJECT
private slots:
    void koreanDates_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("text");
        // The twelve-hour clock has no hour 0: 15:05 gives 3:05, 0:07 gives 12:07 in the morning
        // and noon gives 12:00 in the afternoon. A doubled letter pads, so HH gives 07 where H
        // gives 7.
        QTest::newRow("afternoon") << "a h:mm" << kst(2026, 3, 5, 15, 5) << "오후 3:05";
        QTest::newRow("morning") << "a h:mm" << kst(2026, 3, 5, 9, 30) << "오전 9:30";
        QTest::newRow("date") << "M월 d일 EEEE" << kst(2026, 3, 5, 15, 5) << "3월 5일 목요일";
        QTest::newRow("month") << "M월" << kst(2026, 12, 1) << "12월";
        QTest::newRow("year") << "yyyy년" << kst(2025, 6, 1) << "2025년";
        // Half past midnight in Seoul is still 15:30 on 4 March in UTC, so a date taken without
        // the zone would name the file a day early.
        QTest::newRow("file date in the zone") << "yyyy-MM-dd" << kst(2026, 3, 5, 0, 30) << "2026-03-05";
        QTest::newRow("midnight is 12") << "a h:mm" << kst(2026, 3, 5, 0, 7) << "오전 12:07";
        QTest::newRow("noon") << "a hh:mm:ss" << kst(2026, 3, 5, 12, 0, 9) << "오후 12:00:09";
        QTest::newRow("24 hours") << "HH:mm H" << kst(2026, 3, 5, 7, 5) << "07:05 7";
        QTest::newRow("short names") << "yy. MMM d (E)" << kst(2026, 11, 1) << "26. 11월 1 (일)";
        // Letters between single quotes are copied, not read as fields. A doubled quote is one
        // apostrophe, inside a quoted run or outside: after the hour, the run opens, gives an
        // apostrophe, then o, another apostrophe and clock.
        QTest::newRow("quoted text") << "'at' h'''o''clock' ''" << kst(2026, 3, 5, 15) << "at 3'o'clock '";
    }

    void koreanDates() {
        QFETCH(QString, pattern);
        QFETCH(QDateTime, date);
        QFETCH(QString, text);
        QCOMPARE(SavedMeeting::format(pattern, date, seoul()), text);
    }

    // The calendar's zone decides the day and the hour, a zone Qt knows only by its offset too.
    void datesInTheCalendarsZone_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("text");
        // All three rows show one instant, 23:30 UTC on 5 March. Nine hours on it is already
        // Friday the 6th in Seoul; five hours back it is 18:30 on Thursday in New York, and ten
        // hours back 13:30.
        QTest::newRow("Seoul") << QByteArray("Asia/Seoul") << "3월 6일 금요일 오전 8:30";
        QTest::newRow("New York") << QByteArray("America/New_York") << "3월 5일 목요일 오후 6:30";
        QTest::newRow("fixed offset") << QByteArray("UTC-10:00") << "3월 5일 목요일 오후 1:30";
    }

    void datesInTheCalendarsZone() {
        QFETCH(QByteArray, zone);
        QFETCH(QString, text);
        const QTimeZone z(zone);
        // QTimeZone makes an invalid zone of an id it doesn't know. Checked first, a missing zone
        // shows up as that and not as a puzzling difference in the text.
        QVERIFY(z.isValid());
        QCOMPARE(Calendar::inZone(z).format(QStringLiteral("M월 d일 EEEE a h:mm"), utc(2026, 3, 5, 23, 30)), text);
    }

    void titlesAndLines_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<int>("seconds");  // length; -1 while recording
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("header");
        // Without an end the title is the kind of meeting alone; with one, the start time stands
        // before it. Minutes round to the nearest but never show less than one: 10 s gives 1, 89 s
        // (1.48 min) gives 1, 90 s (1.5 min) gives 2. The mode "other" reads as remote.
        QTest::newRow("recording, in person") << "inperson" << "waiting" << -1 << "대면 회의"
                                              << "3월 5일 목요일 오후 3:05 · 대면 회의 · 12분";
        QTest::newRow("ended, in person") << "inperson" << "done" << 2520 << "오후 3:05 대면 회의"
                                          << "3월 5일 목요일 오후 3:05 · 대면 회의 · 42분";
        QTest::newRow("ended, remote") << "remote" << "failed" << 10 << "오후 3:05 원격 회의"
                                       << "3월 5일 목요일 오후 3:05 · 원격 회의 · 1분";
        QTest::newRow("89 s") << "other" << "off" << 89 << "오후 3:05 원격 회의" << "3월 5일 목요일 오후 3:05 · 원격 회의 · 1분";
        QTest::newRow("90 s") << "remote" << "off" << 90 << "오후 3:05 원격 회의" << "3월 5일 목요일 오후 3:05 · 원격 회의 · 2분";
    }

    void titlesAndLines() {
        QFETCH(QString, mode);
        QFETCH(QString, notes);
        QFETCH(int, seconds);
        QFETCH(QString, title);
        QFETCH(QString, header);
        SavedMeeting m = meeting("20260305-150500", kst(2026, 3, 5, 15, 5));
        m.mode = mode;
        // The optional is read without a check, so a row's notes text has to be one that
        // notesFromRaw knows. The state varies between rows to show that neither title nor header
        // depends on it.
        m.notes = *SavedMeeting::notesFromRaw(notes);
        if (seconds >= 0)
            m.end = m.start.addSecs(seconds);
        // 740 s after the start, 12.33 minutes, which the running row shows as 12. The other rows
        // have an end and take their length from it.
        const QDateTime now = m.start.addSecs(12 * 60 + 20);
        QCOMPARE(m.displayTitle(seoul()), title);
        QCOMPARE(m.header(seoul(), now), header);
    }

    void meta_data() {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("meta");
        const QDateTime now = kst(2026, 3, 5, 15, 20);
        // Against the 15:20 passed to meta(), a start at 15:08 has run 12 minutes. A meeting of
        // today or yesterday shows its time; one from two days ago shows its date and weekday in
        // place of the time.
        QTest::newRow("running") << kst(2026, 3, 5, 15, 8) << -1 << "오후 3:08부터 · 12분째";
        QTest::newRow("today") << kst(2026, 3, 5, 9, 0) << 2520 << "오전 9:00 · 42분 · 원격";
        // A 20 s meeting is "1분", as in its page header.
        QTest::newRow("yesterday late") << kst(2026, 3, 4, 23, 50) << 20 << "오후 11:50 · 1분 · 원격";
        QTest::newRow("two days ago") << kst(2026, 3, 3, 10, 0) << 90 << "3월 3일 화요일 · 2분 · 원격";
        Q_UNUSED(now);
    }

    void meta() {
        QFETCH(QDateTime, start);
        QFETCH(int, seconds);
        QFETCH(QString, meta);
        // The id stays the same while the start varies, so the text must come from the start: the
        // row of 3 March would fail if the date were taken from the id.
        SavedMeeting m = meeting("20260305-150500", start);
        m.mode = "remote";
        if (seconds >= 0)
            m.end = start.addSecs(seconds);
        QCOMPARE(m.meta(kst(2026, 3, 5, 15, 20), seoul()), meta);
    }

    // One rounding everywhere: a meeting's minutes in the sidebar's list and on its page
    // are the account page's month of that one meeting.
    void oneRoundingEverywhere_data() {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("minutes");
        QTest::newRow("35 s") << 35 << "1분";
        QTest::newRow("89 s") << 89 << "1분";
        QTest::newRow("90 s") << 90 << "2분";
        // The two sides of a half: 2549 s is 42.48 minutes and stays at 42, 2550 s is exactly 42.5
        // and goes up to 43.
        QTest::newRow("42 min 29 s") << 2549 << "42분";
        QTest::newRow("42 min 30 s") << 2550 << "43분";
    }
    void oneRoundingEverywhere() {
        QFETCH(int, seconds);
        QFETCH(QString, minutes);
        const QDateTime start = kst(2026, 3, 5, 9, 0);
        SavedMeeting m = meeting("20260305-090000", start);
        m.mode = "remote";
        m.end = start.addSecs(seconds);
        QCOMPARE(m.meta(kst(2026, 3, 5, 15, 20), seoul()), QStringLiteral("오전 9:00 · ") + minutes + QStringLiteral(" · 원격"));
        // The separator is part of the expected ending. Without it, a header ending in 42 minutes
        // would also pass for 2.
        QVERIFY(m.header(seoul(), kst(2026, 3, 5, 15, 20)).endsWith(QStringLiteral(" · ") + minutes));
        QCOMPARE(SettingsText::duration(seconds), minutes);
    }

    void fileNames_data() {
        QTest::addColumn<std::optional<QString>>("title");
        QTest::addColumn<QString>("name");
        // A slash, colon or backslash becomes a space, the colon of the time included (3:05 turns
        // into 3 05). Then runs of white space, line breaks among them, shrink to one space and
        // the ends are trimmed.
        QTest::newRow("untitled") << std::optional<QString>() << "2026-03-05 오후 3 05 대면 회의.md";
        QTest::newRow("separators") << std::optional<QString>("a/b:c\\d e") << "2026-03-05 a b c d e.md";
        QTest::newRow("line breaks and runs") << std::optional<QString>("  주간\n\n회의  ") << "2026-03-05 주간 회의.md";
    }

    void fileNames() {
        QFETCH(std::optional<QString>, title);
        QFETCH(QString, name);
        // The meeting has an end, because the default title carries the start time only once a
        // meeting is over, and the untitled row expects that time in the name.
        SavedMeeting m = meeting("20260305-150500", kst(2026, 3, 5, 15, 5), kst(2026, 3, 5, 16));
        m.title = title;
        QCOMPARE(m.fileName(seoul()), name);
    }

    void search_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("found");
        // An empty query matches any meeting. Spaces and tabs around a query are dropped and case
        // is ignored, but a line break is not trimmed away: it stays as text to look for, and
        // nothing here contains one.
        QTest::newRow("empty") << "" << true;
        QTest::newRow("blanks around, other case") << " \tBudget  " << true;
        QTest::newRow("line break alone is searched") << "\n" << false;
        QTest::newRow("answer") << "목요일" << true;
        QTest::newRow("ledger") << "견적" << true;
        QTest::newRow("speaker names are not searched") << "민지" << false;
        QTest::newRow("accents count") << "café" << false;
    }

    void search() {
        QFETCH(QString, query);
        QFETCH(bool, found);
        SavedMeeting m = meeting("20260305-150500", kst(2026, 3, 5, 15, 5));
        m.transcript = {line("e0:1", m.start, "the budget is cafe money", QString("화자 1"))};
        // The name is given to the very speaker whose line is in the transcript, so the row
        // looking for it shows that a voice's name is left out of the search.
        m.voices = QList<VoiceEntry>{{"화자 1", QString("민지"), std::nullopt, std::nullopt}};
        m.questions = {question("v1", "언제?", QString("목요일에요"))};
        m.ledger = {LedgerEntry{"commitment", "견적서", std::nullopt, std::nullopt, false}};
        QCOMPARE(m.matches(query), found);
    }

    // A closed meeting is kept for anything the user gave or Velmo heard, and only a
    // meeting holding nothing at all is dropped.
    void keep_data() {
        // Each word names one thing that keep() puts into an otherwise empty meeting. A word with
        // no branch there would leave the meeting empty and so test nothing new.
        QTest::addColumn<QString>("holds");
        QTest::addColumn<bool>("kept");
        QTest::newRow("nothing") << "" << false;
        QTest::newRow("an empty list of stretches") << "noSpans" << false;
        QTest::newRow("a recording of 0 s") << "silentRecording" << false;
        QTest::newRow("a line") << "line" << true;
        QTest::newRow("lines left in the file") << "linesOnDisk" << true;
        QTest::newRow("a question only") << "question" << true;
        QTest::newRow("an untranscribed stretch only") << "span" << true;
        QTest::newRow("recorded sound only") << "recording" << true;
    }
    void keep() {
        QFETCH(QString, holds);
        QFETCH(bool, kept);
        SavedMeeting m = meeting("20260305-150500", kst(2026, 3, 5, 15, 5));
        if (holds == "noSpans")
            m.unheard = QList<AudioSpan>{};
        if (holds == "silentRecording" || holds == "recording") {
            m.recording = SavedMeeting::Recording::kept;
            // Having a recording is not enough; it must have a length. Half a second keeps the
            // meeting, 0 s does not.
            m.recordingSeconds = holds == "recording" ? 0.5 : 0;
        }
        if (holds == "line")
            m.transcript = {line("e0:1", m.start, "안녕하세요", QString("화자 1"))};
        // The transcript itself stays empty here: a count of lines still in the file must be
        // enough, or a meeting read without its lines would be dropped.
        if (holds == "linesOnDisk")
            m.linesOnDisk = 2;
        if (holds == "question")
            m.questions = {question("v1", "배포는 언제 하나요?", std::nullopt)};
        if (holds == "span") {
            m.unheard = QList<AudioSpan>{{1000, 4000}};
            m.unheardReason = QString("설정 → 계정에서 로그인해 주세요");
        }
        QCOMPARE(m.keep(), kept);
    }

    void keepAndRename() {
        SavedMeeting m = meeting("20260305-150500", kst(2026, 3, 5, 15, 5));
        m.recording = SavedMeeting::Recording::kept;
        m.recordingSeconds = 0;
        QVERIFY(!m.keep());
        m.recordingSeconds = 0.5;
        QVERIFY(m.keep());
        // A name of blanks alone changes nothing, so the title can't be wiped and titleEdited is
        // not raised by it.
        QVERIFY(m.renamed("   ") == m);
        const SavedMeeting r = m.renamed(" 주간 회의 ");
        QCOMPARE(r.title, std::optional<QString>("주간 회의"));
        QVERIFY(r.titleEdited);
        SavedMeeting notes = r;
        // titleEdited guards the user's title: notes that arrive later bring a title of their own,
        // which must not replace it.
        notes.apply(QString("엔진 제목"), {"요약"}, {});
        QCOMPARE(notes.title, std::optional<QString>("주간 회의"));
    }

    // A title is capped where it is typed or set, and a longer stored one is shown cut, so
    // no view lays out a pasted megabyte.
    void longTitles_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("kept");
        const QString cap(250, QChar(u'가'));
        QTest::newRow("short") << QString(" 주간 회의 ") << QString("주간 회의");
        QTest::newRow("at the cap") << cap << cap;
        QTest::newRow("a megabyte") << QString(1000000, QChar(u'가')) << cap;
        // Cutting at 250 leaves 249 letters and one space. The space goes too, so white space is
        // trimmed after the cut and not just before it.
        QTest::newRow("white at the cut") << QString(249, QChar(u'가')) + "   끝" << QString(249, QChar(u'가'));
        // An emoji across the cut stays whole or goes whole.
        QTest::newRow("surrogate pair at the cut") << QString(249, QChar(u'가')) + QString::fromUtf8("😀😀")
                                                   << QString(249, QChar(u'가'));
    }
    void longTitles() {
        QFETCH(QString, given);
        QFETCH(QString, kept);
        SavedMeeting m = meeting("20260305-150500", kst(2026, 3, 5, 15, 5));
        QCOMPARE(SavedMeeting::cappedTitle(given), kept);
        QCOMPARE(m.renamed(given).title, std::optional<QString>(kept));
        SavedMeeting notes = m;
        notes.apply(given, {"요약"}, {});
        QVERIFY(notes.title->size() <= SavedMeeting::titleLimit);
        // A stored title past the cap (read from an older file) is kept whole and shown cut.
        m.title = given;
        const QString shown = m.displayTitle(seoul());
        QVERIFY(shown.size() <= SavedMeeting::titleLimit);
        if (given.size() > SavedMeeting::titleLimit) {
            // The ellipsis counts towards the limit: the shown text ends with it and is still no
            // longer than titleLimit.
            QVERIFY(shown.endsWith(QString::fromUtf8("…")));
            QCOMPARE(m.title->size(), given.size());
        } else {
            // A stored title within the limit is shown as it is, even with the blanks around it
            // that renaming would trim.
            QCOMPARE(shown, given);
        }
    }

    void orderedInsertion() {
        SavedMeeting m = meeting("20260305-150500", kst(2026, 3, 5, 15, 5));
        m.setQuestion(question("v1", "a", {}));
        SavedQuestion later = question("v2", "b", {});
        later.at = later.at.addSecs(60);
        m.setQuestion(later);
        SavedQuestion same = question("v3", "c", {});
        m.setQuestion(same);
        // v3 has the same time as v1 and one minute less than v2, so it goes after its equal and
        // before the later one. Setting v1 again below replaces it in place, found by its id.
        QCOMPARE(m.questions.at(1).id, QString("v3"));
        m.setQuestion(question("v1", "a2", {}));
        QCOMPARE(m.questions.at(0).question, QString("a2"));

        TranscriptLine a = line("e0:1", utc(2026, 1, 1, 10), "w1 w2");
        a.audioAt = 100;
        a.words = QList<SpokenWord>{{"w1", 100, 200}, {"w2", 200, 300}};
        m.addLine(a);
        m.addLine(line("e0:0", utc(2026, 1, 1, 9), "earlier"));
        TranscriptLine merged = line("e0:2", utc(2026, 1, 1, 10, 0, 5), "w1 w2 w3");
        merged.audioAt = 900;
        merged.words = QList<SpokenWord>{{"w3", 300, 400}};
        // The merged line takes the place of e0:1 but keeps that line's audio start, 100 and not
        // 900, and puts the new word after the two already held. Replacing it outright would lose
        // the first two words.
        m.addLine(merged, QString("e0:1"));
        QCOMPARE(m.transcript.size(), 2);
        QCOMPARE(m.transcript.at(1).audioAt, std::optional<qint64>(100));
        QCOMPARE(m.transcript.at(1).words->size(), 3);
        QCOMPARE(m.transcript.at(1).words->at(2).text, QString("w3"));
        // When the key to replace isn't there, the line is simply added, sorted by its time: 8:00
        // goes before 9:00.
        m.addLine(line("e0:3", utc(2026, 1, 1, 8), "first"), QString("missing"));
        QCOMPARE(m.transcript.first().key, QString("e0:3"));
    }

    void notesKeepDoneItemsAndNeverWipe() {
        SavedMeeting m = meeting("20260305-150500", kst(2026, 3, 5, 15, 5));
        m.notes = SavedMeeting::Notes::waiting;
        m.notesProblem = "x";
        m.apply(QString("제목"), {"요약"},
                {LedgerEntry{"commitment", "보내기", {}, {}, false}, LedgerEntry{"decision", "결정", {}, {}, false}});
        m.ledger[0].done = true;
        m.apply(QString("새 제목"), {}, {});  // empty reply: nothing stored, nothing renamed
        QCOMPARE(m.title, std::optional<QString>("제목"));
        QCOMPARE(m.summary, QStringList{"요약"});
        // The reply lists the first item as not done, yet the user's tick stays. The second was
        // open and the reply closes it, so done can be raised by either side. No title in the
        // reply leaves the old one.
        m.apply(std::nullopt, {"둘"}, {LedgerEntry{"commitment", "보내기", {}, {}, false}, LedgerEntry{"decision", "결정", {}, {}, true}});
        QVERIFY(m.ledger.at(0).done);
        QVERIFY(m.ledger.at(1).done);
        QCOMPARE(m.notes, SavedMeeting::Notes::done);
        QVERIFY(!m.notesProblem);
    }

    void answerStarts_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("start");
        QTest::newRow("short keeps no full stop") << "네, 맞아요." << "네, 맞아요…";
        // With no space to cut at, exactly 24 of the 26 letters stay and the ellipsis is added on
        // top of them.
        QTest::newRow("no space in 25") << "가나다라마바사아자차카타파하가나다라마바사아자차카타" << "가나다라마바사아자차카타파하가나다라마바사아자차…";
        // The text has 25 characters, so a cut at 24 would split the last word. It goes back to
        // the space before that word and keeps 21.
        QTest::newRow("cut at last space") << "배포는 목요일 오후에 스테이징으로 먼저 나가요" << "배포는 목요일 오후에 스테이징으로 먼저…";
        QTest::newRow("links, marks, emphasis") << "**목요일**에 (https://x.io/a) 배포 [1] [2] `해요`." << "목요일에 배포 해요…";
        QTest::newRow("nothing left") << "[1] https://x.io ." << "…";
    }

    void answerStarts() {
        QFETCH(QString, answer);
        QFETCH(QString, start);
        QCOMPARE(SavedMeeting::answerStart(answer, 24), start);
    }

    void answersFoundForQuestionLines() {
        SavedMeeting m = meeting("20260305-150500", kst(2026, 3, 5, 15, 5));
        // Each question blocks a different shortcut: v1 is contained in lines that v2 matches
        // exactly, v3 is blank and would be found in any text, v4 has text but is marked
        // unanswered, v5 has no answer at all.
        m.questions = {question("v1", "배포", QString("A1")), question("v2", " 배포 언제? ", QString("A2")),
                       question("v3", "   ", QString("A3")), question("v4", "언제", QString("A4"), true),
                       question("v5", "누가", std::nullopt)};
        TranscriptLine l = line("e0:1", m.start, "  배포 언제?\n");
        QCOMPARE(m.foundAnswer(l), std::nullopt);
        l.question = true;
        // Equal text, once blanks are trimmed, wins over a question that is merely contained,
        // though v1 comes first in the list. When nothing is equal, as in the next text, v1 is
        // found inside the line.
        QCOMPARE(m.foundAnswer(l), std::optional<QString>("A2"));
        l.text = "그럼 배포 언제 해요";
        QCOMPARE(m.foundAnswer(l), std::optional<QString>("A1"));
        // Both words belong to questions without a usable answer, and the blank v3 must not step
        // in for them.
        l.text = "언제 누가";
        QCOMPARE(m.foundAnswer(l), std::nullopt);
    }

    void withRo_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("result");
        // The particle is 로 after a vowel or a final ㄹ (서울) and 으로 after other final consonants.
        // Digits go by how they are read: 3 is 삼 and 10 is 십, both ending in a consonant, while 2
        // is 이. The first pair sets the type that the bare braces after it take.
        for (auto [w, r] : {std::pair{"회의", "회의로"}, {"사람", "사람으로"}, {"서울", "서울로"}, {"수정", "수정으로"},
                            {"3", "3으로"}, {"10", "10으로"}, {"2", "2로"}, {"Kim", "Kim로"}, {"", ""}})
            QTest::addRow("%s", w) << QString(w) << QString(r);
    }

    void withRo() {
        QFETCH(QString, word);
        QFETCH(QString, result);
        QCOMPARE(Korean::withRo(word), result);
    }
};

VELMO_TEST_CLASS(PresentationTest)
#include "PresentationTest.moc"
