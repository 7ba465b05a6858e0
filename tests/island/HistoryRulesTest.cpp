// The history row's status line, chip and time, and the list's header and height.
#include <QTest>

#include "island/HistoryRules.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

Card historyCard(const QString& kind, const QString& path, const QString& title) {
    Card c;
    c.kind = kind;
    c.path = path;
    c.title = title;
    return c;
}

// An aggregate with defaults: a table row lists values in field order and leaves off the tail. {}
// in the place of an optional means no value. A new field belongs at the end, or the existing rows
// shift.
struct Row {
    MeetingBlock::Phase phase = MeetingBlock::Phase::found();
    QList<Card> cards;
    bool shown = true;
    std::optional<QString> answer;
    std::optional<QString> waitingSync;
    bool noSource = false;
};

MeetingBlock make(const Row& r) {
    // Fields that Row does not have keep MeetingBlock's own defaults.
    MeetingBlock b;
    b.phase = r.phase;
    b.cards = r.cards;
    b.shown = r.shown;
    b.answer = r.answer;
    b.waitingSync = r.waitingSync;
    b.noSource = r.noSource;
    return b;
}

// An answer with exactly this sentence counts as not found: the rows using it expect a chip, while
// the same row with another answer expects none.
const QString noAnswer = QStringLiteral("찾은 자료에는 답이 없어요.");
// The title carries bold, strike and code marks, so a status line that failed to strip them would
// differ.
const Card doc = historyCard(QStringLiteral("notion"), QStringLiteral("n/1"), QStringLiteral("**배포** ~~절차~~ `v2`"));
// Title and file name differ on purpose of the check: "Deploy.cpp" in the status can only come
// from the path.
const Card code = historyCard(QStringLiteral("code"), QStringLiteral("src/app/Deploy.cpp"), QStringLiteral("Deploy"));

}  // namespace

// The macro has to stand outside any namespace and before the first use of Row as a column type.
Q_DECLARE_METATYPE(Row)

class HistoryRulesTest : public QObject {
    Q_OBJECT
private slots:
    void row_data() {
        QTest::addColumn<Row>("row");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("chip");
        const auto found = MeetingBlock::Phase::found();
        QTest::newRow("still searched") << Row{MeetingBlock::Phase::finding(), {doc}} << "찾는 중" << "";
        // While the phase is still finding, a pending sync changes neither text.
        QTest::newRow("searched, waiting for the sync")
            << Row{MeetingBlock::Phase::finding(), {}, true, {}, QStringLiteral("3/9")} << "찾는 중" << "";
        QTest::newRow("answered from a document: title without marks") << Row{found, {doc}, true, QStringLiteral("답")}
                                                                       << "배포 절차 v2" << "";
        // The code card comes first, and the first card names the row; the document after it is
        // not used.
        QTest::newRow("answered from code: file name") << Row{found, {code, doc}, true, QStringLiteral("답")}
                                                       << "Deploy.cpp" << "";
        QTest::newRow("no answer in the material, cards: first card, chip")
            << Row{found, {doc}, true, noAnswer} << "배포 절차 v2" << "못 찾았어요";
        QTest::newRow("not shown") << Row{found, {doc}, false} << "배포 절차 v2" << "못 찾았어요";
        QTest::newRow("nothing found") << Row{found, {}, true} << "찾은 곳이 없어요" << "못 찾았어요";
        // The waiting sync outranks the no-answer sentence, which alone would give the chip "못
        // 찾았어요".
        QTest::newRow("waiting for the sync") << Row{found, {}, true, noAnswer, QStringLiteral("3/9")}
                                              << "동기화가 끝나면 찾아요" << "준비 중";
        // The two {} leave answer and waitingSync empty; the last true is noSource.
        QTest::newRow("kept without a source") << Row{found, {}, true, {}, {}, true} << "연결하면 다시 찾아요"
                                               << "연결 전";
        QTest::newRow("sync wins over no source") << Row{found, {}, false, {}, QStringLiteral("1/2"), true}
                                                  << "동기화가 끝나면 찾아요" << "준비 중";
        // The failure's own message appears in neither text. With no cards the status matches the
        // row "nothing found", but the chip stays empty.
        QTest::newRow("failed: no chip") << Row{MeetingBlock::Phase::failed(QStringLiteral("안 돼요")), {}}
                                         << "찾은 곳이 없어요" << "";
    }
    void row() {
        QFETCH(Row, row);
        QFETCH(QString, status);
        QFETCH(QString, chip);
        const MeetingBlock b = make(row);
        QCOMPARE(history::statusLine(b), status);
        QCOMPARE(history::chip(b), chip);
    }

