// The selection that runs across a long turn's rows: which slice each row shows, where the
// pointer falls among the rows, and the text a copy takes, equal to the turn's own text.
#include <QTest>

#include "meetingpage/transcript/TurnParts.h"
#include "meetingpage/transcript/TurnSelection.h"
#include "support/TestMain.h"

using namespace velmo;

using Point = TurnSelection::Point;
using Band = TurnSelection::Band;
using Hit = TurnSelection::Hit;
using Range = std::pair<int, int>;
// QFETCH and addColumn carry values through QVariant, so each type in a data column must be known
// to the meta-type system before its first use below. The Range alias is also needed here because
// the comma in std::pair<int, int> would split the macro's argument.
Q_DECLARE_METATYPE(TurnSelection::Point)
Q_DECLARE_METATYPE(QList<TurnSelection::Band>)
Q_DECLARE_METATYPE(TurnSelection::Hit)
Q_DECLARE_METATYPE(Range)

class TurnSelectionTest : public QObject {
    Q_OBJECT
private slots:
    // A range is half-open, from and to, counted within the row. Every empty result is expected as
    // {0, 0}, wherever in the row the empty selection would lie.
    void slice_data() {
        QTest::addColumn<Point>("a");
        QTest::addColumn<Point>("b");
        QTest::addColumn<int>("part");
        QTest::addColumn<Range>("range");
        // Rows of 10 characters; the selection from row 1 at 4 to row 3 at 6.
        const Point a{1, 4};
        const Point b{3, 6};
        QTest::newRow("a row above") << a << b << 0 << Range{0, 0};
        QTest::newRow("the first row: from the anchor on") << a << b << 1 << Range{4, 10};
        QTest::newRow("a row between: whole") << a << b << 2 << Range{0, 10};
        QTest::newRow("the last row: up to the end") << a << b << 3 << Range{0, 6};
        QTest::newRow("a row below") << a << b << 4 << Range{0, 0};
        // The same two points in the other order: slice has to sort them itself, since the anchor
        // may lie below the pointer.
        QTest::newRow("dragged upwards: the same") << b << a << 1 << Range{4, 10};
        QTest::newRow("within one row") << Point{2, 7} << Point{2, 3} << 2 << Range{3, 7};
        QTest::newRow("nothing selected") << Point{2, 3} << Point{2, 3} << 2 << Range{0, 0};
        // The end at 40 is cut back to the row's 10 characters, so the range is {3, 10}.
        QTest::newRow("an end past a row's text") << Point{2, 3} << Point{2, 40} << 2 << Range{3, 10};
        // Row 1 would give the empty range {10, 10}, which has to come back as {0, 0}.
        QTest::newRow("a row's end to the next row's start") << Point{1, 10} << Point{2, 0} << 1 << Range{0, 0};
    }
    void slice() {
        QFETCH(Point, a);
        QFETCH(Point, b);
        QFETCH(int, part);
        QFETCH(Range, range);
        QCOMPARE(TurnSelection::slice(a, b, part, 10), range);
    }

