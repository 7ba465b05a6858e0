/*
 * Checks how a card is read from JSON, written back and presented. Engine text with snake_case
 * keys goes through Card::fromEngine, while the archive's camelCase form goes through toJson and
 * Card::fromJson, which does not take engine keys. Bad fields must raise json::JsonError instead
 * of being repaired. The remaining tests build small cards in memory and check what is derived
 * from them: symbol, place name and link. In those tables an empty expected text stands for an
 * absent result.
 */
#include <QJsonDocument>
#include <QTest>

#include "engine/replies/Card.h"
#include "engine/link/EngineDecoder.h"
#include "platform/Json.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

QJsonObject object(const char* text) { return json::parseObject(QByteArray(text)); }

// Of the optional fields this helper sets only the byline. The others stay as a new Card has them,
// so a test can change one and see its effect alone.
Card card(const QString& kind, const QString& path = "p", std::optional<QString> byline = std::nullopt) {
    Card c;
    c.id = "c1";
    c.path = path;
    c.kind = kind;
    c.byline = std::move(byline);
    c.lineStart = 1;
    c.lineEnd = 2;
    c.title = "t";
    c.snippet = "s";
    return c;
}

// Carries a value for each of the fifteen fields, so a field lost on the way to the stored form
// shows up in the key list.
const char* kEngineCard = R"({"id":"c1","path":"src/a.cpp","kind":"code","source":"repo","byline":"b", "url":"https://x.test/a","line_start":10,"line_end":12,"title":"A","snippet":"int a;","score":0.5, "github_url":"https://github.com/o/r/a.cpp","local_path":"/home/u/r/src/a.cpp","chunk":4,"repeat":false})";

}  // namespace

class CardTest : public QObject {
    Q_OBJECT
private slots:
    void engineFormAndStoredFormRoundTrip() {
        const Card fromEngine = Card::fromEngine(object(kEngineCard));
        QCOMPARE(fromEngine.lineStart, 10);
        QCOMPARE(fromEngine.localPath, std::optional<QString>("/home/u/r/src/a.cpp"));
        const QJsonObject stored = fromEngine.toJson();
        // QJsonObject returns its keys sorted, hence the alphabetical list. Four names change on
        // the way: line_start, line_end, github_url and local_path become camelCase.
        QCOMPARE(stored.keys(), (QStringList{"byline", "chunk", "githubUrl", "id", "kind", "lineEnd", "lineStart",
                                             "localPath", "path", "repeat", "score", "snippet", "source", "title", "url"}));
        // The archive reads the stored form back without any key conversion.
        QCOMPARE(Card::fromJson(stored), fromEngine);
        // Written sorted, as the archive's writer does.
        const QByteArray text = json::encode(stored);
        // Looks at the encoded bytes, because a parsed object sorts its keys itself and would hide
        // the written order.
        QVERIFY(text.indexOf("\"byline\"") < text.indexOf("\"chunk\""));
        QCOMPARE(Card::fromJson(json::parseObject(text)), fromEngine);
    }

    void onlyRequiredFieldsAreWrittenWhenNothingElseIsThere() {
        const Card c = Card::fromEngine(object(
            R"({"id":"c1","path":"p","kind":"notion","line_start":1,"line_end":1,"title":"t","snippet":"s","score":null})"));
        // An explicit null for an optional field reads the same as a missing one.
        QCOMPARE(c.score, std::optional<double>());
        QCOMPARE(c.source, std::optional<QString>());
        // The fallback name belongs to sourceName() alone. The field stays empty, so the default
        // is not written to the archive below.
        QCOMPARE(c.sourceName(), QStringLiteral("repo"));
        // Absent optional fields are left out, not written as null.
        QCOMPARE(c.toJson().keys(), (QStringList{"id", "kind", "lineEnd", "lineStart", "path", "snippet", "title"}));
    }

    void storedFormDoesNotRecogniseSnakeCaseKeys() {
        // The engine text has line_start where the stored form needs lineStart, so a required
        // field is missing.
        QVERIFY_THROWS_EXCEPTION(json::JsonError, Card::fromJson(object(kEngineCard)));
        // ... while the engine decoder accepts the field's own spelling as well.
        const Card mixed = Card::fromEngine(
            object(R"({"id":"c","path":"p","kind":"k","lineStart":5,"line_end":6,"title":"t","snippet":"s"})"));
        // Both spellings may even be mixed in one object: lineStart gives 5 and line_end gives 6.
        QCOMPARE(mixed.lineStart, 5);
        QCOMPARE(mixed.lineEnd, 6);
    }

