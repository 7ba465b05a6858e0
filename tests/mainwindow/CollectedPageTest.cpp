// The collected pages over a meetings folder: tab counts, the empty line, the copied
// question list and its confirmation on the virtual clock, and a tick moving a to-do.
#include <QSignalSpy>
#include <QTest>

#include "analytics/Analytics.h"
#include "mainwindow/CollectedPage.h"
#include "mainwindow/CollectedText.h"
#include "platform/Clipboard.h"
#include "support/PageFixture.h"
#include "support/TestMain.h"

using namespace velmo;
using test::PageFixture;

namespace {

// Puts a written meeting into the fixture's library and returns its copy, whose id the tests use
// to address it. The title carries hoursAgo, so meetings of different ages can be told apart.
SavedMeeting withLedger(PageFixture& f, double hoursAgo, const QList<LedgerEntry>& ledger,
                        const QList<QString>& openQuestions = {}) {
    SavedMeeting m = f.base(hoursAgo);
    m.title = QStringLiteral("회의 %1").arg(hoursAgo);
    m.ledger = ledger;
    int n = 0;
    for (const QString& q : openQuestions) {
        // The id joins the meeting's age and the question's place, so two questions of a meeting 2
        // hours old get q2-0 and q2-1 and never share an id.
        SavedQuestion s = PageFixture::question(m, QStringLiteral("q%1-%2").arg(hoursAgo).arg(n), q, n);
        s.unanswered = true;
        m.questions.append(s);
        ++n;
    }
    f.putWritten(m);
    return m;
}

}  // namespace

class CollectedPageTest : public QObject {
    Q_OBJECT
private slots:
    // The flags build one meeting's to-dos, and showDone picks the tab. A meeting without to-dos
    // gets the same line on both tabs, while a tab that is empty only because the to-dos are on
    // the other one has its own line. An empty expected text means that no line is shown.
    void emptyTexts_data() {
        QTest::addColumn<QList<bool>>("todos");  // done flags of one meeting's to-dos
        QTest::addColumn<bool>("showDone");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none at all") << QList<bool>{} << false << "회의에서 누가 무엇을 하기로 하면 여기에 모여요.";
        QTest::newRow("none at all, finished tab") << QList<bool>{} << true << "회의에서 누가 무엇을 하기로 하면 여기에 모여요.";
        QTest::newRow("only finished ones") << QList<bool>{true} << false << "남은 할 일이 없어요.";
        QTest::newRow("only open ones, finished tab") << QList<bool>{false} << true << "아직 끝낸 일이 없어요.";
        QTest::newRow("open ones listed") << QList<bool>{false, true} << false << "";
    }
    void emptyTexts() {
        QFETCH(QList<bool>, todos);
        QFETCH(bool, showDone);
        QFETCH(QString, expected);
        PageFixture f;
        QList<LedgerEntry> ledger;
        for (bool d : todos)
            ledger.append(PageFixture::entry("commitment", QStringLiteral("일 %1").arg(ledger.size()), std::nullopt, std::nullopt, d));
        withLedger(f, 5, ledger);
        // No empty line comes back as nullopt and is compared as "", which the row with one open
        // and one finished to-do expects.
        QCOMPARE(CollectedText::empty(SideView::todos, f.library->meetings(), showDone).value_or(""), expected);
    }

    void otherEmptyTexts() {
        QCOMPARE(*CollectedText::empty(SideView::decisions, {}, false), QString("회의에서 정한 것이 생기면 여기에 모여요."));
        QCOMPARE(*CollectedText::empty(SideView::questions, {}, false), QString("Velmo가 답을 못 찾은 질문이 생기면 여기에 모여요."));
    }

    void copyText() {
        // Newer meeting first, stored order within; no heading, no trailing line feed.
        PageFixture f;
        // The older meeting is put in first, so the expected order, newest on top, cannot come
        // from the order of insertion.
        withLedger(f, 30, {}, {"오래된 질문"});
        withLedger(f, 2, {}, {"첫 질문", "둘째 질문"});
        QCOMPARE(CollectedText::questionsCopy(Collected::questions(f.library->meetings())),
                 QString("- 첫 질문\n- 둘째 질문\n- 오래된 질문"));
        QCOMPARE(CollectedText::questionsCopy({}), QString());
        // A question is text where the copy is pasted: no image, link or heading of its own.
        PageFixture g;
        withLedger(g, 2, {}, {"![x](http://t.example/p.png)", "# [y](javascript:z)"});
        // Brackets and the leading # are escaped, which is enough to stop the image, the link and
        // the heading; the exclamation mark and the parentheses stay as typed. Each doubled
        // backslash in the literal is one in the copied text.
        QCOMPARE(CollectedText::questionsCopy(Collected::questions(g.library->meetings())),
                 QString("- !\\[x\\](http://t.example/p.png)\n- \\# \\[y\\](javascript:z)"));
    }

