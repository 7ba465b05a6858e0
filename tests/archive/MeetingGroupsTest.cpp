/*
 * Checks how meetings are gathered under headings for days, weeks, months and years, seen from a
 * time and a calendar that the tests hand in, so the real clock plays no part. Single meetings pin
 * each heading first; lists then show that meetings are sorted newest first and that only
 * neighbours with the same heading join. The two grouping calls, over meetings and over pointers,
 * are held to one reference built meeting by meeting. The last tests cover a week with a clock
 * change and which meeting is selected after a deletion.
 */
#include <QTest>
#include <algorithm>

#include "ArchiveTestUtil.h"
#include "archive/presentation/MeetingGroups.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

class MeetingGroupsTest : public QObject {
    Q_OBJECT
private slots:
    void headings_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QString>("heading");
        // Weeks start on Monday here, so this week begins on 9 March and last week runs from 2 to
        // 8 March.
        const QDateTime monday = kst(2026, 3, 9, 10);  // a Monday
        QTest::newRow("today") << monday << kst(2026, 3, 9, 0, 0) << "오늘";
        // The 8th lies in last week, but the day headings are tried before the week ones.
        QTest::newRow("Sunday before a Monday is yesterday") << monday << kst(2026, 3, 8, 23) << "어제";
        QTest::newRow("Saturday is last week") << monday << kst(2026, 3, 7, 12) << "지난주";
        QTest::newRow("Monday a week ago, midnight") << monday << kst(2026, 3, 2, 0, 0) << "지난주";
        // One minute before last week begins, so the heading falls through to the month.
        QTest::newRow("the Sunday before that") << monday << kst(2026, 3, 1, 23, 59) << "3월";
        QTest::newRow("Monday morning seen on Wednesday") << kst(2026, 3, 11, 18) << kst(2026, 3, 9, 8) << "이번 주";
        // Three days ahead of now yet in the same week: a future start is neither today nor
        // yesterday and takes the week's heading.
        QTest::newRow("a later day (changed clock)") << monday << kst(2026, 3, 12, 8) << "이번 주";
        // Two weeks back and still too old for last week, which began on 22 December. A start in
        // an earlier year gets the year, never "12월".
        QTest::newRow("old year, not a month") << kst(2026, 1, 3, 12) << kst(2025, 12, 20, 12) << "2025년";
        QTest::newRow("across the year edge") << kst(2026, 1, 3, 12) << kst(2026, 1, 2, 12) << "어제";
        QTest::newRow("month of this year") << kst(2026, 5, 20, 12) << kst(2026, 2, 1, 12) << "2월";
    }

    void headings() {
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, start);
        QFETCH(QString, heading);
        // The id spells a different date from most starts, so a heading worked out from the id
        // would fail.
        const auto groups = MeetingGroups::group({meeting("20260101-000000", start)}, now, seoul(Qt::Monday));
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.first().title, heading);
    }

    void onlyConsecutiveMeetingsMerge() {
        const QDateTime wednesday = kst(2026, 3, 11, 18);
        // Given out of order. Sorted newest first they are d (the 13th), a and e (both the 11th at
        // 9), b (the 10th) and c (the 9th).
        const QList<SavedMeeting> meetings{
            meeting("a", kst(2026, 3, 11, 9)), meeting("b", kst(2026, 3, 10, 9)), meeting("c", kst(2026, 3, 9, 9)),
            meeting("d", kst(2026, 3, 13, 9)), meeting("e", kst(2026, 3, 11, 9))};
        const auto groups = MeetingGroups::group(meetings, wednesday, seoul(Qt::Monday));
        QStringList titles;
        for (const auto& g : groups)
            titles.append(g.title);
        // d and c both read "이번 주" but stay two groups, because today's and yesterday's meetings
        // lie between them.
        QCOMPARE(titles, (QStringList{"이번 주", "오늘", "어제", "이번 주"}));
        QCOMPARE(groups.at(1).meetings.at(0).id, QString("a"));  // equal starts keep their order
        QCOMPARE(groups.at(1).meetings.at(1).id, QString("e"));
        QVERIFY(MeetingGroups::group({}, wednesday, seoul()).isEmpty());
        QVERIFY(MeetingGroups::open().contains("지난주") && !MeetingGroups::full().contains("지난주"));
    }

    // Grouping many meetings at once gives what grouping each alone gives, merged where
    // neighbours share a title (a title is worked out once a day, not once a meeting), and
    // the groups over pointers are the same, each pointing into the list given.
    void runsAreTheGroups_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QList<QDateTime>>("starts");
        const QDateTime wednesday = kst(2026, 3, 11, 18);
        QTest::newRow("none") << wednesday << QList<QDateTime>{};
        QTest::newRow("recent, unsorted")
            << wednesday
            << QList<QDateTime>{kst(2026, 3, 11, 9), kst(2026, 3, 10, 9), kst(2026, 3, 9, 9), kst(2026, 3, 13, 9),
                                kst(2026, 3, 11, 9), kst(2026, 3, 4, 9)};
        // Pairs on either side of an edge: 31 January 23:59 with 1 February 0:00, and 31 December
        // 23:59 with 1 January 0:00. Repeated starts also test that ties keep their order.
        QTest::newRow("several a day in months and years")
            << wednesday
            << QList<QDateTime>{kst(2026, 2, 3, 9), kst(2026, 2, 3, 11), kst(2026, 2, 3, 11), kst(2026, 1, 31, 23, 59),
                                kst(2026, 2, 1, 0, 0), kst(2025, 12, 31, 23, 59), kst(2026, 1, 1, 0, 0), kst(2025, 12, 31, 8),
                                kst(2024, 6, 1, 12), kst(2024, 6, 1, 12), kst(2023, 1, 1, 0, 0)};
        // Same month and day in two years: a title remembered for a day without its year would be
        // handed to the wrong meetings.
        QTest::newRow("the same day of two years, interleaved")
            << wednesday << QList<QDateTime>{kst(2026, 1, 5, 9), kst(2025, 1, 5, 9), kst(2026, 1, 5, 10), kst(2025, 1, 5, 10)};
        QList<QDateTime> many;
        // Steps of seven hours put three or four meetings on a day and change the hour from day to
        // day. The last is 2793 hours back, on 15 November 2025, so the list runs from today into
        // the previous year.
        for (int i = 0; i < 400; ++i)
            many << kst(2026, 3, 11, 17).addSecs(-qint64(i) * 7 * 3600);
        QTest::newRow("400, every seven hours back") << wednesday << many;
    }

    void runsAreTheGroups() {
        QFETCH(QDateTime, now);
        QFETCH(QList<QDateTime>, starts);
        QList<SavedMeeting> meetings;
        for (qsizetype i = 0; i < starts.size(); ++i)
            meetings << meeting(QString::number(i), starts.at(i));
        // These point at the elements of meetings, so that list must not change from here on;
        // growing it could move them.
        QList<const SavedMeeting*> pointers;
        for (const SavedMeeting& m : meetings)
            pointers << &m;
        const Calendar calendar = seoul(Qt::Monday);
        QList<const SavedMeeting*> sorted = pointers;
        // Stable, so equal starts keep the order given, which is the order the grouping has to
        // keep as well.
        std::stable_sort(sorted.begin(), sorted.end(), [](const SavedMeeting* a, const SavedMeeting* b) { return a->start > b->start; });
        QList<QPair<QString, QStringList>> expected;
        for (const SavedMeeting* m : sorted) {
            const QString title = MeetingGroups::group({*m}, now, calendar).first().title;
            // Only the last entry's title is compared. A title that comes back after another one
            // opens a new entry, which is the rule for neighbours.
            if (expected.isEmpty() || expected.last().first != title)
                expected.append({title, {}});
            expected.last().second.append(m->id);
        }
        // Both results are reduced to titles with ids, so one comparison covers the headings,
        // where the groups break and the order inside them.
        QList<QPair<QString, QStringList>> grouped, run;
        for (const MeetingGroups::Group& g : MeetingGroups::group(meetings, now, calendar)) {
            grouped.append({g.title, {}});
            for (const SavedMeeting& m : g.meetings)
                grouped.last().second.append(m.id);
        }
        for (const MeetingGroups::Run& r : MeetingGroups::runs(pointers, now, calendar)) {
            run.append({r.title, {}});
            for (const SavedMeeting* m : r.meetings) {
                // Compares addresses: a pointer to a copy of a meeting would fail even though its
                // id is the same.
                QVERIFY(pointers.contains(m));
                run.last().second.append(m->id);
            }
        }
        QCOMPARE(grouped, expected);
        QCOMPARE(run, expected);
    }

    void lastWeekIsExactlySevenDaysBackAcrossDaylightSaving() {
        // New York springs forward on Sunday 8 March 2026; weeks start on Monday.
        const Calendar ny = Calendar::inZone(QTimeZone("America/New_York"), Qt::Monday);
        const QDateTime now = QDateTime(QDate(2026, 3, 11), QTime(12, 0), QTimeZone("America/New_York"));
        const QDateTime weekStart = ny.startOfWeek(now);
        QCOMPARE(weekStart, QDateTime(QDate(2026, 3, 9), QTime(0, 0), QTimeZone("America/New_York")));
        // 604800 seconds is seven times 24 hours. The week before had a day of only 23 hours, so
        // this lands an hour before Monday's midnight.
        const QDateTime edge = weekStart.addSecs(-604800);  // 23:00 on 1 March, local
        auto heading = [&](const QDateTime& start) {
            return MeetingGroups::group({meeting("x", start)}, now, ny).first().title;
        };
        // The edge itself still counts as last week although its local date is a Sunday, so the
        // limit is measured in elapsed seconds, not in calendar days. One second earlier it is the
        // month.
        QCOMPARE(heading(edge), QString("지난주"));
        QCOMPARE(heading(edge.addSecs(-1)), QString("3월"));
    }

    void selectionAfterDeleting() {
        // The list still holds the meeting being deleted, since its place there decides which
        // neighbour is chosen.
        const QStringList ids{"a", "b", "c"};
        // The next one is taken, or the one before it when the last goes. Nothing is selected when
        // no other remains, and an id that isn't in the list gives the first.
        QCOMPARE(MeetingGroups::selection("b", ids), std::optional<QString>("c"));
        QCOMPARE(MeetingGroups::selection("c", ids), std::optional<QString>("b"));
        QCOMPARE(MeetingGroups::selection("a", {"a"}), std::nullopt);
        QCOMPARE(MeetingGroups::selection("z", ids), std::optional<QString>("a"));
        QCOMPARE(MeetingGroups::selection("a", {}), std::nullopt);
    }
};

VELMO_TEST_CLASS(MeetingGroupsTest)
#include "MeetingGroupsTest.moc"
