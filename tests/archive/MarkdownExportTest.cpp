// The Markdown export of one meeting that has every section: each section's block, in order,
// with citation marks removed, to-do boxes, owners and due dates, and the speaker names.
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextList>

#include "ArchiveTestUtil.h"
#include "archive/presentation/Text.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

// The meeting the tests below start from, with at least one entry for every section the export can
// write. Tests overwrite entries by position, such as questions[0] or the first voice, so adding
// or reordering entries here changes what they edit.
SavedMeeting everySection() {
    SavedMeeting m = meeting("20260305-150500", kst(2026, 3, 5, 15, 5), kst(2026, 3, 5, 15, 47));
    m.title = QStringLiteral("배포 점검");
    // The last argument ties a line to a voice. The same v1 and v2 are named in the voices below,
    // which is where the attendee line gets 민지, 준호.
    m.transcript = {line("e0:1", kst(2026, 3, 5, 15, 6), "시작할게요", QStringLiteral("v1")),
                    line("e0:2", kst(2026, 3, 5, 15, 7), "배포는 언제죠?", QStringLiteral("v2"))};
    m.voices = QList<VoiceEntry>{VoiceEntry{"v1", QStringLiteral("민지"), std::nullopt, std::nullopt},
                                 VoiceEntry{"v2", QStringLiteral("준호"), std::nullopt, std::nullopt}};
    m.summary = {QStringLiteral("배포 일정을 정했어요"), QStringLiteral("문서가 부족해요")};
    // The kinds are interleaved on purpose: the export must gather them by kind and keep this
    // order within each one. The three commitments cover owner with due date, neither of them, and
    // due date alone. The last entry is of a kind the export leaves out.
    m.ledger = {LedgerEntry{"commitment", QStringLiteral("견적서 보내기"), QStringLiteral("me"), QStringLiteral("금요일"), false},
                LedgerEntry{"decision", QStringLiteral("목요일에 배포"), std::nullopt, std::nullopt, false},
                LedgerEntry{"commitment", QStringLiteral("로그 정리"), std::nullopt, std::nullopt, true},
                LedgerEntry{"open_question", QStringLiteral("롤백 기준"), std::nullopt, std::nullopt, false},
                LedgerEntry{"commitment", QStringLiteral("공지 쓰기"), std::nullopt, QStringLiteral("내일"), false},
                LedgerEntry{"note", QStringLiteral("내보내지 않는 종류"), std::nullopt, std::nullopt, false}};
    SavedQuestion answered;
    answered.id = "q1";
    answered.question = QStringLiteral("배포는 언제죠?");
    // Holds both sorts of brackets: [1][2] is removed together with the space before it, giving
    // "배포해요.", while [a] and [] are not citation marks and must stay, escaped.
    answered.answer = QStringLiteral("목요일에 배포해요 [1][2]. 표시 [a]와 []는 남아요.");
    answered.voice = QStringLiteral("v2");
    // Neither an answer nor the unanswered flag: it still belongs with the answers, as its bold
    // question alone.
    SavedQuestion bare;
    bare.id = "q2";
    bare.question = QStringLiteral("답 없이 끝난 질문");
    // Of two unanswered questions, noSource picks the section: true sends this one under "연결하면 답할
    // 질문", false sends the next under "문서로 남길 질문".
    SavedQuestion waitsForSource;
    waitsForSource.id = "q3";
    waitsForSource.question = QStringLiteral("노션 문서는 어디 있죠?");
    waitsForSource.unanswered = true;
    waitsForSource.noSource = true;
    SavedQuestion left;
    left.id = "q4";
    left.question = QStringLiteral("예산은 얼마죠?");
    left.unanswered = true;
    left.noSource = false;
    m.questions = {answered, bare, waitsForSource, left};
    return m;
}

// What a CommonMark renderer (Qt's, md4c) makes of `markdown`: the text it shows, and a
// list of whatever else it made (images, links, headings, lists, quotes, code, tables).
struct Rendered {
    QString text;
    // One entry for each block or text run that shows the trait, so a name can occur several
    // times. Empty means the text came out as plain paragraphs.
    QStringList made;
};

