/*
 * Runs the card actions against a recording clipboard and a recording URL opener, so that what
 * would be copied, opened or revealed can be read back and compared. The actions also report
 * analytics events through one static sink. That sink is pointed at the test's own list before
 * each run and taken away after it, which is why the slots can look at the first event directly.
 * Several slots check both sides: the visible effect, and whether an event was counted for it.
 */
#include <QTest>

#include "analytics/Analytics.h"
#include "meeting/CardActions.h"
#include "platform/Clipboard.h"
#include "platform/UrlOpener.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

Card makeCard(QString kind, QString path, QString title, std::optional<QString> url = std::nullopt,
              std::optional<QString> source = std::nullopt) {
    Card c;
    c.kind = std::move(kind);
    c.path = std::move(path);
    c.title = std::move(title);
    c.url = std::move(url);
    c.source = std::move(source);
    c.lineStart = 42;
    return c;
}

}  // namespace

class CardActionsTest : public QObject {
    Q_OBJECT
    std::vector<AnalyticsEvent> events;
private slots:
    // Qt Test calls this before every slot and every data row, so events[0] is the first event of
    // that run alone.
    void init() {
        events.clear();
        Analytics::sink = [this](const AnalyticsEvent& e) { events.push_back(e); };
    }
    // The sink holds a pointer to this object and is static, so it is cleared after each run, a
    // failed one included, before the object can go away.
    void cleanup() { Analytics::sink = nullptr; }

    // The expected texts share one card list, with a linked code card, a linked page and a card
    // without a link. What varies is the answer above it, whose trailing link is removed because
    // the cards carry the links.
    void slackText_data() {
        QTest::addColumn<QString>("answer");  // "-" for none
        QTest::addColumn<QString>("text");
        QTest::newRow("link in parentheses at the end")
            << "배포는 금요일이에요 (https://x.io/a)" << "배포는 금요일이에요\n1. <https://github.com/o/r/blob/main/src/app.ts|app.ts>\n2. <https://www.notion.so/p|계획 문서>\n3. docs/guide.md";
        QTest::newRow("word before the link keeps its parenthesis")
            << "참고 (문서 https://x.io/a)" << "참고 (문서\n1. <https://github.com/o/r/blob/main/src/app.ts|app.ts>\n2. <https://www.notion.so/p|계획 문서>\n3. docs/guide.md";
        QTest::newRow("no answer") << "-" << "1. <https://github.com/o/r/blob/main/src/app.ts|app.ts>\n2. <https://www.notion.so/p|계획 문서>\n3. docs/guide.md";
    }
    void slackText() {
        QFETCH(QString, answer);
        QFETCH(QString, text);
        MeetingBlock b;
        // The "-" leaves the answer unset, so the text starts at the first card with no blank line
        // before it.
        if (answer != "-")
            b.answer = answer;
        Card code = makeCard("code", "src/app.ts", "**ignored**");
        // A code card links to its githubUrl and is labelled with the last part of its path,
        // app.ts; its title does not appear at all.
        code.githubUrl = "https://github.com/o/r/blob/main/src/app.ts";
        // The asterisks, tildes and backtick are dropped from the title, leaving "계획 문서", since
        // Slack would read them as formatting inside the link's label.
        b.cards = {code, makeCard("notion", "notion/p", "**계획** ~~문서~~`", QString("https://www.notion.so/p"), "notion"),
                   makeCard("gdrive", "docs/guide.md", "안내")};
        ScopedRecordingClipboard clip;
        CardActions::copyForSlack(b);
        QCOMPARE(clip->last(), text);
        // Copying three cards counts as one event, not one for each card.
        QCOMPARE(events.size(), size_t(1));
        const auto* e = events[0].as<AnalyticsEvent::CardOpened>();
        QVERIFY(e);
        QCOMPARE(e->source, ACardSource::repo);
        QCOMPARE(e->action, ACardAction::copySlack);
    }

    void emptyBlockCopiesNothingAndCountsNothing() {
        ScopedRecordingClipboard clip;
        CardActions::copyForSlack(MeetingBlock{});
        // The clipboard is still written once, with an empty string; what an empty block leaves
        // out is the event.
        QCOMPARE(clip->texts, QStringList{QString()});
        QVERIFY(events.empty());
    }

    void copyPath() {
        ScopedRecordingClipboard clip;
        Card c = makeCard("doc", "docs/guide.md", "안내");
        // A line of 0 is not treated as missing: the copied path still ends in ":0".
        c.lineStart = 0;
        CardActions::copyPath(c);
        QCOMPARE(clip->last(), QString("docs/guide.md:0"));
        QCOMPARE(events[0].as<AnalyticsEvent::CardOpened>()->action, ACardAction::copyPath);
    }

