// The meeting list's sections at a fixed now (Monday 5 January 2026, 09:00 in Seoul): what
// shows, what folds, what is selected and which group a selection opens.
#include <QTest>

#include "design/KeyText.h"
#include "mainwindow/MeetingListLogic.h"
#include "support/PageFixture.h"
#include "support/TestMain.h"

using namespace velmo;
using Item = MeetingListLogic::Item;

namespace {

// Dates are built in this named zone, so the day and week boundaries the expected groups depend on
// don't move with the machine's own time zone.
const QTimeZone seoul("Asia/Seoul");
QDateTime at(int y, int mo, int d, int h) { return QDateTime(QDate(y, mo, d), QTime(h, 0), seoul); }
// Initialised at run time through at(), which reads seoul, so it has to stay below seoul: globals
// of one source file are set up in the order they are defined.
const QDateTime now = at(2026, 1, 5, 9);

// Builds an ended half-hour remote meeting with finished notes. Tests that need a running or
// waiting meeting change those fields afterwards.
SavedMeeting listedMeeting(const QString& id, const QDateTime& start, const QString& title, bool pinned = false) {
    SavedMeeting m;
    m.id = id;
    m.start = start;
    m.end = start.addSecs(1800);
    m.mode = QStringLiteral("remote");
    m.title = title;
    m.notes = SavedMeeting::Notes::done;
    // The field is optional and stays unset, rather than false, for an unpinned meeting; texts()
    // relies on this to check the unset and the false state separately.
    if (pinned)
        m.pinned = true;
    return m;
}

// Today, yesterday (a Sunday: the end of last week), last week across the new year, and
// two meetings of last year, one pinned.
QList<SavedMeeting> library() {
    // Listed newest first. With now on Monday 5 January, "a" falls to today, "b" to yesterday, "c"
    // to last week, and "d" and "e" to the 2025 group, which is where the count 2 in the fold rows
    // comes from.
    return {listedMeeting("a", at(2026, 1, 5, 8), "주간 회의"), listedMeeting("b", at(2026, 1, 4, 15), "디자인 리뷰"),
            listedMeeting("c", at(2026, 1, 1, 10), "채용 면접"), listedMeeting("d", at(2025, 12, 20, 10), "예산 검토", true),
            listedMeeting("e", at(2025, 11, 3, 10), "예산 회의")};
}

// Flattens an item to one short string, so a whole list can be compared as a QStringList. A flag
// adds a word only when it departs from the plain case, so an expected string without that word
// also asserts the flag's state.
QString show(const Item& it) {
    QString s;
    switch (it.kind) {
    // The view is dereferenced unchecked: an item of this kind has to carry one, just as a fold
    // header has to carry a count.
    case Item::Kind::sideView: s = "side " + SideViews::rawValue(*it.view) + (it.selected ? " *" : ""); break;
    case Item::Kind::pinHeader: s = it.open ? "pins open" : "pins closed"; break;
    case Item::Kind::empty: s = "empty " + it.title; break;
    case Item::Kind::header: s = "head " + it.title; break;
    case Item::Kind::foldHeader:
        s = QStringLiteral("fold %1 %2").arg(it.title).arg(*it.count) + (it.open ? " open" : "") + (it.first ? " first" : "");
        break;
    case Item::Kind::stopped: s = "stopped " + it.title; break;
    case Item::Kind::lost: s = "lost " + it.title; break;
    case Item::Kind::row:
        // "still" is written when glide is false. It tells the two rows of a pinned meeting apart:
        // the copy under the pins is still, the one in its date group is not.
        s = "row " + it.id + (it.full ? " full" : "") + (it.glide ? "" : " still") + (it.live ? " live" : "") +
            (it.selected ? " *" : "");
        break;
    }
    // Added after the switch, so a collapsed header and a collapsed row are marked the same way.
    if (it.collapsed)
        s += " -";
    return s;
}

}  // namespace