// Loads the Markdown into a QTextDocument and reads the result back from its formats, so the tests
// judge what a reader would see and not only the escaped string.
Rendered render(const QString& markdown, QTextDocument::MarkdownFeatures dialect) {
    QTextDocument doc;
    doc.setMarkdown(markdown, dialect);
    Rendered r;
    r.text = doc.toPlainText();
    // Qt holds a table as a child frame of the root frame, not as a trait of a block, so it has to
    // be looked for apart from the walk over blocks.
    if (!doc.rootFrame()->childFrames().isEmpty())
        r.made << "table";
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (b.textList())
            r.made << "list";
        if (b.blockFormat().headingLevel() > 0)
            r.made << "heading";
        if (b.blockFormat().hasProperty(QTextFormat::BlockQuoteLevel) && b.blockFormat().intProperty(QTextFormat::BlockQuoteLevel) > 0)
            r.made << "quote";
        if (b.blockFormat().hasProperty(QTextFormat::BlockCodeFence) || b.blockFormat().nonBreakableLines())
            r.made << "code block";
        if (b.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth))
            r.made << "rule";
        // A fragment is a run of text in one character format, so an image, link or bold word in
        // the middle of a paragraph shows up here as its own run.
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isImageFormat())
                r.made << "image";
            if (f.isAnchor())
                r.made << "link";
            // Fixed pitch stands for a code span; the others are bold, italic and struck text.
            // Heading text can be bold too, so a heading may add this entry beside its own.
            if (f.fontFixedPitch() || f.fontWeight() > QFont::Normal || f.fontItalic() || f.fontStrikeOut())
                r.made << "styled";
        }
    }
    return r;
}

// Line breaks inside a paragraph are shown as spaces or breaks, as the renderer likes.
QString reading(const QString& s) {
    // The final simplified() also trims the ends and collapses runs of spaces. Markdown drops a
    // paragraph's indent, so "   - 들여쓴 항목" and its rendering both read "- 들여쓴 항목".
    return QString(s).replace(QChar::ParagraphSeparator, ' ').replace(QChar::LineSeparator, ' ').replace('\n', ' ').simplified();
}

}  // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name, which then runs once for each row.
class MarkdownExportTest : public QObject {
    Q_OBJECT
private slots:
    void sections_data() {
        QTest::addColumn<QStringList>("block");  // heading and its lines
        QTest::newRow("summary") << QStringList{"## 요약", "- 배포 일정을 정했어요", "- 문서가 부족해요"};
        // Decisions come first although the ledger opens with a commitment. Owner and due date
        // share one pair of brackets, joined by " · "; a missing one leaves no separator, and with
        // both missing the brackets go too. The owner "me" is written 나, and a done entry gets
        // [x].
        QTest::newRow("notes") << QStringList{"## 결정과 할 일", "### 결정 사항", "- 목요일에 배포", "### 할 일",
                                              "- [ ] 견적서 보내기 (나 · 금요일)", "- [x] 로그 정리", "- [ ] 공지 쓰기 (내일)",
                                              "### 남은 논의", "- 롤백 기준"};
        // The name in brackets at the end is the answer's voice v2 looked up among the meeting's
        // voices. The question without an answer has nothing after its bold text.
        QTest::newRow("answers") << QStringList{"## Velmo의 답", "- **배포는 언제죠?** 목요일에 배포해요. 표시 \\[a\\]와 \\[\\]는 남아요. (준호)",
                                                "- **답 없이 끝난 질문**"};
        QTest::newRow("kept for a source") << QStringList{"## 연결하면 답할 질문", "- 노션 문서는 어디 있죠?"};
        QTest::newRow("left unanswered") << QStringList{"## 문서로 남길 질문", "- 예산은 얼마죠?"};
    }

    void sections() {
        QFETCH(QStringList, block);
        const SavedMeeting m = everySection();
        const QDateTime now = kst(2026, 3, 6, 9);
        // The time is fixed and handed in together with the calendar, so the text doesn't depend
        // on the day or the zone the test runs in.
        const QString doc = m.markdown(seoul(), now);
        // Each section is an empty line, its heading and its lines, ended by the next
        // section's empty line or the document's final line break.
        const QString expected = QStringLiteral("\n\n") + block.join('\n') + QLatin1Char('\n');
        QVERIFY2(doc.contains(expected), qPrintable(doc));
        // Finding a block can't show that something is absent, so the kind that isn't exported is
        // looked for in the whole document.
        QVERIFY(!doc.contains(QStringLiteral("내보내지 않는 종류")));
    }