    // A selection's end as a place in the turn's text, so that it stays on the same text
    // when the turn's rows are cut elsewhere (at another width).
    void places_data() {
        QTest::addColumn<QList<int>>("lengths");
        QTest::addColumn<Point>("point");
        QTest::addColumn<qsizetype>("place");
        QTest::addColumn<Point>("back");
        // Laid end to end, these rows start at places 0, 5 and 8, and the turn ends at 12.
        const QList<int> rows{5, 3, 4};
        QTest::newRow("in the first row") << rows << Point{0, 2} << qsizetype(2) << Point{0, 2};
        // Two rows lie before the point: 5 + 3 + 1 = 9.
        QTest::newRow("in a later row") << rows << Point{2, 1} << qsizetype(9) << Point{2, 1};
        // Place 5 can be written as {0, 5} or {1, 0}. The way back picks the later row's start, so
        // a round trip keeps the place but not always the point.
        QTest::newRow("a row's end is the next row's start") << rows << Point{0, 5} << qsizetype(5) << Point{1, 0};
        // No row follows the last one, so place 12 stays at that row's end.
        QTest::newRow("the turn's end") << rows << Point{2, 4} << qsizetype(12) << Point{2, 4};
        // The offset 9 is cut to the row's 3 characters: 5 + 3 = 8, which reads back as the start
        // of row 2.
        QTest::newRow("past a row's text") << rows << Point{1, 9} << qsizetype(8) << Point{2, 0};
        // A row number beyond the list counts as the whole length, 12, and so comes back as the
        // turn's end.
        QTest::newRow("past the rows") << rows << Point{7, 1} << qsizetype(12) << Point{2, 4};
        QTest::newRow("no rows") << QList<int>{} << Point{1, 1} << qsizetype(0) << Point{};
    }
    void places() {
        QFETCH(QList<int>, lengths);
        QFETCH(Point, point);
        QFETCH(qsizetype, place);
        QFETCH(Point, back);
        QCOMPARE(TurnSelection::placeOf(lengths, point), place);
        QCOMPARE(TurnSelection::pointAt(lengths, place), back);
    }
    // Rows cut elsewhere: the same place of the turn's text in the new rows.
    void aPlaceIsKeptAcrossNewCuts() {
        const QList<int> before{5, 3, 4};
        const QList<int> after{7, 5};
        // 5 + 2 = 7, just where the new first row of 7 ends, so the point is the second row's
        // start. The extra parentheses keep the comma in Point's braces from splitting the macro's
        // arguments.
        QCOMPARE(TurnSelection::pointAt(after, TurnSelection::placeOf(before, Point{1, 2})), (Point{1, 0}));
        // 5 + 3 + 3 = 11, and 11 - 7 leaves 4 in the second row.
        QCOMPARE(TurnSelection::pointAt(after, TurnSelection::placeOf(before, Point{2, 3})), (Point{1, 4}));
    }

    void hit_data() {
        QTest::addColumn<QList<Band>>("bands");
        QTest::addColumn<qreal>("y");
        QTest::addColumn<Hit>("hit");
        // Each band is a row's top and bottom, with gaps of 4 between them. In the expected hits
        // the first flag means above all rows and the second below them.
        const QList<Band> rows{{100, 200}, {204, 300}, {304, 400}};
        QTest::newRow("above the rows: the first's start") << rows << qreal(20) << Hit{0, true, false};
        QTest::newRow("over the first") << rows << qreal(150) << Hit{0, false, false};
        // 202 lies between the first row's bottom at 200 and the second's top at 204. Neither flag
        // is set, as the gap counts as part of the row under it.
        QTest::newRow("in the gap above the second: the second") << rows << qreal(202) << Hit{1, false, false};
        QTest::newRow("over the last") << rows << qreal(399) << Hit{2, false, false};
        QTest::newRow("below the rows: the last's end") << rows << qreal(900) << Hit{2, false, true};
        QTest::newRow("no row shown") << QList<Band>{} << qreal(10) << Hit{};
    }
    void hit() {
        QFETCH(QList<Band>, bands);
        QFETCH(qreal, y);
        QFETCH(Hit, hit);
        QCOMPARE(TurnSelection::hit(bands, y), hit);
    }

    void groupOf_data() {
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QString>("group");
        // turnKey wins over the row's own key, so all rows cut from one turn share a group; part
        // has no say in it.
        QTest::newRow("a turn's row") << QVariantMap{{"turnKey", "turn e1"}, {"key", "x"}, {"part", 2}} << "turn e1";
        // Without a turnKey the group is made from the row's key with "line " in front.
        QTest::newRow("a plain row") << QVariantMap{{"key", "e7"}, {"part", 1}} << "line e7";
        QTest::newRow("neither") << QVariantMap{} << QString();
    }
    void groupOf() {
        QFETCH(QVariantMap, values);
        QFETCH(QString, group);
        QCOMPARE(TurnSelection::groupOf(values), group);
    }

