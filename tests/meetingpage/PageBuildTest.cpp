// A long transcript's rows are made on a worker and put into the page's list a step at a
// time, the event loop turning between two steps: a quit asked for while they are put in
// place is answered before the page is complete, the rows the steps end with are those a
// page makes at once, and the list's steps keep, remove and insert the rows a change made
// at once would.
#include <QAbstractItemModelTester>
#include <QEventLoop>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "archive/records/MeetingJournal.h"
#include "archive/store/MeetingLibrary.h"
#include "meetingpage/page/MeetingPageModel.h"
#include "meetingpage/page/PageRows.h"
#include "meetingpage/playback/WordTokens.h"
#include "meetingpage/transcript/TranscriptText.h"
#include "meetingpage/transcript/TurnParts.h"
#include "PlaybackFixtures.h"
#include "support/PageFixture.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

// A meeting with a row of every kind: voices taking turns (two merged, one named), lines
// named apart (to a name a voice shows and to one none does), a typed speaker, a line
// without a voice, a question answered as it was heard and one whose answer a longer line
// holds, stretches left unheard between lines; or the same lines without voices. With a
// recording, the lines are shown as word flows.
SavedMeeting rowsMeeting(PageFixture& f, bool voices, bool recording, int lines = 40) {
    SavedMeeting m = f.base(4, 60);
    m.title = QStringLiteral("긴 회의");
    const QStringList speakers{QStringLiteral("화자 1"), QStringLiteral("화자 2"), QStringLiteral("화자 3"),
                               QStringLiteral("@지수")};
    for (int i = 1; i <= lines; ++i) {
        TranscriptLine l = PageFixture::line(m, i, QStringLiteral("%1번째 줄이에요").arg(i));
        l.audioAt = qint64(i) * 4000;
        if (voices && i % 9 != 0)
            l.voice = speakers.at((i / 3) % speakers.size());
        if (voices && i % 11 == 0)
            l.name = QStringLiteral("손님");
        if (voices && i % 13 == 0)
            l.name = QStringLiteral("민수");
        if (i % 10 == 0) {
            l.text = QStringLiteral("배포는 언제 %1번 해요?").arg(i);
            l.question = true;
        }
        if (i % 7 == 0)
            l.words = QList<SpokenWord>{SpokenWord{QStringLiteral("w"), *l.audioAt, *l.audioAt + 300}};
        m.transcript.append(l);
    }
    if (voices)
        m.voices = QList<VoiceEntry>{{QStringLiteral("화자 2"), QStringLiteral("민수"), std::nullopt, std::nullopt},
                                     {QStringLiteral("화자 3"), std::nullopt, std::nullopt, QStringLiteral("화자 1")}};
    SavedQuestion exact = PageFixture::question(m, QStringLiteral("q-10"), QStringLiteral("배포는 언제 10번 해요?"), 1);
    exact.answer = QStringLiteral("목요일이에요. [1]");
    SavedQuestion within = PageFixture::question(m, QStringLiteral("q-in"), QStringLiteral("배포는 언제"), 2);
    within.answer = QStringLiteral("**금요일** 오후에요 https://example.com/a");
    m.questions = {exact, within};
    m.unheard = QList<AudioSpan>{AudioSpan{22000, 23500}, AudioSpan{22000, 22500}, AudioSpan{90000, 91000}};
    if (recording) {
        m.recording = SavedMeeting::Recording::kept;
        m.recordingSeconds = lines * 4 + 5;
    }
    f.putWritten(m);
    if (recording)
        Wav::write(f.path(m.id + QStringLiteral(".caf")), std::vector<float>(16000, 0.0f));
    return m;
}

// A page over `library` that makes a transcript of more than `rowsPerStep` lines in steps.
void setUp(MeetingPageModel& page, PageFixture& f, MeetingLibrary& library, int rowsPerStep, bool editing) {
    page.setClock(&f.clock);
    page.setCalendar(PageFixture::calendar());
    page.setRowsPerStep(rowsPerStep);
    page.setLibrary(&library);
    if (editing)
        page.setEditing(SpeakerEditing{});
}

// Whether the page has read its lines, looked at its sound and made every row since.
bool settled(const MeetingPageModel& page, const QSignalSpy& checked) {
    return !checked.isEmpty() && page.complete() && page.meeting() && !page.meeting()->transcript.isEmpty();
}

