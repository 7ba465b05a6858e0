// The page's decisions as pure functions: the live line, the sound state, the notes and
// question texts, and the small views the main window shares (collected entries, to-do
// lines, askers, the selection's rules).
#include <QSignalSpy>
#include <QTest>

#include "analytics/Analytics.h"
#include "meetingpage/page/PageText.h"
#include "meetingpage/window/Collected.h"
#include "meetingpage/window/MainSelection.h"
#include "meetingpage/window/OnboardingLeftover.h"
#include "meetingpage/window/QuestionAsker.h"
#include "meetingpage/window/QuestionLists.h"
#include "meetingpage/window/SettingsPane.h"
#include "meetingpage/window/SideView.h"
#include "meetingpage/window/TodoLine.h"
#include "platform/Log.h"
#include "support/PageFixture.h"
#include "support/GlibcAllocator.h"
#include "support/MappedPeak.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::PageFixture;

namespace {

// The calendar that every formatted time here goes through. Helpers build moments in UTC, so the
// clock times in the expected texts also check the conversion: 05:05 UTC has to read as 오후 2:05.
const Calendar seoul = PageFixture::calendar();

// Takes Seoul wall time on one fixed day and hands it back in UTC, nine hours behind: kst(14, 5)
// is 05:05 UTC. Tests vary only the time of day.
QDateTime kst(int h, int m, int s = 0) {
    return QDateTime(QDate(2026, 1, 5), QTime(h, m, s), QTimeZone("Asia/Seoul")).toUTC();
}

// A bare meeting: no end, title, notes or recording is set here, so each test adds just what its
// case depends on. The id stays the same whatever the start, so a test with several meetings has
// to overwrite it.
SavedMeeting at(const QDateTime& start, const QString& mode = QStringLiteral("remote")) {
    SavedMeeting m;
    m.id = QStringLiteral("20260105-140500");
    m.mode = mode;
    m.start = start;
    return m;
}

// The id doubles as the question's text, which keeps expected lists readable. noSource has three
// states, and absent is passed as std::nullopt, distinct from false. No time is set, so a test
// that prints one must fill in `at`.
SavedQuestion q(const QString& id, bool unanswered, std::optional<bool> noSource) {
    SavedQuestion x;
    x.id = id;
    x.question = id;
    x.unanswered = unanswered;
    x.noSource = noSource;
    return x;
}

// Keeps the order of the list, so comparing its result checks the order as well as the membership.
QStringList idsOf(const QList<SavedQuestion>& list) {
    QStringList out;
    for (const SavedQuestion& x : list)
        out.append(x.id);
    return out;
}

}  // namespace