    // Only web links open; Linear's own https links open in the Linear application when
    // one is installed.
    void openLinks_data() {
        // The app link needs the linear source, an https address, the linear.app host and an
        // installed handler, and changes only the scheme. The last three rows each lack one of
        // these and open the address as it was given.
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("linearApp");
        QTest::addColumn<QString>("opened");  // "" when nothing opens
        QTest::newRow("web link") << "https://github.com/o/r" << "github" << false << "https://github.com/o/r";
        QTest::newRow("plain http") << "http://intra.example/doc" << "notion" << false << "http://intra.example/doc";
        QTest::newRow("file link refused") << "file:///etc/passwd" << "notion" << false << "";
        QTest::newRow("custom scheme refused") << "javascript:alert(1)" << "slack" << false << "";
        QTest::newRow("linear app") << "https://linear.app/t/issue/T-1" << "linear" << true << "linear://linear.app/t/issue/T-1";
        QTest::newRow("linear without app") << "https://linear.app/t/issue/T-1" << "linear" << false << "https://linear.app/t/issue/T-1";
        QTest::newRow("linear over http") << "http://linear.app/t/issue/T-1" << "linear" << true << "http://linear.app/t/issue/T-1";
        QTest::newRow("linear, other host") << "https://example.com/T-1" << "linear" << true << "https://example.com/T-1";
    }
    void openLinks() {
        QFETCH(QString, url);
        QFETCH(QString, source);
        QFETCH(bool, linearApp);
        QFETCH(QString, opened);
        ScopedRecordingUrlOpener opener;
        if (linearApp)
            opener->handledSchemes.append("linear");
        CardActions::open(makeCard("doc", "p", "t", url, source), ACardPlace::main);
        QCOMPARE(opener->opened.size(), opened.isEmpty() ? 0 : 1);
        if (!opened.isEmpty())
            QCOMPARE(opener->opened[0].toString(), opened);
        // The event is checked for every row, the refused links included: it counts the attempt,
        // not whether something opened.
        const auto* e = events[0].as<AnalyticsEvent::CardOpened>();
        QCOMPARE(e->place, ACardPlace::main);
        QCOMPARE(e->action, ACardAction::open);
    }

    void openInEditor_data() {
        QTest::addColumn<bool>("editor");
        QTest::newRow("editor installed") << true;
        QTest::newRow("no editor: shown, never run") << false;
    }
    // Without a handler for the editor's scheme the file is shown in its folder. Handing the path
    // to the system's default program could run a script such as run.sh.
    void openInEditor() {
        QFETCH(bool, editor);
        ScopedRecordingUrlOpener opener;
        if (editor)
            opener->handledSchemes.append("vscode");
        Card c = makeCard("code", "tools/run.sh", "run.sh");
        c.localPath = "/home/u/repo/tools/run.sh";
        CardActions::openInEditor(c);
        if (editor) {
            QCOMPARE(opener->opened.size(), 1);
            QCOMPARE(opener->opened[0].toString(), QString("vscode://file/home/u/repo/tools/run.sh:42"));
            QVERIFY(opener->revealed.isEmpty());
        } else {
            QVERIFY(opener->opened.isEmpty());
            QCOMPARE(opener->revealed, QStringList{"/home/u/repo/tools/run.sh"});
        }
        QCOMPARE(events[0].as<AnalyticsEvent::CardOpened>()->action, ACardAction::editor);
        // Cleared so that the check after the second call sees only what that call adds.
        events.clear();
        CardActions::openInEditor(makeCard("code", "a", "a"));  // no local path: nothing at all
        QVERIFY(events.empty());
    }

    // Spaces and Korean in a link survive in the Slack text and in the tracker's app link.
    void linksAreWrittenFullyEncoded() {
        MeetingBlock b;
        b.cards = {makeCard("linear", "linear/ABC-1", "배포 일정", QString("https://linear.app/t/issue/ABC-1/%EB%B0%B0%ED%8F%AC%20%EC%9D%BC%EC%A0%95"),
                            "linear")};
        // A decoded address would put a raw space and Korean letters inside Slack's angle
        // brackets, so the percent-encoded form has to come through unchanged.
        const QString text = CardActions::slackText(b);
        QCOMPARE(text, QString("1. <https://linear.app/t/issue/ABC-1/%EB%B0%B0%ED%8F%AC%20%EC%9D%BC%EC%A0%95|배포 일정>"));
        const std::optional<QUrl> app = CardActions::linearAppLink(b.cards[0]);
        QVERIFY(app);
        QCOMPARE(app->toString(QUrl::FullyEncoded),
                 QString("linear://linear.app/t/issue/ABC-1/%EB%B0%B0%ED%8F%AC%20%EC%9D%BC%EC%A0%95"));
        // path() decodes once, so readable text here shows the address was not encoded twice; a
        // second encoding would leave percent signs in it.
        QCOMPARE(app->path(), QString("/t/issue/ABC-1/배포 일정"));
    }
};

VELMO_TEST_CLASS(CardActionsTest)
#include "CardActionsTest.moc"