    void wholeDocumentInOrder() {
        const SavedMeeting m = everySection();
        const QDateTime now = kst(2026, 3, 6, 9);
        const QStringList lines = m.markdown(seoul(), now).split('\n');
        // value() gives an empty string past the end of the list, so a document that is too short
        // fails a comparison and doesn't stop the run on a bad index.
        QCOMPARE(lines.value(0), QStringLiteral("# 배포 점검"));
        QCOMPARE(lines.value(1), m.header(seoul(), now));
        QCOMPARE(lines.value(2), QString());
        QCOMPARE(lines.value(3), QStringLiteral("참석: 민지, 준호"));
        // The space in the prefix matters: "### 할 일" doesn't start with "## ", so only the section
        // headings are gathered, in document order.
        QStringList headings;
        for (const QString& l : lines)
            if (l.startsWith(QStringLiteral("## ")))
                headings.append(l);
        QCOMPARE(headings, (QStringList{"## 요약", "## 결정과 할 일", "## Velmo의 답", "## 연결하면 답할 질문", "## 문서로 남길 질문"}));
        QCOMPARE(lines.last(), QString());  // ended by one line break
        // With the last piece empty and the one before it not, the document ends in exactly one
        // line break and has no blank line after its text.
        QVERIFY(!lines.value(lines.size() - 2).isEmpty());
    }

    // The date line and the attendees are two paragraphs in every Markdown reader, not one
    // line run together.
    void dateAndAttendeesStayApart_data() {
        QTest::addColumn<int>("dialect");
        QTest::newRow("CommonMark") << int(QTextDocument::MarkdownDialectCommonMark);
        QTest::newRow("GitHub") << int(QTextDocument::MarkdownDialectGitHub);
    }
    void dateAndAttendeesStayApart() {
        QFETCH(int, dialect);
        SavedMeeting m = everySection();
        // With these three empty only the title, the date line and the attendees remain, so the
        // rendered blocks can be compared as a complete list.
        m.summary.clear();
        m.ledger.clear();
        m.questions.clear();
        const QDateTime now = kst(2026, 3, 6, 9);
        QTextDocument doc;
        doc.setMarkdown(m.markdown(seoul(), now), QTextDocument::MarkdownFeatures(dialect));
        QStringList blocks;
        // Each paragraph becomes one block. Were the two lines parted by a single line break,
        // Markdown would join them and this list would hold two entries, not three.
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            if (!b.text().trimmed().isEmpty())
                blocks.append(b.text());
        QCOMPARE(blocks, (QStringList{"배포 점검", m.header(seoul(), now), "참석: 민지, 준호"}));
    }

    // Outside text reaches the file as text: a viewer that renders HTML shows a title's or
    // a name's "<img …>" and "<b>" and fetches nothing.
    void outsideTextIsNotMarkup() {
        SavedMeeting m = everySection();
        const QString img = QStringLiteral("<img src=\"https://tracker.example/p.png\">");
        m.title = img + QStringLiteral(" 배포 & 점검");
        (*m.voices)[0].name = QStringLiteral("<b>민지</b>");
        m.summary = {QStringLiteral("<script>alert(1)</script> 요약")};
        // Text, owner and due date each carry a tag, since they are three separate fields joined
        // into one line and each needs escaping.
        m.ledger = {LedgerEntry{"commitment", QStringLiteral("<i>견적서</i>"), QStringLiteral("<b>민지</b>"),
                                QStringLiteral("<u>금요일</u>"), false},
                    LedgerEntry{"decision", QStringLiteral("<br>결정"), std::nullopt, std::nullopt, false}};
        // Positions follow everySection(): 0 is the answered question, 2 the one waiting for a
        // source and 3 the one left over, so each of the three question sections gets a tag.
        m.questions[0].question = QStringLiteral("<a href=\"x\">배포</a>는요?");
        m.questions[0].answer = QStringLiteral("**목요일**이에요 <img src=x>");
        m.questions[2].question = QStringLiteral("<em>노션</em>");
        m.questions[3].question = QStringLiteral("<p>예산</p>");
        const QString doc = m.markdown(seoul(), kst(2026, 3, 6, 9));
        // The export itself writes no angle brackets for this meeting, so a single one anywhere
        // would have come from a field.
        QVERIFY2(!doc.contains('<') && !doc.contains('>'), qPrintable(doc));
        const QStringList lines = doc.split('\n');
        // Only &, < and > become entities; the quotes stay as they are, because without a tag
        // around them they mean nothing.
        QCOMPARE(lines.value(0), QStringLiteral("# &lt;img src=\"https://tracker.example/p.png\"&gt; 배포 &amp; 점검"));
        QCOMPARE(lines.value(3), QStringLiteral("참석: &lt;b&gt;민지&lt;/b&gt;, 준호"));
        QVERIFY(lines.contains(QStringLiteral("- &lt;script&gt;alert(1)&lt;/script&gt; 요약")));
        QVERIFY(lines.contains(QStringLiteral("- [ ] &lt;i&gt;견적서&lt;/i&gt; (&lt;b&gt;민지&lt;/b&gt; · &lt;u&gt;금요일&lt;/u&gt;)")));
        QVERIFY(lines.contains(QStringLiteral("- &lt;br&gt;결정")));
        // The answer's own Markdown stays.
        QVERIFY2(lines.contains(QStringLiteral(
                     "- **&lt;a href=\"x\"&gt;배포&lt;/a&gt;는요?** **목요일**이에요 &lt;img src=x&gt; (준호)")),
                 qPrintable(doc));
        QVERIFY(lines.contains(QStringLiteral("- &lt;em&gt;노션&lt;/em&gt;")));
        QVERIFY(lines.contains(QStringLiteral("- &lt;p&gt;예산&lt;/p&gt;")));
    }