// QtTest runs the private slots in declaration order and calls a slot once per row of the slot
// with the same name plus _data. Because the Q_OBJECT class lives in a source file, the moc output
// has to be included at the end.
class MeetingListLogicTest : public QObject {
    Q_OBJECT
private slots:
    void items_data() {
        // Rows stream their values in the order the columns are added, while items() fetches them
        // by name. A new column therefore needs a value at the matching position in each row.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("selected");  // "" none
        QTest::addColumn<QString>("view");      // "" none
        QTest::addColumn<QString>("live");      // "" none
        QTest::addColumn<QString>("stopped");   // "" none
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<bool>("pinsOpen");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("lost");      // "" none
        // The opening of the lists that have neither a search nor a chosen view. The search rows
        // leave it out because a query removes the side views, and the chosen-view row spells it
        // out because one entry is highlighted.
        const QStringList side{"side todos", "side decisions", "side questions"};

        // With no selection the highlight goes to "a", the first dated row, although the pinned
        // copy of "d" stands above it. "d" is also counted in the fold, so the fold says 2 and not
        // 1.
        QTest::newRow("first row selected, old year folded, pinned listed twice")
            << "" << "" << "" << "" << "" << QStringList{} << true
            << side + QStringList{"pins open", "row d still", "head 오늘", "row a full *", "head 어제", "row b full",
                                  "head 지난주", "row c", "fold 2025년 2 first"} << "";
        // Both rows of "d" carry the highlight, since both have the selected id. Opening the fold
        // adds its rows but keeps it a fold header with its count.
        QTest::newRow("opened fold, selected old meeting")
            << "" << "d" << "" << "" << "" << QStringList{"2025년"} << true
            << side + QStringList{"pins open", "row d still *", "head 오늘", "row a full", "head 어제", "row b full",
                                  "head 지난주", "row c", "fold 2025년 2 open first", "row d *", "row e"} << "";
        // The query matches the titles of "d" and "e". Their group turns from a fold into a plain
        // header without being in the opened set, the pins disappear, and the first match takes
        // the highlight. Rows that don't match stay in the list as collapsed items instead of
        // being removed.
        QTest::newRow("search unfolds and collapses the rest")
            << "예산" << "" << "" << "" << "" << QStringList{} << true
            << QStringList{"head 오늘 -", "row a full -", "head 어제 -", "row b full -", "head 지난주 -", "row c -",
                           "head 2025년", "row d *", "row e"} << "";
        // The opened group makes no difference during a search: 2025 is still a plain header,
        // collapsed like the others. No row is highlighted, and the message comes before the
        // collapsed items.
        QTest::newRow("search without results")
            << "없는 말" << "" << "" << "" << "" << QStringList{"2025년"} << true
            << QStringList{"empty 찾는 회의가 없어요.", "head 오늘 -", "row a full -", "head 어제 -", "row b full -",
                           "head 지난주 -", "row c -", "head 2025년 -", "row d -", "row e -"} << "";
        // "a" is still the selected id, yet its row has no mark: a chosen view wins over a
        // selected meeting.
        QTest::newRow("a side view takes the highlight")
            << "" << "a" << "decisions" << "" << "" << QStringList{} << true
            << QStringList{"side todos", "side decisions *", "side questions", "pins open", "row d still", "head 오늘",
                           "row a full", "head 어제", "row b full", "head 지난주", "row c", "fold 2025년 2 first"} << "";
        // "a" moves out of its date group, and since it was the only meeting of today, that header
        // goes too. The closed pins keep their header but drop the row of "d".
        QTest::newRow("live meeting under 지금 only")
            << "" << "" << "" << "a" << "" << QStringList{} << false
            << side + QStringList{"pins closed", "head 지금", "row a full live *", "head 어제", "row b full",
                                  "head 지난주", "row c", "fold 2025년 2 first"} << "";
        // A stopped notice is not a meeting's row, so "a" keeps its place under today, unlike in
        // the live case above.
        QTest::newRow("stopped meeting")
            << "" << "b" << "" << "" << "마이크를 열 수 없어요" << QStringList{} << false
            << side + QStringList{"pins closed", "head 지금", "stopped 마이크를 열 수 없어요", "head 오늘", "row a full",
                                  "head 어제", "row b full *", "head 지난주", "row c", "fold 2025년 2 first"} << "";
        QTest::newRow("meetings a restart took, under 지금 until read")
            << "" << "" << "" << "" << "" << QStringList{} << false
            << side + QStringList{"pins closed", "head 지금", "lost 사라졌어요", "head 오늘", "row a full *",
                                  "head 어제", "row b full", "head 지난주", "row c", "fold 2025년 2 first"}
            << "사라졌어요";
        // Fixes the order within the group: the live row first, then the lost notice, both under a
        // single header.
        QTest::newRow("meetings a restart took, after the live meeting")
            << "" << "" << "" << "a" << "" << QStringList{} << false
            << side + QStringList{"pins closed", "head 지금", "row a full live *", "lost 사라졌어요", "head 어제",
                                  "row b full", "head 지난주", "row c", "fold 2025년 2 first"}
            << "사라졌어요";
        // The notices don't take part in the search. They stay uncollapsed although the query
        // matches neither, while the date groups fold away around them.
        QTest::newRow("meetings a restart took, after the stopped one")
            << "예산" << "" << "" << "" << "마이크를 열 수 없어요" << QStringList{} << true
            << QStringList{"head 지금", "stopped 마이크를 열 수 없어요", "lost 사라졌어요", "head 오늘 -", "row a full -",
                           "head 어제 -", "row b full -", "head 지난주 -", "row c -", "head 2025년", "row d *", "row e"}
            << "사라졌어요";
    }

