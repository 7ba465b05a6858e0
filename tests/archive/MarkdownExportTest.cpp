// The Markdown export of one meeting that has every section: each section's block, in order,
// with citation marks removed, to-do boxes, owners and due dates, and the speaker names.
#include <QTest>

#include "ArchiveTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

SavedMeeting everySection() {
    SavedMeeting m = meeting("20260305-150500", kst(2026, 3, 5, 15, 5), kst(2026, 3, 5, 15, 47));
    m.title = QStringLiteral("배포 점검");
    m.transcript = {line("e0:1", kst(2026, 3, 5, 15, 6), "시작할게요", QStringLiteral("v1")),
                    line("e0:2", kst(2026, 3, 5, 15, 7), "배포는 언제죠?", QStringLiteral("v2"))};
    m.voices = QList<VoiceEntry>{VoiceEntry{"v1", QStringLiteral("민지"), std::nullopt, std::nullopt},
                                 VoiceEntry{"v2", QStringLiteral("준호"), std::nullopt, std::nullopt}};
    m.summary = {QStringLiteral("배포 일정을 정했어요"), QStringLiteral("문서가 부족해요")};
    m.ledger = {LedgerEntry{"commitment", QStringLiteral("견적서 보내기"), QStringLiteral("me"), QStringLiteral("금요일"), false},
                LedgerEntry{"decision", QStringLiteral("목요일에 배포"), std::nullopt, std::nullopt, false},
                LedgerEntry{"commitment", QStringLiteral("로그 정리"), std::nullopt, std::nullopt, true},
                LedgerEntry{"open_question", QStringLiteral("롤백 기준"), std::nullopt, std::nullopt, false},
                LedgerEntry{"commitment", QStringLiteral("공지 쓰기"), std::nullopt, QStringLiteral("내일"), false},
                LedgerEntry{"note", QStringLiteral("내보내지 않는 종류"), std::nullopt, std::nullopt, false}};
    SavedQuestion answered;
    answered.id = "q1";
    answered.question = QStringLiteral("배포는 언제죠?");
    answered.answer = QStringLiteral("목요일에 배포해요 [1][2]. 표시 [a]와 []는 남아요.");
    answered.voice = QStringLiteral("v2");
    SavedQuestion bare;
    bare.id = "q2";
    bare.question = QStringLiteral("답 없이 끝난 질문");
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

}  // namespace

class MarkdownExportTest : public QObject {
    Q_OBJECT
private slots:
    void sections_data() {
        QTest::addColumn<QStringList>("block");  // heading and its lines
        QTest::newRow("summary") << QStringList{"## 요약", "- 배포 일정을 정했어요", "- 문서가 부족해요"};
        QTest::newRow("notes") << QStringList{"## 결정과 할 일", "### 결정 사항", "- 목요일에 배포", "### 할 일",
                                              "- [ ] 견적서 보내기 (나 · 금요일)", "- [x] 로그 정리", "- [ ] 공지 쓰기 (내일)",
                                              "### 남은 논의", "- 롤백 기준"};
        QTest::newRow("answers") << QStringList{"## Velmo의 답", "- **배포는 언제죠?** 목요일에 배포해요. 표시 [a]와 []는 남아요. (준호)",
                                                "- **답 없이 끝난 질문**"};
        QTest::newRow("kept for a source") << QStringList{"## 연결하면 답할 질문", "- 노션 문서는 어디 있죠?"};
        QTest::newRow("left unanswered") << QStringList{"## 문서로 남길 질문", "- 예산은 얼마죠?"};
    }

    void sections() {
        QFETCH(QStringList, block);
        const SavedMeeting m = everySection();
        const QDateTime now = kst(2026, 3, 6, 9);
        const QString doc = m.markdown(seoul(), now);
        // Each section is an empty line, its heading and its lines, ended by the next
        // section's empty line or the document's final line break.
        const QString expected = QStringLiteral("\n\n") + block.join('\n') + QLatin1Char('\n');
        QVERIFY2(doc.contains(expected), qPrintable(doc));
        QVERIFY(!doc.contains(QStringLiteral("내보내지 않는 종류")));
    }

    void wholeDocumentInOrder() {
        const SavedMeeting m = everySection();
        const QDateTime now = kst(2026, 3, 6, 9);
        const QStringList lines = m.markdown(seoul(), now).split('\n');
        QCOMPARE(lines.value(0), QStringLiteral("# 배포 점검"));
        QCOMPARE(lines.value(1), m.header(seoul(), now));
        QCOMPARE(lines.value(2), QStringLiteral("참석: 민지, 준호"));
        QStringList headings;
        for (const QString& l : lines)
            if (l.startsWith(QStringLiteral("## ")))
                headings.append(l);
        QCOMPARE(headings, (QStringList{"## 요약", "## 결정과 할 일", "## Velmo의 답", "## 연결하면 답할 질문", "## 문서로 남길 질문"}));
        QCOMPARE(lines.last(), QString());  // ended by one line break
        QVERIFY(!lines.value(lines.size() - 2).isEmpty());
    }

    // Outside text reaches the file as text: a viewer that renders HTML shows a title's or
    // a name's "<img …>" and "<b>" and fetches nothing.
    void outsideTextIsNotMarkup() {
        SavedMeeting m = everySection();
        const QString img = QStringLiteral("<img src=\"https://tracker.example/p.png\">");
        m.title = img + QStringLiteral(" 배포 & 점검");
        (*m.voices)[0].name = QStringLiteral("<b>민지</b>");
        m.summary = {QStringLiteral("<script>alert(1)</script> 요약")};
        m.ledger = {LedgerEntry{"commitment", QStringLiteral("<i>견적서</i>"), QStringLiteral("<b>민지</b>"),
                                QStringLiteral("<u>금요일</u>"), false},
                    LedgerEntry{"decision", QStringLiteral("<br>결정"), std::nullopt, std::nullopt, false}};
        m.questions[0].question = QStringLiteral("<a href=\"x\">배포</a>는요?");
        m.questions[0].answer = QStringLiteral("**목요일**이에요 <img src=x>");
        m.questions[2].question = QStringLiteral("<em>노션</em>");
        m.questions[3].question = QStringLiteral("<p>예산</p>");
        const QString doc = m.markdown(seoul(), kst(2026, 3, 6, 9));
        QVERIFY2(!doc.contains('<') && !doc.contains('>'), qPrintable(doc));
        const QStringList lines = doc.split('\n');
        QCOMPARE(lines.value(0), QStringLiteral("# &lt;img src=\"https://tracker.example/p.png\"&gt; 배포 &amp; 점검"));
        QCOMPARE(lines.value(2), QStringLiteral("참석: &lt;b&gt;민지&lt;/b&gt;, 준호"));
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
};

VELMO_TEST_CLASS(MarkdownExportTest)
#include "MarkdownExportTest.moc"
