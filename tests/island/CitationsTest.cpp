/*
 * Checks how the text of an answer turns into styled runs and then into a text document.
 * Citations::styled drops addresses, lifts one-digit citation marks into runs of their own and
 * reads the inline styles; tagged() flattens those runs into one string, so that a row can state
 * text and styling together. Other tests pass the same runs through Citations::fill into a
 * QTextDocument and look at its fragments, or ask InlineMarkdown for escaped markup. Each test
 * builds its own input, so their order does not matter.
 */
#include <QGuiApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include "design/Theme.h"
#include "island/Citations.h"
#include "island/InlineMarkdown.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {
// The thin space that stands before the digit in a raised mark. It is spelled as a code point
// because in a literal it would look like an ordinary space.
const QString thin = QString(QChar(0x2009));

// The text with each styled stretch wrapped: <b>, <i>, <c>ode, <s>trike, <m>ark.
QString tagged(const StyledText& t) {
    // The order of the checks fixes the nesting: mark is wrapped first and ends innermost, bold
    // last and outermost. A run "x" both bold and italic gives <b><i>x</i></b>, so expected
    // strings must nest the same way.
    QString out;
    for (const StyledText::Run& r : t.runs()) {
        QString s = r.text;
        if (r.style.mark)
            s = "<m>" + s + "</m>";
        if (r.style.code)
            s = "<c>" + s + "</c>";
        if (r.style.strike)
            s = "<s>" + s + "</s>";
        if (r.style.italic)
            s = "<i>" + s + "</i>";
        if (r.style.bold)
            s = "<b>" + s + "</b>";
        out += s;
    }
    return out;
}
}  // namespace