    void items() {
        QFETCH(QString, query);
        QFETCH(QString, selected);
        QFETCH(QString, view);
        QFETCH(QString, live);
        QFETCH(QString, stopped);
        QFETCH(QStringList, opened);
        QFETCH(bool, pinsOpen);
        QFETCH(QStringList, expected);
        QFETCH(QString, lost);
        // Test columns hold plain strings, so "" stands for an absent value and is turned into
        // nullopt here; passing it on as an optional holding "" would be a different input.
        auto opt = [](const QString& s) { return s.isEmpty() ? std::nullopt : std::optional(s); };
        MeetingListLogic::Input in;
        in.all = library();
        // The logic gets both the whole library and the matching part of it, which lets it keep
        // the other rows as collapsed items. The cases without a search count on an empty query
        // matching all five meetings.
        for (const SavedMeeting& m : in.all)
            if (m.matches(query))
                in.rows.append(m);
        in.live = opt(live);
        in.now = now;
        in.stopped = opt(stopped);
        in.lost = opt(lost);
        in.query = query;
        in.selectedId = opt(selected);
        in.view = view.isEmpty() ? std::nullopt : SideViews::fromRaw(view);
        // Opened groups are identified by their title, such as "2025년", the same string that
        // groupToOpen() returns.
        in.opened = QSet<QString>(opened.begin(), opened.end());
        in.pinsOpen = pinsOpen;
        QStringList got;
        for (const Item& it : MeetingListLogic::items(in, test::PageFixture::calendar()))
            got.append(show(it));
        QCOMPARE(got, expected);
    }

    void emptyLibrary() {
        MeetingListLogic::Input in;
        in.now = now;
        QStringList got;
        for (const Item& it : MeetingListLogic::items(in, test::PageFixture::calendar()))
            got.append(show(it));
        // Without meetings there is no pin header, and the message differs from that of a search
        // with no results. The side views remain.
        QCOMPARE(got, (QStringList{"side todos", "side decisions", "side questions", "empty 회의가 끝나면 여기에 쌓여요."}));
    }