    void wordAround_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("at");
        QTest::addColumn<QString>("word");
        QTest::newRow("inside a word") << "배포 일정을 볼게요" << 4 << "일정을";
        QTest::newRow("at a word's start") << "배포 일정을 볼게요" << 3 << "일정을";
        // Index 2 is the space after "배포". A position touching a word's end still takes that word.
        QTest::newRow("just after a word") << "배포 일정을 볼게요" << 2 << "배포";
        QTest::newRow("at the end") << "배포 일정을" << 6 << "일정을";
        // Empty text has to give an empty range, not an index outside it.
        QTest::newRow("nothing") << "" << 0 << "";
    }
    void wordAround() {
        QFETCH(QString, text);
        QFETCH(int, at);
        QFETCH(QString, word);
        const auto [from, to] = TurnSelection::wordAround(text, at);
        QCOMPARE(text.mid(from, to - from), word);
    }

    // Over the rows TurnParts cuts a turn into, every selection reads back as the turn's
    // own text between the two points: no space lost at a cut, none added, no word split.
    void aSelectionAcrossRowsIsTheTurnsText_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("limit");
        QTest::newRow("cut at spaces inside lines") << QStringList{"하나 둘 셋 넷 다섯 여섯 일곱 여덟", "아홉 열"} << 7;
        QTest::newRow("cut between lines") << QStringList{"abc", "def", "ghi", "jk"} << 5;
        // The middle word has 12 letters and a row holds 4, so here a cut has to fall inside a
        // word.
        QTest::newRow("a word longer than a row") << QStringList{"ab cdefghijklmn op", "q"} << 4;
        // The empty line adds a joining space of its own: with the one ending the first line,
        // three spaces stand before "ef".
        QTest::newRow("spaces doubled and at the ends") << QStringList{" ab  cd ", "", "ef gh "} << 4;
    }
    void aSelectionAcrossRowsIsTheTurnsText() {
        QFETCH(QStringList, lines);
        QFETCH(int, limit);
        // The reference text: lines joined by one space each, which the rows must reproduce
        // exactly.
        const QString whole = lines.join(QLatin1Char(' '));
        QStringList rows;
        for (const TurnParts::Part& p : TurnParts::plain(lines, limit)) {
            rows.append(TurnParts::text(lines, p));
            QVERIFY2(rows.last().size() <= limit, qPrintable(rows.last()));
        }
        // With a single row no selection would cross a cut and the loops below would prove
        // nothing.
        QVERIFY(rows.size() > 1);
        // Joined with nothing between them, the rows give the whole text. The running offsets
        // below rely on this to be places in it.
        QCOMPARE(rows.join(QString()), whole);
        // Every pair of points, each a row and a place in it.
        QList<std::pair<Point, int>> points;  // and its place in the whole text
        int start = 0;
        for (int r = 0; r < rows.size(); ++r) {
            // The offset runs up to and including the row's size, so a cut is tried both as one
            // row's end and as the next row's start, two points with the same place.
            for (int o = 0; o <= rows.at(r).size(); ++o)
                points.append({Point{r, o}, start + o});
            start += int(rows.at(r).size());
        }
        // Pairs are taken in both orders and with themselves, which covers upward drags and empty
        // selections too.
        for (const auto& [a, at] : std::as_const(points))
            for (const auto& [b, bt] : std::as_const(points)) {
                const Point lo = std::min(a, b);
                const Point hi = std::max(a, b);
                // Only the rows from the upper point's to the lower point's are handed over, while
                // a and b keep their row numbers in the whole turn. For points in rows 1 and 3 the
                // list is rows.mid(1, 3).
                const QString got = TurnSelection::text(rows.mid(lo.part, hi.part - lo.part + 1), a, b);
                QCOMPARE(got, whole.mid(std::min(at, bt), std::abs(at - bt)));
            }
    }
};

VELMO_TEST_CLASS(TurnSelectionTest)
#include "TurnSelectionTest.moc"