    void time_data() {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("afternoon") << QTime(14, 5) << "오후 2:05";
        QTest::newRow("morning") << QTime(9, 30) << "오전 9:30";
        // Noon counts as afternoon and its hour stays 12, where a bare hour modulo 12 would give
        // 0.
        QTest::newRow("noon") << QTime(12, 0) << "오후 12:00";
    }
    void time() {
        QFETCH(QTime, time);
        QFETCH(QString, text);
        // The time is built as local and handed over as UTC, so timeText() has to convert it back.
        // The expected texts thus hold whatever time zone the machine is set to.
        const QDateTime local(QDate(2026, 1, 5), time, Qt::LocalTime);
        QCOMPARE(history::timeText(local.toUTC()), text);
    }

    void headerAndHeight() {
        QCOMPARE(history::header(0), QStringLiteral("이번 회의 · 질문 0개"));
        QCOMPARE(history::header(30), QStringLiteral("이번 회의 · 질문 30개"));
        QCOMPARE(history::listHeight(0), 0.0);
        QCOMPARE(history::listHeight(200), 200.0);
        // The list grows with its rows up to 340 and then scrolls: 200 passes unchanged, 1500 is
        // held at 340.
        QCOMPARE(history::listHeight(1500), 340.0);
    }

    // Rows past an edge of the list: it fades out there.
    void moreRowsPastAnEdge_data() {
        QTest::addColumn<double>("scrolled");
        QTest::addColumn<double>("viewHeight");
        QTest::addColumn<double>("rowsHeight");
        QTest::addColumn<bool>("below");
        QTest::addColumn<bool>("above");
        QTest::newRow("all rows fit") << 0.0 << 200.0 << 200.0 << false << false;
        QTest::newRow("no rows") << 0.0 << 0.0 << 0.0 << false << false;
        QTest::newRow("eight rows at the top") << 0.0 << 340.0 << 462.0 << true << false;
        // 60 + 340 = 400 of 462 are passed, so 62 remain below, and the 60 scrolled away lie
        // above.
        QTest::newRow("scrolled half way") << 60.0 << 340.0 << 462.0 << true << true;
        QTest::newRow("scrolled to the end") << 122.0 << 340.0 << 462.0 << false << true;
        // 121.5 + 340 = 461.5 leaves half a pixel, which does not count as more rows; otherwise a
        // fractional scroll position at the end would keep the fade.
        QTest::newRow("less than a pixel left") << 121.5 << 340.0 << 462.0 << false << true;
    }
    void moreRowsPastAnEdge() {
        QFETCH(double, scrolled);
        QFETCH(double, viewHeight);
        QFETCH(double, rowsHeight);
        QFETCH(bool, below);
        QFETCH(bool, above);
        QCOMPARE(history::moreBelow(scrolled, viewHeight, rowsHeight), below);
        // The upper edge depends on the scroll offset alone, the lower one on all three values.
        QCOMPARE(history::moreAbove(scrolled), above);
    }

    void originSymbols() {
        QCOMPARE(history::originSymbol(MeetingBlock::Origin::spoken(std::nullopt)), QStringLiteral("waveform"));
        QCOMPARE(history::originSymbol(MeetingBlock::Origin::slack("c", "a")), QStringLiteral("number"));
        QCOMPARE(history::originSymbol(MeetingBlock::Origin::typed()), QStringLiteral("keyboard"));
    }
};

VELMO_TEST_CLASS(HistoryRulesTest)
#include "HistoryRulesTest.moc"