    void badRequiredOrOptionalFieldsFail_data() {
        QTest::addColumn<QString>("text");
        // For a required field null is as bad as missing, while a null score is accepted above.
        QTest::newRow("line_end null") << R"({"id":"c","path":"p","kind":"k","line_start":1,"line_end":null,"title":"t","snippet":"s"})";
        QTest::newRow("title missing") << R"({"id":"c","path":"p","kind":"k","line_start":1,"line_end":1,"snippet":"s"})";
        // A fraction is refused, not rounded to a line number.
        QTest::newRow("line_start fraction") << R"({"id":"c","path":"p","kind":"k","line_start":1.5,"line_end":1,"title":"t","snippet":"s"})";
        // An optional field may be missing, but one that is present with the wrong type fails the
        // whole card.
        QTest::newRow("url a number") << R"({"id":"c","path":"p","kind":"k","line_start":1,"line_end":1,"title":"t","snippet":"s","url":3})";
        QTest::newRow("repeat a string") << R"({"id":"c","path":"p","kind":"k","line_start":1,"line_end":1,"title":"t","snippet":"s","repeat":"no"})";
    }
    void badRequiredOrOptionalFieldsFail() {
        QFETCH(QString, text);
        QVERIFY_THROWS_EXCEPTION(json::JsonError, Card::fromEngine(json::parseObject(text.toUtf8())));
    }

    void symbol_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("path");
        QTest::addColumn<std::optional<QString>>("byline");
        QTest::addColumn<QString>("symbol");
        const std::optional<QString> none;
        // For this kind the path decides between the two symbols, not the byline.
        QTest::newRow("pull request") << "github" << "github/pull/12" << none << "arrow.triangle.pull";
        QTest::newRow("issue") << "github" << "github/issue/3" << none << "smallcircle.filled.circle";
        QTest::newRow("slack") << "slack" << "p" << none << "number";
        QTest::newRow("notion") << "notion" << "p" << none << "doc.text";
        QTest::newRow("linear") << "linear" << "p" << none << "checklist";
        QTest::newRow("gdrive without byline") << "gdrive" << "p" << none << "doc.richtext";
        // The byline goes on after the product name, so the match cannot be on the whole text.
        QTest::newRow("sheets") << "gdrive" << "p" << std::optional<QString>("Google Sheets · 팀") << "tablecells";
        QTest::newRow("slides") << "gdrive" << "p" << std::optional<QString>("Google Slides") << "rectangle.on.rectangle";
        QTest::newRow("docs") << "gdrive" << "p" << std::optional<QString>("Google Docs") << "doc.richtext";
        QTest::newRow("code") << "code" << "p" << none << "";
        // Kinds are compared with case: this path would give the pull request symbol under the
        // lower-case kind.
        QTest::newRow("case matters") << "GitHub" << "github/pull/1" << none << "";
    }
    void symbol() {
        QFETCH(QString, kind);
        QFETCH(QString, path);
        QFETCH(std::optional<QString>, byline);
        QFETCH(QString, symbol);
        const Card c = card(kind, path, byline);
        QCOMPARE(c.symbol(), symbol.isEmpty() ? std::optional<QString>() : std::optional<QString>(symbol));
    }

    void opensIn_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("place");
        QTest::newRow("slack") << "slack" << "슬랙";
        QTest::newRow("notion") << "notion" << "노션";
        QTest::newRow("linear") << "linear" << "Linear";
        QTest::newRow("gdrive") << "gdrive" << "Google Drive";
        QTest::newRow("code") << "code" << "GitHub";
        QTest::newRow("github") << "github" << "GitHub";
        // A kind without a place of its own falls back to GitHub.
        QTest::newRow("unknown") << "jira" << "GitHub";
    }
    void opensIn() {
        QFETCH(QString, kind);
        QFETCH(QString, place);
        QCOMPARE(card(kind).opensIn(), place);
    }

    void link_data() {
        QTest::addColumn<std::optional<QString>>("url");
        QTest::addColumn<std::optional<QString>>("githubUrl");
        QTest::addColumn<QString>("link");
        const std::optional<QString> none;
        QTest::newRow("url wins") << std::optional<QString>("https://a.test/1") << std::optional<QString>("https://github.com/x")
                                  << "https://a.test/1";
        QTest::newRow("github url") << none << std::optional<QString>("https://github.com/x") << "https://github.com/x";
        QTest::newRow("neither") << none << none << "";
        // The choice falls on url as soon as it is present. If it then fails to parse there is no
        // link, although githubUrl is usable.
        QTest::newRow("bad url, github not tried") << std::optional<QString>("http://a b/%zz")
                                                   << std::optional<QString>("https://github.com/x") << "";
    }
    void link() {
        QFETCH(std::optional<QString>, url);
        QFETCH(std::optional<QString>, githubUrl);
        QFETCH(QString, link);
        Card c = card("code");
        c.url = url;
        c.githubUrl = githubUrl;
        QCOMPARE(c.link(), link.isEmpty() ? std::optional<QUrl>() : std::optional<QUrl>(QUrl(link)));
    }

    void equalityComparesEveryField() {
        Card a = card("code");
        Card b = a;
        QCOMPARE(a, b);
        b.repeat = false;
        QVERIFY(!(a == b));  // absent differs from false
        // Starts again from an equal copy, so the next comparison differs in the score alone.
        b = a;
        // A score of zero is a value and must not equal an absent score.
        b.score = 0.0;
        QVERIFY(!(a == b));
    }
};

VELMO_TEST_CLASS(CardTest)
#include "CardTest.moc"