// Q_OBJECT in a .cpp file needs the .moc include at the end, or the class's meta-object code is
// never compiled in.
class CitationsTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls the _data slot first and then runs styled() once per row; the column names
    // must match the QFETCH names there.
    void styled_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("shown");
        // The address goes with its parentheses and one of the two spaces around it, so a single
        // space is left before the mark.
        QTest::newRow("address in parentheses before a mark")
            << "배포는 deploy.sh로 해요 (https://example.com/x) [1]" << "배포는 deploy.sh로 해요 <m>" + thin + "1</m>";
        QTest::newRow("bare address and the space before it go")
            << "문서 https://a.b/c?d=1 참고" << "문서 참고";
        QTest::newRow("white space beyond ASCII goes with the address")
            << QString("끝") + QChar(0x3000) + "(http://x.y/z)." << "끝.";
        QTest::newRow("two-digit mark stays as typed") << "많아요 [10]" << "많아요 [10]";
        QTest::newRow("a mark twice is styled twice")
            << "[3] 그리고 [3]" << "<m>" + thin + "3</m> 그리고 <m>" + thin + "3</m>";
        QTest::newRow("marks of several numbers")
            << "a[2]b[1]" << "a<m>" + thin + "2</m>b<m>" + thin + "1</m>";
        QTest::newRow("[0] is not a mark") << "x [0]" << "x [0]";
        QTest::newRow("unbalanced asterisks stay, marks still raised")
            << "**굵게 [1]" << "**굵게 <m>" + thin + "1</m>";
        QTest::newRow("inline styles")
            << "**굵게** *기울게* _밑줄_ `code` ~~지움~~"
            << "<b>굵게</b> <i>기울게</i> <i>밑줄</i> <c>code</c> <s>지움</s>";
        // The mark splits the bold stretch, and its own run is not bold: </b> closes before <m>
        // opens.
        QTest::newRow("mark inside bold") << "**중요 [1]**" << "<b>중요 </b><m>" + thin + "1</m>";
        QTest::newRow("snake_case is not emphasis") << "set_up_env 실행" << "set_up_env 실행";
        QTest::newRow("code keeps its asterisks") << "`a**b**c`" << "<c>a**b**c</c>";
        QTest::newRow("escaped asterisk") << "\\*별\\*" << "*별*";
        QTest::newRow("line breaks and spaces kept") << "한 줄\n\n  두 줄" << "한 줄\n\n  두 줄";
        QTest::newRow("a file link keeps its text only") << "[설정 파일](file:///etc/passwd) 보세요"
                                                           << "설정 파일 보세요";
        QTest::newRow("other schemes too") << "[열기](vscode://file/x) [공유](smb://host/s)" << "열기 공유";
        QTest::newRow("an image keeps its description only") << "![그림](file:///a.png)" << "그림";
        // The web address goes first; what is left is not an image any more.
        QTest::newRow("a web image loses its address") << "![그림](https://e.com/a.png)" << "![그림]";
        QTest::newRow("a mark in brackets is not a link") << "[1] 참고" << "<m>" + thin + "1</m> 참고";
    }
    void styled() {
        QFETCH(QString, answer);
        QFETCH(QString, shown);
        // The size 16 leaves no trace in the result, since tagged() reads only the text and the
        // style flags.
        QCOMPARE(tagged(Citations::styled(answer, 16)), shown);
    }

    void markSizeAndRaise_data() {
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("markPx");
        QTest::addColumn<double>("raise");
        // Both values scale with the text size: 16 × 0.6 = 9.6 and 16 × 0.38 = 6.08; 26 gives 15.6
        // and 9.88.
        QTest::newRow("16") << 16.0 << 9.6 << 6.08;
        QTest::newRow("26") << 26.0 << 15.6 << 9.88;
    }
    void markSizeAndRaise() {
        QFETCH(double, size);
        QFETCH(double, markPx);
        QFETCH(double, raise);
        QCOMPARE(Citations::markSize(size), markPx);
        QCOMPARE(Citations::markRaise(size), raise);
        // The document holds the mark's place in the mark font, semibold and transparent:
        // the view draws the digit over it.
        QTextDocument doc;
        Citations::fill(doc, Citations::styled("답 [1]", size), Theme::answer(), Theme::ink(), size);
        // Without this flag, a document with no matching fragment would pass, because the checks
        // in the loop would never run.
        bool found = false;
        // A fragment is a stretch with one character format, so the mark is found only if its
        // format differs from that of the text before it.
        for (auto it = doc.begin().begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.text() != thin + "1")
                continue;
            found = true;
            const QFont font = f.charFormat().font();
            // QFontInfo gives whole pixels, hence the rounding: 9.6 becomes 10 and 15.6 becomes
            // 16.
            QCOMPARE(QFontInfo(font).pixelSize(), qRound(markPx));
            QCOMPARE(font.weight(), QFont::DemiBold);
            QCOMPARE(f.charFormat().foreground().color().alpha(), 0);
        }
        QVERIFY(found);
    }

    // Nothing of an answer is read as rich text: no anchors, no images, the tags as typed.
    void documentHoldsNoLinksOrImages() {
        QTextDocument doc;
        const QString answer = "[열기](file:///etc/passwd) <img src=\"y.png\"> <a href=\"smb://h\">a</a>";
        Citations::fill(doc, Citations::styled(answer, 16), Theme::answer(), Theme::ink(), 16);
        // Tags read as HTML would be missing from the plain text; here they come back character
        // for character.
        QCOMPARE(doc.toPlainText(), "열기 <img src=\"y.png\"> <a href=\"smb://h\">a</a>");
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                QVERIFY(!it.fragment().charFormat().isAnchor());
                QVERIFY(!it.fragment().charFormat().isImageFormat());
            }
    }

    void markupEscapesEverything() {
        const StyledText t = InlineMarkdown::read("**a<b>** <img src=x> & `c`");
        // The text's own < > & are escaped while the tags for bold and code stay real, so escaping
        // has to happen before a run is wrapped.
        QCOMPARE(t.markup(), "<b>a&lt;b&gt;</b> &lt;img src=x&gt; &amp; <tt>c</tt>");
    }
};

VELMO_TEST_CLASS(CitationsTest)
#include "CitationsTest.moc"