    // Outside text that would be Markdown's own syntax: escaped so a renderer shows it as
    // written and makes nothing of it.
    void hostileText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        // Escaping the square brackets is enough: the exclamation mark and the round brackets make
        // no image or link without them.
        QTest::newRow("image") << "![그림](http://t.example/p.png)" << "!\\[그림\\](http://t.example/p.png)";
        QTest::newRow("link") << "[링크](javascript:alert(1))" << "\\[링크\\](javascript:alert(1))";
        QTest::newRow("reference") << "[x]: http://t.example" << "\\[x\\]: http://t.example";
        QTest::newRow("autolink") << "<http://t.example/a>" << "&lt;http://t.example/a&gt;";
        QTest::newRow("HTML") << "<img src=x onerror=y>" << "&lt;img src=x onerror=y&gt;";
        QTest::newRow("entity") << "&copy; &amp;" << "&amp;copy; &amp;amp;";
        QTest::newRow("heading") << "# 제목" << "\\# 제목";
        // A title is written after "# ", and Markdown drops a run of # that closes a heading, so
        // "C #" would be shown as "C".
        QTest::newRow("closing marks") << "C #" << "C \\#";
        QTest::newRow("list") << "- 항목" << "\\- 항목";
        QTest::newRow("plus list") << "+ 항목" << "\\+ 항목";
        QTest::newRow("star list") << "* 항목" << "\\* 항목";
        // The backslash goes before the dot, because Markdown doesn't treat a backslash before a
        // digit as an escape and would show it.
        QTest::newRow("numbered") << "1. 첫째" << "1\\. 첫째";
        QTest::newRow("numbered paren") << "12) 열두째" << "12\\) 열두째";
        // Markdown allows up to three spaces before a list marker, so the marker is found behind
        // them and the spaces are kept.
        QTest::newRow("indented marker") << "   - 들여쓴 항목" << "   \\- 들여쓴 항목";
        QTest::newRow("marker on a later line") << "첫 줄\n- 둘째 줄" << "첫 줄\n\\- 둘째 줄";
        QTest::newRow("quote") << "> 인용" << "&gt; 인용";
        QTest::newRow("code fence") << "```sh\nrm -rf /\n```" << "\\`\\`\\`sh\nrm -rf /\n\\`\\`\\`";
        QTest::newRow("tilde fence") << "~~~\n코드\n~~~" << "\\~\\~\\~\n코드\n\\~\\~\\~";
        QTest::newRow("code span") << "`코드`" << "\\`코드\\`";
        QTest::newRow("table") << "| a | b |\n|---|---|\n| 1 | 2 |" << "\\| a \\| b \\|\n\\|---\\|---\\|\n\\| 1 \\| 2 \\|";
        // A line of = turns the line above it into a heading. One backslash is enough, since the
        // line then no longer consists of that mark alone; the same holds for the rule of hyphens
        // below.
        QTest::newRow("setext heading") << "제목\n===" << "제목\n\\===";
        QTest::newRow("rule") << "---" << "\\---";
        QTest::newRow("emphasis") << "**굵게** _기울임_ ~~지움~~" << "\\*\\*굵게\\*\\* \\_기울임\\_ \\~\\~지움\\~\\~";
        // A backslash in the text is doubled. Left single before "[", it would pair with the
        // backslash of the escape and leave the bracket active.
        QTest::newRow("backslash") << "C:\\새\\[x]" << "C:\\\\새\\\\\\[x\\]";
        // Dots, hyphens and brackets inside a line mean nothing to Markdown, so ordinary sentences
        // must come through without stray backslashes.
        QTest::newRow("plain") << "배포는 언제죠? (목요일!) 3.5배, 1-2일" << "배포는 언제죠? (목요일!) 3.5배, 1-2일";
    }
    void hostileText() {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(velmo::text::markdownText(text), escaped);
        const Rendered common = render(escaped, QTextDocument::MarkdownDialectCommonMark);
        QCOMPARE(common.made, QStringList());
        QCOMPARE(reading(common.text), reading(text));
        // GitHub's dialect reads bare web addresses as links, which show their own target;
        // nothing else of its own syntax acts either.
        const Rendered github = render(escaped, QTextDocument::MarkdownDialectGitHub);
        // The pattern matches every entry except exactly "link", so the filter keeps whatever else
        // was made, and that must be nothing.
        QCOMPARE(github.made.filter(QRegularExpression("^(?!link$)")), QStringList());
        QCOMPARE(reading(github.text), reading(text));
    }

    // Every field of outside text goes through the same escape; an answer keeps only the
    // emphasis the app itself shows (bold, italic, code, struck).
    void hostileFieldsOfAMeeting() {
        SavedMeeting m = everySection();
        const QString image = QStringLiteral("![그림](http://t.example/p.png)");
        const QString link = QStringLiteral("[링크](javascript:alert(1))");
        m.title = image;
        (*m.voices)[0].name = link;
        // One summary point with a line break inside: the second line must be escaped as well, or
        // it would start a list item of its own.
        m.summary = {QStringLiteral("# 요약\n- 목록")};
        m.ledger = {LedgerEntry{"commitment", image, link, QStringLiteral("| 금요일 |"), false}};
        m.questions[0].question = link;
        // The bold is the answer's own and has to survive, while the image and the list number in
        // the same string have to be escaped.
        m.questions[0].answer = QStringLiteral("**목요일**이에요 ") + image + QStringLiteral("\n1. 목록");
        m.questions[3].question = QStringLiteral("<http://t.example>");
        const QString doc = m.markdown(seoul(), kst(2026, 3, 6, 9));
        const QStringList lines = doc.split('\n');
        QCOMPARE(lines.value(0), QStringLiteral("# !\\[그림\\](http://t.example/p.png)"));
        QCOMPARE(lines.value(3), QStringLiteral("참석: \\[링크\\](javascript:alert(1)), 준호"));
        // The line break and "- " in front pin the start of the item, so the only unescaped marker
        // is the one the export wrote.
        QVERIFY2(doc.contains(QStringLiteral("\n- \\# 요약\n\\- 목록\n")), qPrintable(doc));
        QVERIFY2(lines.contains(QStringLiteral(
                     "- [ ] !\\[그림\\](http://t.example/p.png) (\\[링크\\](javascript:alert(1)) · \\| 금요일 \\|)")),
                 qPrintable(doc));
        QVERIFY2(doc.contains(QStringLiteral("- **\\[링크\\](javascript:alert(1))** **목요일**이에요 "
                                             "!\\[그림\\](http://t.example/p.png)\n1\\. 목록 (준호)")),
                 qPrintable(doc));
        QVERIFY(lines.contains(QStringLiteral("- &lt;http://t.example&gt;")));
        // Rendered, the document has its own headings, lists and bold, and no image or link.
        const Rendered r = render(doc, QTextDocument::MarkdownDialectCommonMark);
        QVERIFY2(!r.made.contains("image") && !r.made.contains("link"), qPrintable(r.made.join(',')));
        // Compared with the unescaped strings: the rendered text shows them as typed, with none of
        // the added backslashes.
        QVERIFY(r.text.contains(image) && r.text.contains(link));
    }
};

// The class is declared in a source file, so the moc output for its Q_OBJECT has to be included
// here, after the class.
VELMO_TEST_CLASS(MarkdownExportTest)
#include "MarkdownExportTest.moc"