class PageTextTest : public QObject {
    Q_OBJECT
private slots:
    // Each row's elapsed time is added to a start of 14:05 to give the moment passed as now. A
    // negative value therefore puts now before the start.
    void liveLine_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<QString>("line");
        // 3599 s is the last value without an hour field. One second later the minutes gain a
        // leading zero, giving 1:00:00.
        QTest::newRow("an hour less a second") << "inperson" << 3599'000LL << false << "오늘 오후 2:05 · 대면 회의 · 듣는 중 59:59";
        QTest::newRow("an hour") << "remote" << 3600'000LL << false << "오늘 오후 2:05 · 원격 회의 · 듣는 중 1:00:00";
        // 3723.9 s is 1 h, 2 min and 3.9 s. The fraction is dropped, so the counter never shows a
        // second that has not fully passed.
        QTest::newRow("truncated, not rounded") << "remote" << 3723'900LL << false << "오늘 오후 2:05 · 원격 회의 · 듣는 중 1:02:03";
        QTest::newRow("start in the future") << "remote" << -5'000LL << false << "오늘 오후 2:05 · 원격 회의 · 듣는 중 0:00";
        // Only "inperson" selects 대면 회의. A mode the page does not know falls to the remote wording
        // instead of leaving a gap in the line.
        QTest::newRow("other mode counts as remote") << "meeting" << 61'000LL << false << "오늘 오후 2:05 · 원격 회의 · 듣는 중 1:01";
        // 93,605 s is 26 h and 5 s, and the hours run past 24 with no day field. Now is already
        // the following day in this row, yet the line still opens with 오늘.
        QTest::newRow("hours unwrapped") << "inperson" << (26 * 3600 + 5) * 1000LL << false << "오늘 오후 2:05 · 대면 회의 · 듣는 중 26:00:05";
        // Paused, the meeting hears nothing: the line says so instead of that it listens.
        QTest::newRow("paused in person") << "inperson" << 61'000LL << true << "오늘 오후 2:05 · 대면 회의 · 일시정지 1:01";
        QTest::newRow("paused remote") << "remote" << 3723'000LL << true << "오늘 오후 2:05 · 원격 회의 · 일시정지 1:02:03";
    }
    void liveLine() {
        QFETCH(QString, mode);
        QFETCH(qint64, elapsedMs);
        QFETCH(bool, paused);
        QFETCH(QString, line);
        const SavedMeeting m = at(kst(14, 5), mode);
        // The meeting has no end, so the running time can only come from the moment passed in,
        // measured from its start.
        QCOMPARE(PageText::liveLine(m, m.start.addMSecs(elapsedMs), seoul, paused), line);
    }

    void questionLists() {
        // Covers both values of unanswered against noSource absent, true and false, except
        // answered questions with a false one listed last. Absent and false must sort alike; only
        // true makes a question kept.
        const QList<SavedQuestion> all{q("answered", false, std::nullopt), q("keptAndAnswered", false, true),
                                       q("kept", true, true), q("missing", true, std::nullopt),
                                       q("missingFalse", true, false), q("answeredFalse", false, false)};
        // The lists are not a partition: found looks at unanswered alone and kept at noSource
        // alone, so "keptAndAnswered" is in both. Missing needs an unanswered question that is not
        // kept, so it overlaps neither.
        QCOMPARE(idsOf(QuestionLists::found(all)), (QStringList{"answered", "keptAndAnswered", "answeredFalse"}));
        QCOMPARE(idsOf(QuestionLists::kept(all)), (QStringList{"keptAndAnswered", "kept"}));
        QCOMPARE(idsOf(QuestionLists::missing(all)), (QStringList{"missing", "missingFalse"}));
    }

    // Optional values travel as ints, with -1 for absent, because the test function rebuilds the
    // recording, the checked state and the expected kind from plain numbers.
    void soundState_data() {
        QTest::addColumn<int>("recording");  // -1 absent, 0 kept, 1 deleted
        QTest::addColumn<int>("checked");    // -1 none yet, else a kind
        QTest::addColumn<int>("kind");       // -1 absent
        QTest::addColumn<int>("padding");
        using K = RecordingState::Kind;
        QTest::newRow("no recording") << -1 << -1 << int(K::none) << 60;
        // The meeting's own record wins: once it says deleted, a check that found the files
        // available changes nothing.
        QTest::newRow("deleted, whatever was checked") << 1 << int(K::available) << int(K::deleted) << 60;
        // A kept recording has no state until its files have been looked at, so the result is
        // absent rather than K::none, which stands for a meeting without a recording.
        QTest::newRow("kept, not yet checked") << 0 << -1 << -1 << 60;
        // The only row with the larger padding: the recording has to be kept and also found
        // available.
        QTest::newRow("kept and playable") << 0 << int(K::available) << int(K::available) << 96;
        QTest::newRow("kept but files gone") << 0 << int(K::deleted) << int(K::deleted) << 60;
    }
    void soundState() {
        QFETCH(int, recording);
        QFETCH(int, checked);
        QFETCH(int, kind);
        QFETCH(int, padding);
        SavedMeeting m = at(kst(9, 0));
        if (recording >= 0)
            m.recording = recording == 0 ? SavedMeeting::Recording::kept : SavedMeeting::Recording::deleted;
        std::optional<RecordingState> look;
        // The file list is chosen by comparing the kind's number with 0, so the order of
        // RecordingState::Kind decides which rows carry a file.
        if (checked >= 0)
            look = RecordingState{RecordingState::Kind(checked), checked == 0 ? QStringList{"a.caf"} : QStringList{}};
        const auto state = PageText::soundState(m, look);
        QCOMPARE(state ? int(state->kind) : -1, kind);
        QCOMPARE(PageText::bottomPadding(false, state), padding);
        // With the first argument true the padding is 60 in every row, including the available one
        // that gives 96 a line earlier.
        QCOMPARE(PageText::bottomPadding(true, state), 60);
    }

    // The expected text is compared whole, so headings, line breaks and the final newline are all
    // part of what these rows fix.
    void ledgerText_data() {
        QTest::addColumn<QList<LedgerEntry>>("ledger");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("shows");
        using F = PageFixture;
        // The ledger starts with the open question, but the text groups by kind: decisions,
        // to-dos, then open questions. Inside a group the ledger's order stays, so 정리 precedes 검토.
        // A done entry gets [x], and the brackets vanish when there is neither owner nor due date.
        QTest::newRow("three kinds, page order")
            << QList<LedgerEntry>{F::entry("open_question", "범위"), F::entry("commitment", "정리", "me", "금요일", true),
                                  F::entry("decision", "배포"), F::entry("commitment", "검토")}
            << "### 결정 사항\n- 배포\n### 할 일\n- [x] 정리 (나 · 금요일)\n- [ ] 검토\n### 남은 논의\n- 범위\n" << true;
        // With only one of owner and due date present, the separating dot is left out. Headings
        // for kinds without entries are left out too.
        QTest::newRow("owner only") << QList<LedgerEntry>{F::entry("commitment", "공유", "them")}
                                    << "### 할 일\n- [ ] 공유 (상대)\n" << true;
        // Kinds match by exact case, so "Decision" counts as unknown, just like "note". A ledger
        // of unknown kinds alone behaves like an empty one.
        QTest::newRow("other kinds only: no block")
            << QList<LedgerEntry>{F::entry("note", "메모"), F::entry("Decision", "대소문자")} << QString() << false;
        QTest::newRow("empty") << QList<LedgerEntry>{} << QString() << false;
    }
    void ledgerText() {
        QFETCH(QList<LedgerEntry>, ledger);
        QFETCH(QString, text);
        QFETCH(bool, shows);
        SavedMeeting m = at(kst(9, 0));
        m.end = m.start.addSecs(600);
        // Title, summary and a question are filled in so that the exact comparison below fails if
        // any of them leaks into the ledger's text.
        m.title = "제목";
        m.summary = {"요약은 빠져요"};
        m.questions = {q("질문도 빠져요", true, std::nullopt)};
        m.ledger = ledger;
        QCOMPARE(PageText::showsLedger(ledger), shows);
        // The text is compared only for ledgers that show. The empty string in the other rows is a
        // placeholder and says nothing about what ledgerText returns for them.
        if (shows)
            QCOMPARE(PageText::ledgerText(m, seoul, m.start), text);
    }

    void missingText() {
        SavedQuestion a = q("a", true, std::nullopt);
        a.question = "릴리스 노트는 누가 써요?";
        SavedQuestion b = q("b", true, std::nullopt);
        b.question = "장애 등급 기준은요?";
        // Lines are joined by a newline with none after the last, unlike the ledger text, which
        // ends in one. An empty list gives an empty string.
        QCOMPARE(PageText::missingText({a, b}), QString("- 릴리스 노트는 누가 써요?\n- 장애 등급 기준은요?"));
        QCOMPARE(PageText::missingText({}), QString());
        // A question is text where the copy is pasted: no image, link or list of its own.
        a.question = "![x](http://t.example/p.png) [y](javascript:z)";
        b.question = "1. <b>둘째</b>";
        // Escaping the square brackets is enough to break both the image and the link, so "!" and
        // the round brackets stay as typed. "1." becomes "1\." because it would otherwise open a
        // numbered list, and the angle brackets become entities so that the tag shows as text.
        QCOMPARE(PageText::missingText({a, b}),
                 QString("- !\\[x\\](http://t.example/p.png) \\[y\\](javascript:z)\n- 1\\. &lt;b&gt;둘째&lt;/b&gt;"));
    }

    // The status has three outcomes: empty once there is an answer or a card, 찾는 중이에요 while one
    // may still come, and 찾지 못했어요 otherwise.
    void answerLines_data() {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("cards");
        QTest::addColumn<bool>("live");
        QTest::addColumn<int>("notes");
        QTest::addColumn<QString>("status");
        using N = SavedMeeting::Notes;
        QTest::newRow("answered") << true << false << false << int(N::done) << "";
        QTest::newRow("cards only") << false << true << false << int(N::done) << "";
        // A live meeting is still searching even though its notes value here is done; either live
        // or waiting notes is enough for this status.
        QTest::newRow("live, nothing yet") << false << false << true << int(N::done) << "찾는 중이에요";
        QTest::newRow("notes waiting") << false << false << false << int(N::waiting) << "찾는 중이에요";
        QTest::newRow("done") << false << false << false << int(N::done) << "찾지 못했어요";
        // Failed and off notes read the same as done ones: nothing more will arrive, so the
        // question counts as not found.
        QTest::newRow("failed") << false << false << false << int(N::failed) << "찾지 못했어요";
        QTest::newRow("off") << false << false << false << int(N::off) << "찾지 못했어요";
    }
    void answerLines() {
        QFETCH(bool, answer);
        QFETCH(bool, cards);
        QFETCH(bool, live);
        QFETCH(int, notes);
        QFETCH(QString, status);
        // The unanswered flag is false in every row, including those that expect 찾지 못했어요, so the
        // status has to come from the answer, the cards, the live flag and the notes.
        SavedQuestion x = q("x", false, std::nullopt);
        if (answer)
            x.answer = "답";
        if (cards)
            x.cards = {PageFixture::card("a", 1)};
        QCOMPARE(PageText::answerStatus(x, live, SavedMeeting::Notes(notes)), status);
    }

    void chipDimming() {
        SavedQuestion x = q("x", false, std::nullopt);
        // Three cases for one answer: a card whose number will be cited, one whose number will
        // not, and one without a number.
        const Card cited = PageFixture::card("a", 1), other = PageFixture::card("b", 2), none = PageFixture::card("c", std::nullopt);
        // Without an answer, or with an answer that cites nothing, every chip is full.
        for (const Card& c : {cited, other, none})
            QVERIFY(!PageText::chipDimmed(x, c));
        // The "[1]" in the answer's text does not count as a citation by itself. While the cited
        // list is empty, no chip is dimmed.
        x.answer = "답 [1]";
        for (const Card& c : {cited, other, none})
            QVERIFY(!PageText::chipDimmed(x, c));
        // From here the cited list decides. Number 1 stays full, number 2 is dimmed, and the card
        // without a number is dimmed as well, since it cannot be in the list.
        x.cited = {1};
        QVERIFY(!PageText::chipDimmed(x, cited));
        QVERIFY(PageText::chipDimmed(x, other));
        QVERIFY(PageText::chipDimmed(x, none));
    }

    void failureAndTitle() {
        SavedMeeting m = at(kst(9, 0));
        // Without a recorded problem the sentence stands alone. With one, the reason follows it
        // and gains a full stop, which the stored text does not have.
        QCOMPARE(PageText::failureText(m), QString("요약을 쓰지 못했어요."));
        m.notesProblem = "앱이 꺼졌어요";
        QCOMPARE(PageText::failureText(m), QString("요약을 쓰지 못했어요. 앱이 꺼졌어요."));
        // An untitled meeting is grey while its notes wait, whatever the second argument. Once the
        // notes are done, only that argument makes it grey, and a title then overrides it.
        m.notes = SavedMeeting::Notes::waiting;
        QVERIFY(PageText::titleGrey(m, false));
        m.notes = SavedMeeting::Notes::done;
        QVERIFY(!PageText::titleGrey(m, false));
        QVERIFY(PageText::titleGrey(m, true));
        m.title = "제목";
        QVERIFY(!PageText::titleGrey(m, true));
        QVERIFY(!PageText::aiWrote(m));
        // A question on its own is not the AI's work. Only the answer added two lines later turns
        // the result to true.
        m.questions = {q("a", false, std::nullopt)};
        QVERIFY(!PageText::aiWrote(m));
        m.questions[0].answer = "답";
        QVERIFY(PageText::aiWrote(m));
    }

    // The header's "AI 작성" only when the AI wrote something shown: without an AI key the
    // notes come from phrase rules and the answers are the sources' own lines, which no AI
    // wrote. The record carries which; a record read back says the same.
    void aiWroteOnlyWhatTheAIWrote_data() {
        // Notes and answers vary independently, because one AI-written part of either sort is
        // enough for a true result.
        QTest::addColumn<QString>("notes");    // "", "ai", "rules"
        QTest::addColumn<QString>("answers");  // "", "ai", "passages", "both"
        QTest::addColumn<bool>("wrote");
        QTest::newRow("nothing") << "" << "" << false;
        QTest::newRow("AI notes") << "ai" << "" << true;
        QTest::newRow("notes by phrase rules") << "rules" << "" << false;
        QTest::newRow("an AI answer") << "" << "ai" << true;
        QTest::newRow("an answer of the sources' lines") << "" << "passages" << false;
        QTest::newRow("no key: rules and passages") << "rules" << "passages" << false;
        // "both" is one passage answer and one AI answer. The single AI answer decides, so the
        // check must look past the first question.
        QTest::newRow("rules, and one AI answer among passages") << "rules" << "both" << true;
        QTest::newRow("AI notes, answers of passages") << "ai" << "passages" << true;
    }
    void aiWroteOnlyWhatTheAIWrote() {
        QFETCH(QString, notes);
        QFETCH(QString, answers);
        QFETCH(bool, wrote);
        SavedMeeting m = at(kst(9, 0));
        m.end = kst(9, 30);
        // Notes go in through apply(), whose last argument marks them as made by rules. The text
        // is identical for "ai" and "rules", so that mark is the only thing that can tell the two
        // rows apart.
        if (!notes.isEmpty()) {
            LedgerEntry e;
            e.kind = QStringLiteral("decision");
            e.text = QStringLiteral("배포는 목요일에 하기로 했어요");
            m.apply(QStringLiteral("배포"), {QStringLiteral("배포 일정")}, {e}, notes == QLatin1String("rules"));
        }
        // Both sorts of answer have the same text and citation. The extractive mark is set only
        // when true and otherwise left untouched, so an answer without the mark has to count as
        // the AI's.
        auto answered = [](const QString& id, bool extractive) {
            SavedQuestion x = q(id, false, std::nullopt);
            x.at = kst(9, 5);
            x.answer = QStringLiteral("목요일이에요 [1]");
            if (extractive)
                x.extractive = true;
            return x;
        };
        if (answers == QLatin1String("ai"))
            m.questions = {answered("a", false)};
        else if (answers == QLatin1String("passages"))
            m.questions = {answered("a", true), answered("b", true)};
        else if (answers == QLatin1String("both"))
            m.questions = {answered("a", true), answered("b", false)};
        QCOMPARE(PageText::aiWrote(m), wrote);
        // The same verdict is wanted after a trip through JSON and, next, through the encoded
        // record. Since the wording is the same in both cases, losing the mark while saving would
        // turn rule-made notes into AI ones.
        QCOMPARE(PageText::aiWrote(SavedMeeting::fromJson(m.toJson())), wrote);
        QCOMPARE(PageText::aiWrote(SavedMeeting::decode(m.encode(), SavedMeeting::Words::read)), wrote);
    }

    // ---- shared with the main window ----------------------------------------------------

    void collected() {
        using F = PageFixture;
        // A meeting without an end is still running. That is the one difference between the
        // "running" meeting below and the others that matters to the collected lists.
        auto meeting = [](const QString& id, int hour, bool ended) {
            SavedMeeting m = at(kst(hour, 0));
            m.id = id;
            if (ended)
                m.end = m.start.addSecs(600);
            return m;
        };
        // Its ledger holds an open to-do at index 0, a decision at 1, a done to-do at 2 and, at 3,
        // a kind in the wrong case that must match nothing.
        SavedMeeting older = meeting("older", 9, true);
        older.ledger = {F::entry("commitment", "a"), F::entry("decision", "b"), F::entry("commitment", "c", {}, {}, true),
                        F::entry("Commitment", "case differs")};
        // Only m1 is left to answer: m2 is unanswered but kept, and m3 is answered.
        older.questions = {q("m1", true, std::nullopt), q("m2", true, true), q("m3", false, false)};
        SavedMeeting sameStart = meeting("sameStart", 9, true);
        sameStart.ledger = {F::entry("commitment", "d")};
        SavedMeeting newer = meeting("newer", 11, true);
        newer.ledger = {F::entry("open_question", "x")};
        SavedMeeting running = meeting("running", 12, false);
        running.ledger = {F::entry("commitment", "live")};
        running.questions = {q("live", true, std::nullopt)};
        const QList<SavedMeeting> all{older, running, sameStart, newer};

        // "older" and "sameStart" have one open to-do each. "newer" has none, and the one in
        // "running" stays out until that meeting ends.
        const auto open = Collected::todos(all, false);
        QCOMPARE(open.size(), 2);
        QCOMPARE(open[0].meeting.id, QString("older"));  // equal starts keep input order
        // Indices point into the meeting's whole ledger, not into the filtered to-dos. The done
        // entry below is therefore 2, although it is only the second to-do.
        QCOMPARE(open[0].indices, QList<int>{0});
        QCOMPARE(open[1].meeting.id, QString("sameStart"));
        const auto done = Collected::todos(all, true);
        QCOMPARE(done.size(), 1);
        QCOMPARE(done[0].indices, QList<int>{2});
        QCOMPARE(Collected::decisions(all).size(), 1);
        QCOMPARE(Collected::questions(all).size(), 1);
        QCOMPARE(idsOf(Collected::questions(all)[0].questions), QStringList{"m1"});
        QCOMPARE(Collected::count(SideView::todos, all), std::optional<int>(2));
        QCOMPARE(Collected::count(SideView::questions, all), std::optional<int>(1));
        // Decisions have no count at all, which differs from a count of zero: to-dos over an empty
        // list of meetings still give 0.
        QCOMPARE(Collected::count(SideView::decisions, all), std::nullopt);
        QCOMPARE(Collected::count(SideView::todos, {}), std::optional<int>(0));
        // Setting an end is all it takes for the running meeting's to-do to be counted.
        running.end = running.start.addSecs(60);
        QCOMPARE(Collected::count(SideView::todos, {running}), std::optional<int>(1));
    }

    // The sidebar counts the questions left to answer on every rebuild of its list: counted
    // where they are, without a copy of them. A meeting of 200,000 lines holds thousands.
    void theQuestionCountCopiesNone() {
        if (!VELMO_GLIBC_ALLOCATOR)
            QSKIP("glibc's count of mapped blocks is not kept by this build's allocator");
        const MappedPeak watch;
        QList<SavedMeeting> all;
        // Four meetings of 20,000 questions, every other one unanswered, give 4 × 10,000 = 40,000
        // to count.
        for (int k = 0; k < 4; ++k) {
            SavedMeeting m = at(kst(9 + k, 0), QStringLiteral("remote"));
            m.id = QStringLiteral("m%1").arg(k);
            m.end = m.start.addSecs(3600);
            m.questions.reserve(20000);
            for (int i = 0; i < 20000; ++i) {
                // This local hides the helper q() for the rest of the loop body.
                SavedQuestion q;
                q.id = QStringLiteral("q%1").arg(i);
                q.question = QStringLiteral("질문");
                q.unanswered = i % 2 == 0;
                m.questions.append(q);
            }
            all.append(m);
        }
        const long long before = MappedPeak::bytes();
        // If the counter read zero here, the lists would not be showing up in it, and the limit on
        // growth below would pass without measuring anything.
        QVERIFY(before > 0);
        QCOMPARE(Collected::count(SideView::questions, all), std::optional<int>(40000));
        // The limit is 262,144 bytes. One meeting has 10,000 open questions, so copying them would
        // go over it at just 27 bytes apiece.
        const long long grown = MappedPeak::bytes() - before;
        // A copy of one meeting's open questions is megabytes.
        QVERIFY2(grown < 256 * 1024, qPrintable(QString::number(grown)));
    }

    // The owner "me" is dropped only in person; in a remote meeting it reads 나, beside 상대 for the
    // other side. Any other owner is shown by name, and the dot appears only between two present
    // parts.
    void todoMeta_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("owner");  // "" none
        QTest::addColumn<QString>("due");    // "" none
        QTest::addColumn<QString>("meta");
        QTest::newRow("in person: me left out") << "inperson" << "me" << "금요일" << "금요일";
        QTest::newRow("remote: me named") << "remote" << "me" << "금요일" << "나 · 금요일";
        QTest::newRow("remote: them") << "remote" << "them" << "" << "상대";
        QTest::newRow("in person: a speaker stays") << "inperson" << "민지" << "" << "민지";
        QTest::newRow("nothing") << "remote" << "" << "" << "";
    }
    void todoMeta() {
        QFETCH(QString, mode);
        QFETCH(QString, owner);
        QFETCH(QString, due);
        QFETCH(QString, meta);
        const SavedMeeting m = at(kst(9, 0), mode);
        // Empty strings in the rows become absent values here, so these cases cover a missing
        // owner or due date, not an empty one.
        const LedgerEntry e = PageFixture::entry("commitment", "할 일", owner.isEmpty() ? std::nullopt : std::optional(owner),
                                                 due.isEmpty() ? std::nullopt : std::optional(due));
        QCOMPARE(TodoLine::meta(m, e), meta);
    }

    // A tick means the entry the line showed, wherever a notes rewrite has moved it.
    void todoTarget_data() {
        // Every row looks for the to-do "b". The index is where the line last saw it, and -1 means
        // no entry matches.
        QTest::addColumn<QStringList>("ledger");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("target");
        QTest::newRow("still in place") << QStringList{"a", "b"} << 1 << 1;
        QTest::newRow("moved up") << QStringList{"b", "c"} << 1 << 0;
        QTest::newRow("index past the end") << QStringList{"b"} << 3 << 0;
        QTest::newRow("gone") << QStringList{"c", "d"} << 1 << -1;
        // The index is tried before the rest of the ledger. A plain search from the top would
        // return 0 here and tick the other copy.
        QTest::newRow("twice: the one at the index") << QStringList{"b", "b"} << 1 << 1;
    }
    void todoTarget() {
        QFETCH(QStringList, ledger);
        QFETCH(int, index);
        QFETCH(int, target);
        QList<LedgerEntry> entries;
        for (const QString& t : ledger)
            entries.append(PageFixture::entry("commitment", t));
        const auto found = TodoLine::target(entries, index, PageFixture::entry("commitment", "b"));
        QCOMPARE(found.value_or(-1), target);
        // Same text, other kind: not the same entry.
        QVERIFY(!TodoLine::target(entries, index, PageFixture::entry("decision", "b")));
    }

    // Three askers have wording of their own. An unknown one such as "slack" and an absent one
    // both fall back to 회의 중.
    void askerNames_data() {
        QTest::addColumn<QString>("asker");
        QTest::addColumn<QString>("name");
        QTest::newRow("me") << "me" << "나";
        QTest::newRow("them") << "them" << "상대";
        QTest::newRow("typed") << "typed" << "직접 물음";
        QTest::newRow("slack") << "slack" << "회의 중";
        QTest::newRow("none") << "" << "회의 중";
    }
    void askerNames() {
        QFETCH(QString, asker);
        QFETCH(QString, name);
        SavedQuestion x = q("x", false, std::nullopt);
        x.asker = asker.isEmpty() ? std::nullopt : std::optional(asker);
        x.at = kst(9, 7);
        const SavedMeeting m = at(kst(9, 0));
        const auto line = QuestionAsker::line(m, x, {}, seoul);
        QVERIFY(!line.speaker);
        // Without a voice, name and time come joined in one string. With a voice, the name stands
        // alone and the time moves to its own field.
        QCOMPARE(line.name, name + " · 오전 9:07");
        // A voice outranks the asker: every row, even "typed", now expects the speaker's display
        // name.
        x.voice = "@1";
        const auto voiced = QuestionAsker::line(m, x, {}, seoul);
        QVERIFY(voiced.speaker);
        QCOMPARE(voiced.name, m.displayName("@1"));
        QCOMPARE(voiced.time, QString("오전 9:07"));
    }

    void rawValues() {
        // Raw names match by exact case, and an unknown or empty one gives nothing instead of a
        // default view.
        QCOMPARE(SideViews::fromRaw("todos"), std::optional(SideView::todos));
        QCOMPARE(SideViews::fromRaw("questions"), std::optional(SideView::questions));
        QCOMPARE(SideViews::fromRaw("Todos"), std::nullopt);
        QCOMPARE(SideViews::fromRaw(""), std::nullopt);
        QStringList panes;
        for (SettingsPane p : SettingsPanes::all())
            panes.append(SettingsPanes::rawValue(p));
        // The comparison fixes the order of the panes as well as their names, so adding, moving or
        // renaming one means changing this list.
        QCOMPARE(panes, (QStringList{"account", "general", "ai", "connections", "privacy", "developer"}));
        QStringList leftovers;
        for (auto k : OnboardingLeftover::kinds())
            leftovers.append(OnboardingLeftover::of(k).identifier());
        QCOMPARE(leftovers, (QStringList{"notify", "mic", "connectMic", "connectSource", "connectNotion", "connectLinear",
                                         "connectDrive", "signIn", "callAudio", "aiKey"}));
        // The names given to notify() do not enter its identifier, so it stays the same whatever
        // list it carries.
        QCOMPARE(OnboardingLeftover::notify({"Slack"}).identifier(), QString("notify"));
        QCOMPARE(OnboardingLeftover::kindOf("callAudio"), std::optional(OnboardingLeftover::Kind::callAudio));
        QCOMPARE(OnboardingLeftover::kindOf("CallAudio"), std::nullopt);
    }

    void selectionRules() {
        MainSelection s;
        // Both spies are attached before the first change, because the counts below are totals
        // since the selection was made.
        QSignalSpy ids(&s, &MainSelection::idChanged);
        QSignalSpy views(&s, &MainSelection::viewChanged);
        s.setView(SideView::todos);
        s.setId(QString("a"));
        QCOMPARE(s.view(), std::nullopt);
        QCOMPARE(ids.count(), 1);
        s.setView(SideView::decisions);
        s.setId(QString("a"));  // the same id still leaves the side view
        QCOMPARE(s.view(), std::nullopt);
        QCOMPARE(ids.count(), 1);
        QCOMPARE(views.count(), 4);
        s.setId(QString("a"));  // nothing left to clear: no notices
        QCOMPARE(views.count(), 4);
        // From QML: undefined is absent, "" is a value of its own.
        s.setIdValue(QVariant(QString()));
        QCOMPARE(s.id(), std::optional<QString>(QString("")));
        s.setIdValue(QVariant());
        QCOMPARE(s.id(), std::nullopt);
        QVERIFY(!s.idValue().isValid());
        s.setViewValue(QString("questions"));
        QCOMPARE(s.view(), std::optional(SideView::questions));
        // An unknown name clears the view that was set and does not leave the earlier one
        // standing.
        s.setViewValue(QString("nope"));
        QCOMPARE(s.view(), std::nullopt);
        QSignalSpy queries(&s, &MainSelection::queryChanged);
        s.setQuery("x");
        // Setting the same query again sends no notice, so the spy counts one.
        s.setQuery("x");
        QCOMPARE(queries.count(), 1);
    }
};

// The .moc include has to follow the class, since a Q_OBJECT class defined in a .cpp file gets its
// meta-object code from there.
VELMO_TEST_CLASS(PageTextTest)
#include "PageTextTest.moc"