    void copyConfirmation() {
        // The confirmation ends 1.6 s after the first copy even when copied again.
        ScopedRecordingClipboard clip;
        QList<AnalyticsEvent> events;
        // The sink is global and its lambda refers to the local events list, so it is set back to
        // nullptr at the end of the test.
        Analytics::sink = [&](const AnalyticsEvent& e) { events.append(e); };
        PageFixture f;
        withLedger(f, 2, {}, {"질문"});
        MainSelection selection;
        CollectedPage page(SideView::questions, f.library.get(), &selection, &f.clock);
        QVERIFY(page.canCopy());
        page.copyQuestions();
        QCOMPARE(clip->last(), QString("- 질문"));
        QVERIFY(page.copied());
        f.clock.advance(1000);
        page.copyQuestions();
        // A copy made while the confirmation still shows writes the clipboard again and sends its
        // own event; only the confirmation's end stays put.
        QCOMPARE(clip->texts.size(), 2);
        // 1000 + 599 = 1599 ms after the first copy it still shows, and one more millisecond ends
        // it. Had the second copy restarted the time, it would last until 2600 ms.
        f.clock.advance(599);
        QVERIFY(page.copied());
        f.clock.advance(1);
        QVERIFY(!page.copied());
        QCOMPARE(events.size(), 2);
        QCOMPARE(events.first(), AnalyticsEvent::notesExported(AExport::copy, AExportPart::questions));
        Analytics::sink = nullptr;
    }

    void tickMovesTodo() {
        PageFixture f;
        const SavedMeeting m = withLedger(f, 3, {PageFixture::entry("decision", "정함"), PageFixture::entry("commitment", "보고서 쓰기"),
                                                 PageFixture::entry("commitment", "끝난 일", std::nullopt, std::nullopt, true)});
        MainSelection selection;
        CollectedPage page(SideView::todos, f.library.get(), &selection, &f.clock);
        // The ledger holds a decision, an open to-do and a finished one. The decision counts on
        // neither tab, which leaves one open and one done.
        QCOMPARE(page.openCount(), 1);
        QCOMPARE(page.doneCount(), 1);
        QSignalSpy changed(&page, &CollectedPage::changed);
        // The index 1 counts through the whole ledger, decisions included, not through the to-dos
        // alone. The last argument is the state before the tick: false is passed and the entry
        // ends up done.
        page.tick(m.id, 1, "보고서 쓰기", false);
        QVERIFY(changed.count() >= 1);
        QCOMPARE(page.openCount(), 0);
        QCOMPARE(page.doneCount(), 2);
        QCOMPARE(page.emptyText(), QString("남은 할 일이 없어요."));
        QVERIFY(f.library->find(m.id)->ledger[1].done);
        // The file follows once the library has written it.
        const MeetingStore store(f.meetingsDir());
        // The tick takes its turn on the meetings folder's writer; a busy disk may take seconds.
        QTRY_VERIFY_WITH_TIMEOUT(MeetingStore::readMeeting(store.jsonPath(m.id), nullptr).value_or(SavedMeeting{}).ledger.value(1).done, 60000);
    }

    void openingAGroup() {
        QList<AnalyticsEvent> events;
        Analytics::sink = [&](const AnalyticsEvent& e) { events.append(e); };
        PageFixture f;
        const SavedMeeting m = withLedger(f, 3, {PageFixture::entry("decision", "정함")});
        MainSelection selection;
        // The selection starts on the side view, so the check below proves that opening a meeting
        // leaves that view as well as selecting the meeting.
        selection.setView(SideView::decisions);
        CollectedPage page(SideView::decisions, f.library.get(), &selection, &f.clock);
        QCOMPARE(page.groups().size(), 1);
        page.openMeeting(m.id);
        QCOMPARE(selection.id(), std::optional(m.id));
        QCOMPARE(selection.view(), std::nullopt);
        QCOMPARE(events, (QList<AnalyticsEvent>{AnalyticsEvent::meetingNotesOpened(ANotesFrom::collected, true)}));
        Analytics::sink = nullptr;
    }
};

VELMO_TEST_CLASS(CollectedPageTest)
#include "CollectedPageTest.moc"