// One voice saying `lines` lines (every 25th a question answered as it was heard), with the
// line `longAt` (when given) as long as `longChars` characters; no voice at all when
// `voices` is false.
SavedMeeting monologue(PageFixture& f, int lines, bool voices, int longAt = -1, int longChars = 0) {
    SavedMeeting m = f.base(4, 60);
    for (int i = 1; i <= lines; ++i) {
        TranscriptLine l = PageFixture::line(m, i, QStringLiteral("오늘은 %1번째 이야기를 이어서 해 볼게요").arg(i));
        l.audioAt = qint64(i) * 3000;
        if (voices)
            l.voice = QStringLiteral("화자 1");
        if (i == longAt) {
            QStringList words;
            for (int w = 0; words.join(QLatin1Char(' ')).size() < longChars; ++w)
                words.append(QStringLiteral("낱말%1").arg(w));
            l.text = words.join(QLatin1Char(' '));
        }
        if (i % 25 == 0) {
            l.text = QStringLiteral("%1번은 언제 해요?").arg(i);
            l.question = true;
            SavedQuestion q = PageFixture::question(m, QStringLiteral("q%1").arg(i), l.text, i);
            q.answer = QStringLiteral("%1번 답이에요").arg(i);
            m.questions.append(q);
        }
        m.transcript.append(l);
    }
    return m;
}

// What a row gives its text view to lay out: the plain text, or the flow's lines.
qsizetype laidOut(const PageRows::Row& r, bool flow) {
    if (!flow && r.kind == QLatin1String("turn"))
        return r.values.value("text").toString().size();
    if (r.kind == QLatin1String("line"))
        return r.values.value("text").toString().size();
    qsizetype n = 0;
    for (const QVariant& l : r.values.value("lines").toList())
        n += l.toMap().value("text").toString().size() + 1;
    return n - 1;
}

PageRows::Row row(const QString& key, int value = 0) {
    return PageRows::Row{QStringLiteral("turn"), key, {{"v", value}}};
}

QList<PageRows::Row> rowsOf(const QStringList& keys, int value = 0) {
    QList<PageRows::Row> out;
    for (const QString& k : keys)
        out.append(row(k, value));
    return out;
}

}  // namespace

class PageBuildTest : public QObject {
    Q_OBJECT
private slots:
    void stepsEndWithTheRowsMadeAtOnce_data() {
        QTest::addColumn<bool>("voices");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<int>("rowsPerStep");
        QTest::newRow("turns, one row a step") << true << false << false << 1;
        QTest::newRow("turns with word flows and naming") << true << true << true << 3;
        QTest::newRow("lines without voices") << false << false << false << 4;
        QTest::newRow("lines without voices, word flows") << false << true << false << 7;
    }