    void groupToOpen_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("live");
        QTest::addColumn<QString>("expected");
        // The answer is the title to put in the opened set so that the selected row becomes
        // visible.
        QTest::newRow("old meeting") << "e" << "" << "2025년";
        QTest::newRow("today never folds") << "a" << "" << "";
        QTest::newRow("last week never folds") << "c" << "" << "";
        // "d" would belong to 2025 by its date, but a live meeting is taken out of the date
        // groups, so there is nothing to open for it.
        QTest::newRow("live meeting has no date group") << "d" << "d" << "";
        QTest::newRow("unknown") << "zz" << "" << "";
        QTest::newRow("no selection") << "" << "" << "";
    }
    void groupToOpen() {
        QFETCH(QString, id);
        QFETCH(QString, live);
        QFETCH(QString, expected);
        auto opt = [](const QString& s) { return s.isEmpty() ? std::nullopt : std::optional(s); };
        QCOMPARE(MeetingListLogic::groupToOpen(opt(id), library(), opt(live), now, test::PageFixture::calendar()),
                 opt(expected));
    }

    void yearEdges() {
        // On 1 January, 31 December is yesterday; an older December day of last week is
        // "지난주" and not a month; the week before that falls to its year.
        const QDateTime newYear = at(2026, 1, 1, 9);
        // 1 January 2026 is a Thursday, so the current week began on Monday 29 December and last
        // week ran from the 22nd to the 28th. The 31st is yesterday, the 23rd is in last week, and
        // the 10th is earlier than both and falls to 2025.
        const QList<SavedMeeting> all{listedMeeting("y", at(2025, 12, 31, 10), "x"), listedMeeting("w", at(2025, 12, 23, 10), "x"),
                                      listedMeeting("o", at(2025, 12, 10, 10), "x")};
        QStringList titles;
        for (const auto& g : MeetingListLogic::dated(all, std::nullopt, newYear, test::PageFixture::calendar()))
            titles.append(g.title);
        QCOMPARE(titles, (QStringList{"어제", "지난주", "2025년"}));
        // The result is an index into the groups. Yesterday (0) and last week (1) don't fold, so
        // the first that does is 2025 at 2. With a query nothing folds, hence nullopt in the next
        // check.
        QCOMPARE(MeetingListLogic::firstFolded(MeetingListLogic::dated(all, std::nullopt, newYear, test::PageFixture::calendar()), QString()),
                 std::optional<int>(2));
        QCOMPARE(MeetingListLogic::firstFolded(MeetingListLogic::dated(all, std::nullopt, newYear, test::PageFixture::calendar()), "x"),
                 std::nullopt);
    }

    void pinnedIsStableNewestFirst() {
        // "p1" and "p2" start at the same moment and have to keep their input order, so the sort
        // must be stable. "p3" is the newest and comes first although it is last here, and the
        // unpinned "n" is dropped.
        const QList<SavedMeeting> all{listedMeeting("p1", at(2025, 5, 1, 9), "x", true), listedMeeting("n", at(2025, 6, 1, 9), "x"),
                                      listedMeeting("p2", at(2025, 5, 1, 9), "x", true), listedMeeting("p3", at(2025, 7, 1, 9), "x", true)};
        QStringList ids;
        for (const SavedMeeting& m : MeetingListLogic::pinned(all))
            ids.append(m.id);
        QCOMPARE(ids, (QStringList{"p3", "p1", "p2"}));
    }

    void reportsOpening() {
        // An opening counts unless the meeting is already the selected one or is the live one.
        // Other ids in those two places, as in the second check, don't suppress it.
        QVERIFY(MeetingListLogic::reportsOpening("a", std::nullopt, std::nullopt));
        QVERIFY(MeetingListLogic::reportsOpening("a", QString("b"), QString("b")));
        QVERIFY(!MeetingListLogic::reportsOpening("a", QString("a"), std::nullopt));
        QVERIFY(!MeetingListLogic::reportsOpening("a", std::nullopt, QString("a")));
    }

    void statusLine_data() {
        QTest::addColumn<bool>("live");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<int>("questions");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QStringList>("summary");
        QTest::addColumn<QString>("expected");  // "-" none
        QTest::addColumn<bool>("paused");
        // The live rows together fix the precedence: a warning beats a pause, a pause beats the
        // question count, and the count beats the plain listening line. Here the warning hides two
        // questions.
        QTest::newRow("live warning") << true << "마이크가 조용해요" << 2 << "waiting" << QStringList{} << "마이크가 조용해요" << false;
        QTest::newRow("live listening") << true << "" << 0 << "waiting" << QStringList{} << "듣는 중이에요" << false;
        QTest::newRow("live questions") << true << "" << 3 << "waiting" << QStringList{} << "질문 3개를 잡았어요" << false;
        QTest::newRow("live paused") << true << "" << 0 << "waiting" << QStringList{} << "일시정지" << true;
        QTest::newRow("live paused with questions") << true << "" << 3 << "waiting" << QStringList{} << "일시정지" << true;
        QTest::newRow("live paused, warning first") << true << "마이크가 조용해요" << 0 << "waiting" << QStringList{} << "마이크가 조용해요" << true;
        // Waiting notes win over a summary that is already there. Once the notes are done, as in
        // the next row, the first summary line is shown.
        QTest::newRow("writing notes") << false << "" << 0 << "waiting" << QStringList{"x"} << "요약을 쓰는 중이에요" << false;
        QTest::newRow("summary") << false << "" << 0 << "done" << QStringList{"첫 줄", "둘째"} << "첫 줄" << false;
        QTest::newRow("notes off") << false << "" << 0 << "off" << QStringList{} << "-" << false;
        // Kept only where a restart loses it, after it ended as while it ran.
        QTest::newRow("ended, kept for now") << false << "디스크 공간이 부족해 회의를 임시로만 보관하고 있어요. 컴퓨터를 다시 켜면 사라져요"
                                             << 0 << "waiting" << QStringList{} << "디스크 공간이 부족해 회의를 임시로만 보관하고 있어요. 컴퓨터를 다시 켜면 사라져요" << false;
    }
    void statusLine() {
        QFETCH(bool, live);
        QFETCH(QString, warning);
        QFETCH(int, questions);
        QFETCH(QString, notes);
        QFETCH(QStringList, summary);
        QFETCH(QString, expected);
        QFETCH(bool, paused);
        SavedMeeting m = listedMeeting("m", now, "x");
        // The optional is dereferenced unchecked, so a data row has to use a raw name that
        // notesFromRaw knows.
        m.notes = *SavedMeeting::notesFromRaw(notes);
        m.summary = summary;
        for (int i = 0; i < questions; ++i)
            m.questions.append(test::PageFixture::question(m, QString::number(i), "q", i));
        const auto line =
            MeetingListLogic::statusLine(m, live, warning.isEmpty() ? std::nullopt : std::optional(warning), paused);
        // "-" stands for no line at all, which keeps that case apart from an empty line.
        QCOMPARE(line.value_or("-"), expected);
    }

    // The notice of the meetings a restart took names each by its start, and says of one
    // whose file is still listed that what was saved of it is there.
    void lostText_data() {
        QTest::addColumn<QList<QDateTime>>("starts");
        QTest::addColumn<QList<bool>>("listed");
        QTest::addColumn<QString>("expected");
        const QString head = "디스크 공간이 부족해 임시로만 보관하던 회의 기록이 컴퓨터를 다시 켜면서 사라졌어요.";
        QTest::newRow("one, no record written") << QList<QDateTime>{at(2026, 1, 5, 9)} << QList<bool>{false}
                                                << head + "\n· 1월 5일 오전 9:00에 시작한 회의";
        // 9:00 less 1800 seconds gives the 8:30 of the second entry. The note in brackets follows
        // the entry's own listed flag, so only the first has it.
        QTest::newRow("two, one listed")
            << QList<QDateTime>{at(2026, 1, 4, 15), at(2026, 1, 5, 9).addSecs(-1800)} << QList<bool>{true, false}
            << head + "\n· 1월 4일 오후 3:00에 시작한 회의 (저장된 부분은 목록에 있어요)\n· 1월 5일 오전 8:30에 시작한 회의";
        // An invalid start gets wording of its own instead of a formatted date.
        QTest::newRow("a start not known") << QList<QDateTime>{QDateTime()} << QList<bool>{false}
                                           << head + "\n· 시작한 때를 알 수 없는 회의";
    }
    void lostText() {
        QFETCH(QList<QDateTime>, starts);
        QFETCH(QList<bool>, listed);
        QFETCH(QString, expected);
        QList<MeetingListLogic::LostMeeting> lost;
        // The two lists are read in parallel and must be equally long. The third member is left
        // out, and such an entry is worded as one lost at a restart.
        for (qsizetype i = 0; i < starts.size(); ++i)
            lost.append({starts.at(i), listed.at(i)});
        QCOMPARE(MeetingListLogic::lostText(lost, test::PageFixture::calendar()), expected);
    }

    // Meetings whose last changes no keep took when the app closed are named under a
    // sentence of their own, after those a restart took; the heading says which of the two
    // befell the meetings named.
    void lostTextOfChangesNotKept_data() {
        QTest::addColumn<QList<QDateTime>>("starts");
        QTest::addColumn<QList<bool>>("listed");
        QTest::addColumn<QList<bool>>("notKept");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("expected");
        const QString restart = "디스크 공간이 부족해 임시로만 보관하던 회의 기록이 컴퓨터를 다시 켜면서 사라졌어요.";
        const QString closing = "디스크가 느리거나 공간이 부족해 앱을 닫을 때 회의의 마지막 변경이 저장되지 않았어요.";
        QTest::newRow("a restart's only")
            << QList<QDateTime>{at(2026, 1, 5, 9)} << QList<bool>{true} << QList<bool>{false}
            << "임시로 보관하던 회의가 사라졌어요" << restart + "\n· 1월 5일 오전 9:00에 시작한 회의 (저장된 부분은 목록에 있어요)";
        QTest::newRow("last changes not kept, an earlier state listed")
            << QList<QDateTime>{at(2026, 1, 4, 15)} << QList<bool>{true} << QList<bool>{true}
            << "마지막 변경이 저장되지 않았어요"
            << closing + "\n· 1월 4일 오후 3:00에 시작한 회의 (그 전까지 저장된 내용은 목록에 있어요)";
        // An unlisted meeting gets a note here, saying that no record exists, whereas an unlisted
        // one lost at a restart has no note.
        QTest::newRow("last changes not kept, no record")
            << QList<QDateTime>{at(2026, 1, 5, 9)} << QList<bool>{false} << QList<bool>{true}
            << "마지막 변경이 저장되지 않았어요" << closing + "\n· 1월 5일 오전 9:00에 시작한 회의 (저장된 기록이 없어요)";
        // The input names the unkept meeting first, but the text puts the restart's section first,
        // with a blank line between the two. So entries are grouped by cause and not kept in input
        // order, and the heading becomes a third, common one.
        QTest::newRow("both")
            << QList<QDateTime>{at(2026, 1, 5, 9), at(2026, 1, 4, 15)} << QList<bool>{true, true}
            << QList<bool>{true, false} << "저장되지 않은 회의 기록이 있어요"
            << restart + "\n· 1월 4일 오후 3:00에 시작한 회의 (저장된 부분은 목록에 있어요)\n\n" + closing +
                   "\n· 1월 5일 오전 9:00에 시작한 회의 (그 전까지 저장된 내용은 목록에 있어요)";
    }
    void lostTextOfChangesNotKept() {
        QFETCH(QList<QDateTime>, starts);
        QFETCH(QList<bool>, listed);
        QFETCH(QList<bool>, notKept);
        QFETCH(QString, heading);
        QFETCH(QString, expected);
        QList<MeetingListLogic::LostMeeting> lost;
        for (qsizetype i = 0; i < starts.size(); ++i)
            lost.append({starts.at(i), listed.at(i), notKept.at(i)});
        QCOMPARE(MeetingListLogic::lostHeading(lost), heading);
        QCOMPARE(MeetingListLogic::lostText(lost, test::PageFixture::calendar()), expected);
    }

    // A meeting a crash cut off, while the launch repairs it: its row says it is being put
    // in order (not that its notes are being written) and gives its start and kind, not the
    // minutes a running meeting counts; the live row and an ended meeting read as ever.
    void aMeetingBeingRepairedReadsAsPutInOrder() {
        SavedMeeting crashed = listedMeeting("m", at(2026, 1, 4, 18), "x");
        // With no end the meeting looks as if it were still running: from 18:00 on the 4th to 9:00
        // on the 5th is 15 hours, or 900 minutes. That is the running count the repaired form has
        // to leave out.
        crashed.end.reset();
        crashed.notes = SavedMeeting::Notes::waiting;
        crashed.mode = QStringLiteral("inperson");
        const Calendar calendar = test::PageFixture::calendar();
        // The last argument marks the repair; the one before it is the pause. Notes are waiting,
        // so without the repair the line would say they are being written.
        QCOMPARE(MeetingListLogic::statusLine(crashed, false, std::nullopt, false, true),
                 std::optional(QStringLiteral("지난 회의를 정리하고 있어요")));
        QCOMPARE(MeetingListLogic::meta(crashed, true, now, calendar), QStringLiteral("오후 6:00 · 대면"));
        // Not being repaired: as it always read.
        QCOMPARE(MeetingListLogic::statusLine(crashed, false, std::nullopt), std::optional(QStringLiteral("요약을 쓰는 중이에요")));
        QCOMPARE(MeetingListLogic::meta(crashed, false, now, calendar), crashed.meta(now, calendar));
        // Makes sure the comparison above really covers the running form, and not two equal
        // strings that lack the minute count.
        QVERIFY(crashed.meta(now, calendar).endsWith(QStringLiteral("분째")));
        // The live meeting is never the one repaired; an ended meeting keeps its length.
        QCOMPARE(MeetingListLogic::statusLine(crashed, true, std::nullopt, false, true), std::optional(QStringLiteral("듣는 중이에요")));
        const SavedMeeting ended = listedMeeting("e", at(2026, 1, 4, 18), "x");
        // The repair flag is set here too, but a meeting that has an end keeps its own text.
        QCOMPARE(MeetingListLogic::meta(ended, true, now, calendar), ended.meta(now, calendar));
    }

    void texts() {
        SavedMeeting m = listedMeeting("m", now, "x");
        // The pin is unset here and false in the next check, and both offer pinning; only true
        // offers to undo it.
        QCOMPARE(MeetingListLogic::pinLabel(m), QString("목록 위에 고정"));
        m.pinned = false;
        QCOMPARE(MeetingListLogic::pinLabel(m), QString("목록 위에 고정"));
        m.pinned = true;
        QCOMPARE(MeetingListLogic::pinLabel(m), QString("고정 풀기"));
        QCOMPARE(MeetingListLogic::startHelp(), QString("마지막에 고른 방식(대면·원격)으로 회의를 시작해요 (Ctrl+Alt+Super+M)"));
    }

    // The start button's tooltip names the meeting chord only while the desktop gave it.
    void startHelpLeavesARefusedChord() {
        KeyText::setWorks(u'M', false);
        // The text is taken and the chord state put back before anything is compared. A failed
        // QCOMPARE returns from the slot at once, which would leave the chord refused for whatever
        // runs next.
        const QString help = MeetingListLogic::startHelp();
        KeyText::resetWorks();
        QCOMPARE(help, QString("마지막에 고른 방식(대면·원격)으로 회의를 시작해요"));
        // Checks that the reset took effect: the tooltip names the chord again.
        QCOMPARE(MeetingListLogic::startHelp(), QString("마지막에 고른 방식(대면·원격)으로 회의를 시작해요 (Ctrl+Alt+Super+M)"));
    }
};

VELMO_TEST_CLASS(MeetingListLogicTest)
#include "MeetingListLogicTest.moc"
