// A long turn's rows cut where the lines of the whole turn end, so that its text flows
// across them: every cut a line start of the turn laid out as one paragraph, every row
// within its bound and as full of whole lines as the bound lets it be.
#include <QTest>
#include <QTextLayout>

#include "design/ScaledFont.h"
#include "meetingpage/transcript/LineCuts.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

// Where the lines of `text` start, laid out whole as the page's text items lay it out.
QList<int> lineStarts(const QString& text, const QFont& font, qreal width) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    QTextLayout layout(text, font);
    layout.setTextOption(option);
    QList<int> starts;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        starts.append(line.textStart());
    }
    layout.endLayout();
    return starts;
}

// A font of whole pixels, which a text item takes as it is.
QFont pageFont() {
    QFont font(ScaledFont::family);
    font.setPixelSize(15);
    return font;
}

QString talk(int sentences) {
    QStringList out;
    for (int i = 1; i <= sentences; ++i)
        out.append(QStringLiteral("오늘은 %1번째 이야기를 이어서 해 볼게요, and then some words").arg(i));
    return out.join(QLatin1Char(' '));
}

}  // namespace

class LineCutsTest : public QObject {
    Q_OBJECT
private slots:
    void plainRowsEndWhereTheTurnsLinesEnd_data() {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("limit");
        QTest::newRow("the page's column") << 716.0 << 2000;
        QTest::newRow("a narrow window") << 262.5 << 2000;
        QTest::newRow("a few lines a row") << 400.0 << 150;
        QTest::newRow("one line a row") << 400.0 << 60;
    }

    void plainRowsEndWhereTheTurnsLinesEnd() {
        QFETCH(qreal, width);
        QFETCH(int, limit);
        const QFont font = pageFont();
        const QString text = talk(300);
        const QList<int> starts = lineStarts(text, font, width);
        const QList<int> cuts = LineCuts::plain(text, font, width, limit);
        QVERIFY(!cuts.isEmpty());
        int from = 0;
        for (int i = 0; i <= cuts.size(); ++i) {
            const int to = i < cuts.size() ? cuts.at(i) : int(text.size());
            QVERIFY2(to - from <= limit, qPrintable(QStringLiteral("row %1: %2 characters").arg(i).arg(to - from)));
            if (i < cuts.size()) {
                const qsizetype line = starts.indexOf(to);
                QVERIFY2(line > 0, qPrintable(QStringLiteral("row %1 ends mid-line, at %2").arg(i).arg(to)));
                // The next line would not have fit in the row.
                const int next = line + 1 < starts.size() ? starts.at(line + 1) : int(text.size());
                QVERIFY2(next - from > limit, qPrintable(QStringLiteral("row %1 could take another line").arg(i)));
            }
            from = to;
        }
    }

    // A line longer than a row (a word as wide as the window) is cut at the bound, never
    // between the two halves of a character.
    void aLineLongerThanARowIsCutAtItsBound() {
        const QFont font = pageFont();
        const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
        const QString text = QString(9, QLatin1Char('x')) + face + QString(20, QLatin1Char('y'));
        const QList<int> cuts = LineCuts::plain(text, font, 1e6, 10);
        QCOMPARE(cuts, (QList<int>{9, 19, 29}));
    }

    void wordsRowsEndWhereTheTurnsLinesEnd_data() {
        QTest::addColumn<int>("words");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QList<int>>("cuts");
        // Words 10 wide and 3 long, 5 apart, in 35: two a line, 7 characters.
        QTest::newRow("two lines a row") << 10 << 15 << QList<int>{4, 8};
        QTest::newRow("the joining space counts") << 10 << 14 << QList<int>{2, 4, 6, 8};
        QTest::newRow("a line longer than a row is one") << 6 << 5 << QList<int>{2, 4};
        QTest::newRow("all in one") << 6 << 100 << QList<int>{};
    }

    void wordsRowsEndWhereTheTurnsLinesEnd() {
        QFETCH(int, words);
        QFETCH(int, limit);
        QFETCH(QList<int>, cuts);
        const QList<QSizeF> sizes(words, QSizeF(10, 18));
        const QList<int> lengths(words, 3);
        QCOMPARE(LineCuts::words(sizes, lengths, 5, 35, limit), cuts);
    }
};

VELMO_TEST_CLASS(LineCutsTest)
#include "LineCutsTest.moc"