    void stepsEndWithTheRowsMadeAtOnce() {
        QFETCH(bool, voices);
        QFETCH(bool, recording);
        QFETCH(bool, editing);
        QFETCH(int, rowsPerStep);
        PageFixture f;
        const SavedMeeting m = rowsMeeting(f, voices, recording);
        // Listed as the application lists it: the lines stay in the file until the page reads them.
        MeetingLibrary listed(MeetingStore(f.meetingsDir()), f.vault.get());
        QVERIFY(waitUntil([&] { return listed.isLoaded(); }));

        MeetingPageModel atOnce;
        setUp(atOnce, f, listed, 1000, editing);
        QSignalSpy atOnceChecked(&atOnce, &MeetingPageModel::soundChecked);
        atOnce.setMeetingId(m.id);
        MeetingPageModel inSteps;
        setUp(inSteps, f, listed, rowsPerStep, editing);
        QAbstractItemModelTester tester(inSteps.rows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(inSteps.rows(), &QAbstractItemModel::rowsInserted);
        QSignalSpy inStepsChecked(&inSteps, &MeetingPageModel::soundChecked);
        inSteps.setMeetingId(m.id);
        QVERIFY(waitUntil([&] { return settled(atOnce, atOnceChecked) && settled(inSteps, inStepsChecked); }));
        QVERIFY(!atOnce.building() && !inSteps.building());

        QCOMPARE(inSteps.rows()->rows().size(), atOnce.rows()->rows().size());
        for (int i = 0; i < atOnce.rows()->rows().size(); ++i)
            QVERIFY2(inSteps.rows()->rows().at(i) == atOnce.rows()->rows().at(i),
                     qPrintable(atOnce.rows()->rows().at(i).key));
        QCOMPARE(inSteps.attendees(), atOnce.attendees());
        QCOMPARE(inSteps.hasPeople(), voices);
        // The transcript's rows came a few at a time.
        QVERIFY2(inserted.size() > 3, qPrintable(QString::number(inserted.size())));
        // Every kind the fixture was made to show is there.
        QStringList kinds;
        for (const PageRows::Row& r : atOnce.rows()->rows())
            kinds.append(r.kind);
        QVERIFY(kinds.contains(voices ? "turn" : "line") && kinds.contains("unheard") && kinds.contains("answer"));
        const PageRows::Row& last = atOnce.rows()->rows().constLast();
        QVERIFY(last.key.startsWith(voices ? "turn:" : "line:e0:40"));
    }

    // However long one voice speaks, no row of the page holds more than a part's text: each
    // row is laid out on its own, so none costs more for an hour's monologue than for a
    // minute's. The rows show what one row showed: the speaker and time once, on the first,
    // the text whole and in order (every word with its id and time in the word flow), the
    // answers after it, and the name's lines in the popover.
    void aLongTurnIsShownInRowsOfBoundedText_data() {
        QTest::addColumn<bool>("voices");
        QTest::addColumn<bool>("flow");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("longChars");
        // The text's width on the page (0: not known yet, the rows cut by length alone).
        QTest::addColumn<qreal>("width");
        for (const qreal width : {0.0, 520.0}) {
            const char* at = width > 0 ? ", cut where its lines end" : "";
            QTest::addRow("one voice, plain text%s", at) << true << false << 3000 << 0 << width;
            QTest::addRow("one voice, word flow%s", at) << true << true << 3000 << 0 << width;
            QTest::addRow("one voice, a line longer than a row%s", at) << true << false << 300 << 9000 << width;
            QTest::addRow("one voice, a line longer than a row, word flow%s", at) << true << true << 300 << 9000 << width;
            QTest::addRow("no voice, a line longer than a row%s", at) << false << false << 30 << 9000 << width;
            QTest::addRow("no voice, a line longer than a row, word flow%s", at) << false << true << 30 << 9000 << width;
        }
    }

    void aLongTurnIsShownInRowsOfBoundedText() {
        QFETCH(bool, voices);
        QFETCH(bool, flow);
        QFETCH(int, lines);
        QFETCH(int, longChars);
        QFETCH(qreal, width);
        PageFixture f;
        PageBuild build;
        build.meeting = monologue(f, lines, voices, 7, longChars);
        build.calendar = PageFixture::calendar();
        build.flow = flow;
        build.editing = true;
        build.widths = {TranscriptText::font(1.0), width, width, width > 0 ? width - 50 : 0};
        const PageBuild::Made made = build.make();
        // Its rows depend on the width, known or not.
        QVERIFY(made.cutByWidth);
        const QString kind = voices ? QStringLiteral("turn") : QStringLiteral("line");

        QList<PageRows::Row> rows;
        for (const PageRows::Row& r : made.rows)
            if (r.kind == kind)
                rows.append(r);
        qsizetype longest = 0;
        for (const PageRows::Row& r : std::as_const(rows))
            longest = std::max(longest, laidOut(r, flow));
        QVERIFY2(longest <= TurnParts::limit, qPrintable(QString::number(longest)));
        QVERIFY(rows.size() > (voices ? 3 : 30));

        // The words, in order, with their ids and times; the plain text whole.
        QList<WordTokens::Token> shown;
        QStringList texts;
        for (const PageRows::Row& r : std::as_const(rows)) {
            const QVariantList flowLines = kind == QLatin1String("turn") ? r.values.value("lines").toList()
                                                                          : QVariantList{r.values};
            for (const QVariant& l : flowLines)
                if (flow)
                    shown += WordTokens::tokens(l.toMap());
            // Rows of answers alone (after the text) hold none.
            if (!r.values.value("text").toString().isEmpty())
                texts.append(r.values.value("text").toString());
        }
        QList<WordTokens::Token> said;
        QStringList whole;
        for (const TranscriptLine& l : build.meeting.transcript) {
            said += WordTokens::tokens(l);
            whole.append(l.text);
        }
        if (flow) {
            QCOMPARE(shown.size(), said.size());
            QCOMPARE(shown, said);
        } else {
            // Cut where a space was, which ends the row above: the rows, one after the
            // other, are the text itself.
            if (voices)
                QCOMPARE(texts.join(QString()), whole.join(QLatin1Char(' ')));
            else  // a line a row of its own, or several
                QCOMPARE(texts.join(QString()), whole.join(QString()));
        }

        if (!voices) {
            // The time and the tag on a line's first row only; its answer on its last.
            QStringList keys;
            for (const PageRows::Row& r : std::as_const(rows))
                keys.append(r.key);
            QCOMPARE(keys.removeDuplicates(), 0);
            return;
        }
        // One turn: its speaker shown once, its answers all after its text, in order.
        int firsts = 0;
        QStringList answers;
        bool textAfterAnswers = false;
        for (const PageRows::Row& r : std::as_const(rows)) {
            QCOMPARE(r.values.value("turnKey").toString(), QStringLiteral("turn e0:1"));
            QCOMPARE(r.values.value("hasName").toBool(), true);
            firsts += r.values.value("part").toInt() == 0 ? 1 : 0;
            const QVariantList found = r.values.value("answers").toList();
            textAfterAnswers = textAfterAnswers || (!answers.isEmpty() && !r.values.value("text").toString().isEmpty());
            for (const QVariant& a : found)
                answers.append(a.toMap().value("key").toString());
        }
        QCOMPARE(firsts, 1);
        QVERIFY(!textAfterAnswers);
        QCOMPARE(answers.size(), lines / 25);
        QCOMPARE(answers.first(), QStringLiteral("e0:25"));
        QCOMPARE(answers.last(), QStringLiteral("e0:%1").arg(lines / 25 * 25));
        QVERIFY(rows.last().values.value("last").toBool());
    }

    // Only a text in several rows depends on the page's width: a page without one is not
    // made again when the window's width changes.
    void onlyATextInSeveralRowsDependsOnTheWidth() {
        PageFixture f;
        PageBuild build;
        build.calendar = PageFixture::calendar();
        build.widths = {TranscriptText::font(1.0), 520, 520, 470};
        build.meeting = monologue(f, 30, true);
        QVERIFY(!build.make().cutByWidth);
        build.meeting = monologue(f, 30, true, 7, 9000);
        QVERIFY(build.make().cutByWidth);
    }

    // While a long transcript is read and its rows made, a line says so where it will be,
    // under its heading; it goes once the first of its rows are in. A short page comes
    // before the next frame and says nothing of the kind.
    void aLongTranscriptSaysItIsComing_data() {
        QTest::addColumn<int>("rowsPerStep");
        QTest::addColumn<bool>("says");
        QTest::newRow("long") << 5 << true;
        QTest::newRow("short") << 1000 << false;
    }

    void aLongTranscriptSaysItIsComing() {
        QFETCH(int, rowsPerStep);
        QFETCH(bool, says);
        PageFixture f;
        const SavedMeeting m = rowsMeeting(f, true, false, 120);
        MeetingLibrary listed(MeetingStore(f.meetingsDir()), f.vault.get());
        QVERIFY(waitUntil([&] { return listed.isLoaded(); }));
        MeetingPageModel page;
        setUp(page, f, listed, rowsPerStep, false);
        auto kinds = [&] {
            QStringList out;
            for (const PageRows::Row& r : page.rows()->rows())
                out.append(r.kind);
            return out;
        };
        // Each time the rows change: the line is last, under the heading, with no turn yet.
        bool seen = false;
        bool wrong = false;
        auto look = [&] {
            const QStringList k = kinds();
            if (!k.contains("transcriptLoading"))
                return;
            seen = true;
            wrong = wrong || k.last() != "transcriptLoading" || k.at(k.size() - 2) != "transcriptHeading" ||
                    k.contains("turn");
        };
        connect(page.rows(), &QAbstractItemModel::rowsInserted, this, look);
        connect(page.rows(), &QAbstractItemModel::rowsRemoved, this, look);
        connect(page.rows(), &QAbstractItemModel::modelReset, this, look);
        page.setMeetingId(m.id);
        look();
        QCOMPARE(seen, says);
        QVERIFY(waitUntil([&] { return page.complete() && page.meeting() && !page.meeting()->transcript.isEmpty(); }));
        QVERIFY(!wrong);
        QVERIFY(!kinds().contains("transcriptLoading"));
        QCOMPARE(kinds().count("transcriptHeading"), 1);
        QVERIFY(kinds().contains("turn"));
    }

    // A page keeps the lines it shows while they are read again only when they are the same
    // lines; lines of another number, or any read before a repair folded a journal in, are
    // an old transcript, not shown for the new one.
    void shownLinesStayOnlyWhenTheSameLines_data() {
        QTest::addColumn<qsizetype>("shown");
        QTest::addColumn<qsizetype>("onDisk");
        QTest::addColumn<bool>("repaired");
        QTest::addColumn<bool>("keeps");
        QTest::newRow("same lines, a name given") << qsizetype(1200) << qsizetype(1200) << false << true;
        QTest::newRow("same number, repaired since") << qsizetype(1200) << qsizetype(1200) << true << false;
        QTest::newRow("repaired: the journal's lines folded in") << qsizetype(1) << qsizetype(1'000'000) << true << false;
        QTest::newRow("more lines in the file") << qsizetype(1) << qsizetype(40) << false << false;
        QTest::newRow("fewer lines in the file") << qsizetype(40) << qsizetype(39) << false << false;
        QTest::newRow("none shown") << qsizetype(0) << qsizetype(40) << false << false;
    }
    void shownLinesStayOnlyWhenTheSameLines() {
        QFETCH(qsizetype, shown);
        QFETCH(qsizetype, onDisk);
        QFETCH(bool, repaired);
        QFETCH(bool, keeps);
        QCOMPARE(PageBuild::keepsShownLines(shown, onDisk, repaired), keeps);
    }

    // While a page's rows are made, the line saying the transcript is coming stands under
    // the transcript's heading, above the rows kept meanwhile; where none is shown, the
    // heading and the line follow the rows above.
    void rowsMadeMeanwhileSayTheTranscriptIsComing_data() {
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("meanwhile");
        QTest::newRow("the same lines kept")
            << QStringList{"header", "notes", "transcriptHeading", "turn", "turn~1", "unheard", "line"}
            << QStringList{"header", "notes", "transcriptHeading", "transcriptLoading", "turn", "turn~1", "unheard", "line"};
        QTest::newRow("the heading alone") << QStringList{"header", "transcriptHeading"}
                                           << QStringList{"header", "transcriptHeading", "transcriptLoading"};
        QTest::newRow("no transcript yet") << QStringList{"header", "answerHeading", "answer"}
                                           << QStringList{"header", "answerHeading", "answer", "transcriptHeading",
                                                          "transcriptLoading"};
        QTest::newRow("already said") << QStringList{"header", "transcriptHeading", "transcriptLoading"}
                                      << QStringList{"header", "transcriptHeading", "transcriptLoading"};
        QTest::newRow("nothing shown") << QStringList{} << QStringList{"transcriptHeading", "transcriptLoading"};
    }
    void rowsMadeMeanwhileSayTheTranscriptIsComing() {
        QFETCH(QStringList, shown);
        QFETCH(QStringList, meanwhile);
        QList<PageRows::Row> rows;
        for (const QString& k : std::as_const(shown))
            rows.append({k.section(QLatin1Char('~'), 0, 0), k, {}});
        QStringList keys;
        for (const PageRows::Row& r : PageBuild::meanwhile(rows, QStringLiteral("note")))
            keys.append(r.key);
        QCOMPARE(keys, meanwhile);
        // Where the rows hold the heading, the line alone put in its place gives the same.
        if (const auto at = PageBuild::comingLineAt(rows)) {
            PageRows list;
            list.setRows(rows);
            if (*at)
                list.insertRow(**at, PageBuild::comingRows(QStringLiteral("note")).constLast());
            QStringList inPlace;
            for (const PageRows::Row& r : list.rows())
                inPlace.append(r.key);
            QCOMPARE(inPlace, meanwhile);
        } else {
            QVERIFY(!shown.contains(QStringLiteral("transcriptHeading")));
        }
    }

    // A long page whose meeting changed (its title) keeps its lines on screen while they are
    // read again and its rows made again, and says meanwhile, under the transcript's
    // heading, that the transcript is coming; it goes once the rows are in.
    void aPageKeepingItsLinesSaysTheyAreComingAgain() {
        PageFixture f;
        const SavedMeeting m = rowsMeeting(f, true, false, 120);
        MeetingLibrary listed(MeetingStore(f.meetingsDir()), f.vault.get());
        QVERIFY(waitUntil([&] { return listed.isLoaded(); }));
        MeetingPageModel page;
        setUp(page, f, listed, 5, false);
        page.setMeetingId(m.id);
        QVERIFY(waitUntil([&] { return page.complete() && page.meeting() && page.meeting()->transcript.size() == 120; }));
        auto kinds = [&] {
            QStringList out;
            for (const PageRows::Row& r : page.rows()->rows())
                out.append(r.kind);
            return out;
        };
        const qsizetype turns = kinds().count("turn");
        QVERIFY(turns > 0);
        QVERIFY(!kinds().contains("transcriptLoading"));

        QVERIFY(listed.edit(m.id, [](SavedMeeting& changed) { changed.title = QStringLiteral("다른 제목"); }));
        QVERIFY(!page.complete());
        const QStringList meanwhile = kinds();
        const qsizetype heading = meanwhile.indexOf("transcriptHeading");
        QVERIFY2(heading >= 0 && meanwhile.value(heading + 1) == "transcriptLoading", qPrintable(meanwhile.join(' ')));
        QCOMPARE(meanwhile.count("turn"), turns);

        QVERIFY(waitUntil([&] { return page.complete(); }));
        QVERIFY(!kinds().contains("transcriptLoading"));
        QCOMPARE(kinds().count("turn"), turns);
        QCOMPARE(page.meeting()->title, QStringLiteral("다른 제목"));
        QCOMPARE(page.meeting()->transcript.size(), 120);
    }

    // A crashed meeting's page left open while the launch repairs it: once the repair has
    // folded its journal in, the page no longer shows the lines its record held before (the
    // first one, without the tag the journal gave it), but the heading and the line saying
    // the transcript is coming, until the repaired lines are in.
    void aPageLeftOpenThroughARepairSaysItsLinesAreComing() {
        PageFixture f;
        SavedMeeting crashed = f.base(3, 60, QStringLiteral("inperson"));
        crashed.end.reset();
        crashed.notes = SavedMeeting::Notes::waiting;
        crashed.transcript = {PageFixture::line(crashed, 1, QStringLiteral("배포는 언제 해요?"))};
        f.putWritten(crashed);
        SavedMeeting heard = crashed;
        heard.transcript[0].question = true;
        for (int i = 2; i <= 60; ++i)
            heard.transcript.append(PageFixture::line(crashed, i, QStringLiteral("%1번째 줄이에요").arg(i)));
        QFile journal(f.path(crashed.id + QStringLiteral(".journal")));
        QVERIFY(journal.open(QIODevice::WriteOnly));
        journal.write(MeetingJournal::header(crashed.id) + *MeetingJournal::entries(crashed, heard));
        journal.close();

        MeetingLibrary listed(MeetingStore(f.meetingsDir()), f.vault.get());
        QVERIFY(waitUntil([&] { return listed.isLoaded(); }));
        MeetingPageModel page;
        setUp(page, f, listed, 5, false);
        page.setMeetingId(crashed.id);
        QVERIFY(waitUntil([&] { return page.complete() && page.meeting() && page.meeting()->transcript.size() == 1; }));
        auto kinds = [&] {
            QStringList out;
            for (const PageRows::Row& r : page.rows()->rows())
                out.append(r.kind);
            return out;
        };
        QVERIFY2(kinds().contains("line"), qPrintable(kinds().join(' ')));

        QSignalSpy recovered(&listed, &MeetingLibrary::recovered);
        listed.recoverUnfinished(180, f.clock.now());
        QVERIFY(recovered.wait(kPatienceMs));
        QVERIFY(!listed.isRepairing(crashed.id));
        // As the repair ends, before the repaired lines are read.
        QVERIFY(!page.complete());
        QCOMPARE(kinds().mid(kinds().size() - 2), QStringList({"transcriptHeading", "transcriptLoading"}));
        QVERIFY2(!kinds().contains("line") && !kinds().contains("turn"), qPrintable(kinds().join(' ')));

        QVERIFY(waitUntil([&] { return page.complete() && page.meeting() && page.meeting()->transcript.size() == 60; }));
        QVERIFY(!kinds().contains("transcriptLoading"));
        const PageRows::Row first = page.rows()->rows().at(int(kinds().indexOf("line")));
        QCOMPARE(first.values.value("text").toString(), QStringLiteral("배포는 언제 해요?"));
        QVERIFY(first.values.value("question").toBool());
    }

    // A long page runs one build of its rows at a time: needs that come while a build runs
    // (the recording check's answer, the page's sound state, the widths) stop it and wait for
    // it to end, the newest taking the place of any that waited, rather than starting a
    // whole build of their own beside it. The rows come out as the last need asked.
    void aLongPageRunsOneBuildAtATime() {
        PageFixture f;
        const SavedMeeting m = rowsMeeting(f, true, true, 20000);
        MeetingLibrary listed(MeetingStore(f.meetingsDir()), f.vault.get());
        QVERIFY(waitUntil([&] { return listed.isLoaded(); }));
        QVERIFY(listed.find(m.id)->partlyOnDisk());
        MeetingPageModel page;
        setUp(page, f, listed, 500, true);
        QSignalSpy checked(&page, &MeetingPageModel::soundChecked);
        page.setMeetingId(m.id);
        QVERIFY(waitUntil([&] { return page.building() && page.meeting() && !page.meeting()->partlyOnDisk(); }));
        const int before = page.buildsStarted();
        QVERIFY(before >= 1);
        // Needs, as the first build of the read lines is under way.
        const int needs = 2;
        page.setRunning(true);
        page.setRunning(false);
        page.setTurnTextWidth(500);
        page.setLineTextWidth(560);
        page.setTaggedTextWidth(480);
        QVERIFY(waitUntil([&] { return settled(page, checked) && !page.building(); }, 60'000));
        QCOMPARE(page.mostBuildsAtOnce(), 1);
        // The first, and the newest need's: none for a need another replaced while it waited.
        QVERIFY2(page.buildsStarted() - before <= needs, qPrintable(QString::number(page.buildsStarted())));
        QVERIFY(!page.rows()->rows().isEmpty());
        int turns = 0;
        for (const PageRows::Row& r : page.rows()->rows())
            turns += r.kind == QLatin1String("turn");
        QVERIFY(turns > 1000);
    }

    // A quit asked for as soon as the first of the transcript's rows are in the list is
    // answered while the rest are still to come; the rows go on when the loop turns again.
    void aQuitIsAnsweredWhileTheRowsArePut() {
        PageFixture f;
        const SavedMeeting m = rowsMeeting(f, true, false, 120);
        MeetingLibrary listed(MeetingStore(f.meetingsDir()), f.vault.get());
        QVERIFY(waitUntil([&] { return listed.isLoaded(); }));
        MeetingPageModel page;
        setUp(page, f, listed, 4, false);

        // The application's loop: it ends at the quit.
        QEventLoop application;
        bool asked = false;
        connect(page.rows(), &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex&, int first, int last) {
            bool transcript = false;
            for (int i = first; i <= last; ++i)
                transcript = transcript || page.rows()->rows().at(i).kind == QLatin1String("turn");
            if (transcript && !asked) {
                asked = true;
                QTimer::singleShot(0, &application, [&] { application.exit(0); });
            }
        });
        // Only a safety net against a page that never made its rows.
        QTimer::singleShot(kPatienceMs, &application, [&] { application.exit(1); });
        page.setMeetingId(m.id);
        QCOMPARE(application.exec(), 0);
        QVERIFY(asked);
        QVERIFY(page.building());
        QVERIFY(!page.complete());
        const qsizetype partial = page.rows()->rowCount();

        QVERIFY(waitUntil([&] { return page.complete(); }));
        QVERIFY(page.rows()->rowCount() > partial);
        QVERIFY(page.rows()->rows().constLast().key.startsWith("turn:"));
        QCOMPARE(page.meeting()->transcript.size(), 120);
    }

    // A question asked to be shown while a long page's rows are being made is shown once
    // they are in place, not dropped because its row was not there yet.
    void aQuestionAskedForWhileTheRowsAreMadeIsShownAfter() {
        PageFixture f;
        const SavedMeeting m = rowsMeeting(f, true, false, 60);
        MeetingLibrary listed(MeetingStore(f.meetingsDir()), f.vault.get());
        QVERIFY(waitUntil([&] { return listed.isLoaded(); }));
        MeetingPageModel page;
        MainSelection selection;
        setUp(page, f, listed, 1, false);
        page.setSelection(&selection);
        QSignalSpy reveals(&page, &MeetingPageModel::reveal);
        selection.setQuestion(QStringLiteral("q-in"));
        page.setMeetingId(m.id);
        QVERIFY(page.building());
        f.clock.advance(120);
        QCOMPARE(reveals.count(), 0);
        QCOMPARE(selection.question(), std::optional<QString>(QStringLiteral("q-in")));
        // Each time the rows are in place, the reveal's time starts again.
        QVERIFY(waitUntil([&] {
            f.clock.advance(120);
            return !reveals.isEmpty();
        }));
        QCOMPARE(reveals.count(), 1);
        QCOMPARE(page.rows()->rows().at(reveals.first().first().toInt()).key, QStringLiteral("answer:q-in"));
        QCOMPARE(selection.question(), std::nullopt);
    }

    // The list's steps towards new rows end with the rows a change made at once gives, keep
    // the rows at both ends whose keys stay (their views survive), and tell each change so
    // that a view stays consistent.
    void listStepsKeepWhatAChangeAtOnceKeeps_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("count");
        QTest::newRow("rows added at the end") << QStringList{"h", "n"} << QStringList{"h", "n", "a", "b", "c", "d", "e"} << 2;
        QTest::newRow("a middle replaced") << QStringList{"h", "a", "b", "t"} << QStringList{"h", "x", "y", "z", "t"} << 1;
        QTest::newRow("all emptied") << QStringList{"a", "b", "c"} << QStringList{} << 2;
        QTest::newRow("from none") << QStringList{} << QStringList{"a", "b", "c", "d", "e", "f", "g"} << 3;
        QTest::newRow("same keys, new values") << QStringList{"a", "b", "c", "d", "e"} << QStringList{"a", "b", "c", "d", "e"} << 2;
        QTest::newRow("one step for all") << QStringList{"h", "a"} << QStringList{"h", "b", "c"} << 100;
        // Ends longer than one step's comparisons of keys, found over several steps.
        QStringList head;
        QStringList tail;
        for (int i = 0; i < 3 * PageRows::keysPerRow; ++i) {
            head << QStringLiteral("h%1").arg(i);
            tail << QStringLiteral("t%1").arg(i);
        }
        QTest::newRow("long kept ends") << head + QStringList{"x"} + tail << head + QStringList{"y", "z"} + tail << 1;
        // An old middle let go of on a thread of its own.
        QStringList many;
        for (int i = 0; i < PageRows::freedInPlace + 1; ++i)
            many << QStringLiteral("m%1").arg(i);
        QTest::newRow("a long middle replaced") << QStringList{"h"} + many + QStringList{"t"} << QStringList{"h", "n", "t"} << 1;
    }

    void listStepsKeepWhatAChangeAtOnceKeeps() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(int, count);
        PageRows atOnce;
        atOnce.setRows(rowsOf(before));
        atOnce.setRows(rowsOf(after, 1));
        PageRows stepped;
        QAbstractItemModelTester tester(&stepped, QAbstractItemModelTester::FailureReportingMode::QtTest);
        stepped.setRows(rowsOf(before));
        QPersistentModelIndex first;
        QPersistentModelIndex last;
        if (!before.isEmpty()) {
            first = stepped.index(0);
            last = stepped.index(int(before.size()) - 1);
        }
        stepped.aim(rowsOf(after, 1));
        int steps = 0;
        while (!stepped.step(count)) {
            ++steps;
            QVERIFY(stepped.aiming());
            QVERIFY(steps < 1000);
        }
        QVERIFY(!stepped.aiming());
        QCOMPARE(stepped.rows(), atOnce.rows());
        // Ends kept by key are the same rows still, now with their new values.
        if (!before.isEmpty() && !after.isEmpty() && before.first() == after.first()) {
            QCOMPARE(first.row(), 0);
            QCOMPARE(first.data(PageRows::ValuesRole).toMap().value("v").toInt(), 1);
        }
        if (!before.isEmpty() && !after.isEmpty() && before.last() == after.last()) {
            QCOMPARE(last.row(), int(after.size()) - 1);
            QCOMPARE(last.data(PageRows::ValuesRole).toMap().value("v").toInt(), 1);
        }
        // Steps of `count` rows: a change of more rows than that took more than one step.
        if (count < after.size())
            QVERIFY(steps > 0);
    }
};

VELMO_TEST_CLASS(PageBuildTest)
#include "PageBuildTest.moc"
