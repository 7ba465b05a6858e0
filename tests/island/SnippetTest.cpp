/*
 * Checks how a card's snippet is cut down to the lines shown. The card's kind picks the path:
 * prose loses its Markdown marks and blank lines, while code keeps its text apart from blank lines
 * at the start. Snippet::lineCount gives the limit for a kind and size; the other tests pass a
 * limit by hand.
 */
#include <QTest>

#include "island/Snippet.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {
Card cardOf(const QString& kind, const QString& snippet) {
    Card c;
    c.id = "c";
    c.kind = kind;
    c.path = "docs/a.md";
    c.snippet = snippet;
    return c;
}
}  // namespace

class SnippetTest : public QObject {
    Q_OBJECT
private slots:
    void lines_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("snippet");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("shown");
        // A heading with body text after it is dropped whole, so the lines go to the body. With
        // headings alone, as in the next two rows, their text stays.
        QTest::newRow("heading, blank, body") << "notion" << "# 배포\n\n배포는 금요일" << 3 << "배포는 금요일";
        QTest::newRow("headings only lose their marks") << "docs" << "## 배포 안내\n### 순서" << 3 << "배포 안내\n순서";
        QTest::newRow("a single heading") << "notion" << "# 배포" << 3 << "배포";
        // The rule row under the header is dropped and the cells are joined by a dot, so three
        // source lines become two.
        QTest::newRow("table") << "docs" << "| a | b |\n|---|:---:|\n| 1 | 2 |" << 3 << "a · b\n1 · 2";
        QTest::newRow("blank lines dropped in prose") << "slack" << "\n\n가\n\n나\n" << 3 << "가\n나";
        QTest::newRow("at most the count") << "slack" << "1\n2\n3\n4" << 3 << "1\n2\n3";
        QTest::newRow("code: leading blanks go, inner blanks stay")
            << "code" << "\n\nint a;\n\nint b;" << 5 << "int a;\n\nint b;";
        QTest::newRow("code keeps headings and pipes") << "code" << "# comment\n| x |" << 5 << "# comment\n| x |";
        // A line of spaces counts as blank at the start, but the indent of the first real line and
        // the final newline survive.
        QTest::newRow("code: leading blank of spaces goes") << "code" << "   \n  x\n" << 5 << "  x\n";
        QTest::newRow("empty snippet") << "docs" << "" << 3 << "";
    }
    void lines() {
        QFETCH(QString, kind);
        QFETCH(QString, snippet);
        QFETCH(int, count);
        QFETCH(QString, shown);
        QCOMPARE(Snippet::lines(cardOf(kind, snippet), count), shown);
    }

    void codeIsNeverMarkdown() {
        const StyledText code = Snippet::text(cardOf("code", "a = **b**"), 5);
        QCOMPARE(code.text, "a = **b**");
        // A single run means nothing was styled, so the asterisks are plain text in code.
        QCOMPARE(code.runs().size(), 1);
        const StyledText prose = Snippet::text(cardOf("docs", "a = **b**"), 3);
        QCOMPARE(prose.text, "a = b");
        QVERIFY(prose.runs().last().style.bold);
    }

    // Only code gains from the large size, going from 5 lines to 8; the other kinds tested stay at
    // 3.
    void lineCount_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("large");
        QTest::addColumn<int>("count");
        QTest::newRow("code large") << "code" << true << 8;
        QTest::newRow("code") << "code" << false << 5;
        QTest::newRow("docs large") << "docs" << true << 3;
        QTest::newRow("slack") << "slack" << false << 3;
    }
    void lineCount() {
        QFETCH(QString, kind);
        QFETCH(bool, large);
        QFETCH(int, count);
        QCOMPARE(Snippet::lineCount(kind, large), count);
    }
};

VELMO_TEST_CLASS(SnippetTest)
#include "SnippetTest.moc"
