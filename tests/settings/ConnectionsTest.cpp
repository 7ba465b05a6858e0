// The connections pane's rules (a table over snapshots) and its model on the scripted
// engine: the index report when the status row appears, the sync and the rebuild, the
// automatic-sync switch, and the GitHub disconnect with a secret store that has nothing
// to delete or fails.
// ctest-labels: engine-process
#include <QDate>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "design/Kit.h"
#include "design/TextScale.h"
#include "support/QuickStage.h"
#include "engine/link/EngineDecoder.h"
#include "platform/UserDefaults.h"
#include "platform/Preferences.h"
#include "settings/ConnectionsModel.h"
#include "settings/ConnectionsRules.h"
#include "settings/SettingsTypes.h"
#include "SettingsPageView.h"
#include "support/SettingsFixture.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::drainEvents;
using velmo::test::QuickStage;
using velmo::test::runTask;
using velmo::test::SettingsFixture;
using velmo::test::SettingsPageView;
using velmo::test::waitUntil;
using Reply = velmo::test::FakeHttpServer::Reply;

namespace {

// A store that can be read but not changed: read() hands out a token while save() and remove()
// throw. The disconnect test gives it to the model so that the deletion fails while the rest of
// the disconnect still has to run.
class FailingStore final : public TokenStore {
public:
    std::optional<QString> read() const override { return QStringLiteral("ghp_kept"); }
    void save(const QString&) override { throw std::runtime_error("no secret service"); }
    void remove() override { throw std::runtime_error("no secret service"); }
};

// Builds a snapshot from a JSON literal by way of EngineDecoder::engineKeys, so the rules are
// tested on decoded engine JSON and not on hand-set fields. A literal that does not parse gives an
// empty object in Qt, so a typo shows up as missing fields and not as a parse error.
IndexState report(const char* json) {
    return IndexState::fromJson(EngineDecoder::engineKeys(QJsonDocument::fromJson(json).object()));
}

}  // namespace

class ConnectionsTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the first test function, so the settings types are registered
    // before any of the QML pages below is loaded.
    void initTestCase() { registerSettingsTypes(); }

    // A row carries just its number; the facts and the expected lines are in the switch of
    // headlineAndDetail(). A new row needs a case with the same number, or it is compared with two
    // empty strings.
    void headlineAndDetail_data() {
        QTest::addColumn<int>("row");
        QTest::newRow("step wins over cleared and problem") << 0;
        QTest::newRow("before the first report") << 1;
        QTest::newRow("cleared with a known time") << 2;
        QTest::newRow("problem") << 3;
        QTest::newRow("last sync with size") << 4;
        QTest::newRow("report without time") << 5;
        QTest::newRow("last sync without some sources") << 6;
    }
    void headlineAndDetail() {
        QFETCH(int, row);
        // A fixed clock and zone keep the expected texts independent of the machine. The sync is
        // set 3600 seconds before 15:00 in Seoul, which is 14:00 and reads "오늘 오후 2:00".
        const QDateTime now(QDate(2026, 3, 5), QTime(15, 0), QTimeZone("Asia/Seoul"));
        ConnectionsRules::Facts f;
        f.now = now;
        f.zone = QTimeZone("Asia/Seoul");
        // 1572864 bytes are 1.5 × 1048576, and the detail shows them as 2MB, so sizes in megabytes
        // are rounded to whole numbers.
        f.info = report(R"({"chunks":3,"refresh":{"state":"idle"},"bytes":1572864})");
        f.builtAt = now.addSecs(-3600);
        QString headline, detail;
        switch (row) {
        // The running step takes the headline, but not the detail: that still comes from the
        // problem's kind, even with the cleared flag set as well.
        case 0:
            f.stepLine = QStringLiteral("노션 페이지 받는 중 · 40%");
            f.stepRunning = true;
            f.cleared = true;
            f.problem = QStringLiteral("x");
            f.problemKind = QStringLiteral("network");
            headline = "동기화하는 중 · 노션 페이지 받는 중 · 40%";
            detail = "인터넷 연결을 확인해 주세요.";
            break;
        // With no report and no sync time there is nothing to describe, so the headline waits for
        // the engine and the detail is left out.
        case 1:
            f.info.reset();
            f.builtAt.reset();
            headline = "검색 엔진이 준비되면 보여요";
            break;
        // The cleared flag outranks both the known sync time and the partial text, since neither
        // describes data that is still there.
        case 2:
            f.cleared = true;
            f.partial = QStringLiteral("GitHub는 지난 데이터로 찾아요");
            headline = "아직 동기화하지 않았어요";
            detail = "지금 동기화를 누르면 검색 데이터를 다시 만들어요.";
            break;
        // The problem's own text ("x") appears in neither line. The kind picks the detail: "key"
        // asks for a new GitHub connection.
        case 3:
            f.problem = QStringLiteral("x");
            f.problemKind = QStringLiteral("key");
            headline = "동기화하지 못했어요 · 지난 데이터로 찾아요";
            detail = "GitHub 연결을 다시 해 주세요.";
            break;
        // The facts as set above the switch, with nothing changed: a time gives the headline and a
        // size gives the detail.
        case 4:
            headline = "마지막 동기화 · 오늘 오후 2:00";
            detail = "검색 데이터 2MB는 이 컴퓨터에 저장돼 있어요.";
            break;
        // This report has neither a time nor "bytes", so the headline says no sync has happened
        // and there is no size to put in a detail.
        case 5:
            f.builtAt.reset();
            f.info = report(R"({"chunks":0,"refresh":{"state":"idle"}})");
            headline = "아직 동기화하지 않았어요";
            break;
        // The partial text takes the place of the size in the detail, while the headline still
        // gives the sync's time.
        case 6:
            // GitHub refused the token: the sync finished with the other sources only.
            f.partial = QStringLiteral("코드·GitHub는 지난 데이터로 찾아요");
            headline = "마지막 동기화 · 오늘 오후 2:00";
            detail = "코드·GitHub는 지난 데이터로 찾아요";
            break;
        }
        QCOMPARE(ConnectionsRules::headline(f), headline);
        // detail() returns an optional; value_or lets the cases that leave the expected detail
        // empty stand for "no detail line".
        QCOMPARE(ConnectionsRules::detail(f).value_or(QString()), detail);
    }

    // A failed sync whose report names who failed (a proxy on the way, a certificate, an
    // address no name server knows, a page in a service's place) says so in the words every
    // road uses, whichever source it was: never "try again later", never GitHub's failure.
    void aFailedSyncNamesWhoFailed_data() {
        // The kind goes into "error_kind". The second column is raw JSON that starts with its own
        // comma, because it is pasted straight behind that value; it is empty when the report
        // names no party.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("more");  // further members of the failed refresh
        QTest::addColumn<QString>("detail");
        QTest::newRow("a proxy refusing the tunnel")
            << "proxy_denied" << R"(,"error_host":"http://proxy.corp:3128","error_detail":"403")"
            << "프록시 http://proxy.corp:3128이 연결을 거절했어요 (403)";
        // The Korean particle follows the address's last digit as it is spoken: 3128 ends in "팔",
        // which has a final consonant, and takes "이", while 3122 ends in "이" and takes "가". With
        // no "error_detail" there is also no bracket at the end.
        QTest::newRow("a proxy asking a password") << "proxy_auth" << R"(,"error_host":"http://proxy.corp:3122")"
                                                   << "프록시 http://proxy.corp:3122가 비밀번호를 요구해요";
        // The engine's English reason is put into Korean inside the brackets: "certificate has
        // expired" becomes "기한이 지난 인증서".
        QTest::newRow("the proxy's certificate")
            << "proxy_certificate" << R"(,"error_host":"https://proxy.corp:3129","error_detail":"certificate has expired")"
            << "프록시 https://proxy.corp:3129의 인증서를 믿을 수 없어요 (기한이 지난 인증서)";
        QTest::newRow("the service's certificate")
            << "certificate" << R"(,"error_host":"api.notion.com","error_detail":"self-signed certificate")"
            << "api.notion.com의 인증서를 믿을 수 없어요 (자체 서명 인증서)";
        // Here the "error_detail" does not reach the sentence; the kind and the host are enough.
        QTest::newRow("a sign-in page in Notion's place")
            << "web_page" << R"(,"error_host":"api.notion.com","error_detail":"a web page")"
            << "서비스(api.notion.com) 대신 웹 페이지가 답했어요. 네트워크의 로그인 페이지일 수 있어요";
        // Without a party the kind's own words stay.
        QTest::newRow("a lost connection") << "network" << "" << "인터넷 연결을 확인해 주세요.";
        QTest::newRow("a refused token") << "key" << "" << "GitHub 연결을 다시 해 주세요.";
    }
    void aFailedSyncNamesWhoFailed() {
        QFETCH(QString, kind);
        QFETCH(QString, more);
        QFETCH(QString, detail);
        ConnectionsRules::Facts f;
        f.problem = QStringLiteral("동기화하지 못했어요");
        f.problemKind = kind;
        // For the "network" row this gives
        // {"chunks":3,"refresh":{"state":"failed","error_kind":"network"}}. The two-argument arg()
        // fills both places in one pass, so a percent sign inside the pasted members would not be
        // taken for a placeholder.
        const QByteArray json =
            QStringLiteral(R"({"chunks":3,"refresh":{"state":"failed","error_kind":"%1"%2}})").arg(kind, more).toUtf8();
        f.info = report(json.constData());
        // The headline is the same for every row, whoever failed; the party is named in the detail
        // alone.
        QCOMPARE(ConnectionsRules::headline(f), QStringLiteral("동기화하지 못했어요 · 지난 데이터로 찾아요"));
        QCOMPARE(ConnectionsRules::detail(f), std::optional<QString>(detail));
    }

    // One set of facts is changed step by step, so each check depends on the lines before it and
    // moving one changes what the later ones test. The order of rank that comes out is a running
    // step, then a meeting, then a missing source.
    void blockersAndEnablement() {
        ConnectionsRules::Facts f;
        f.anySource = true;
        f.engineReady = true;
        QCOMPARE(ConnectionsRules::blocker(f), std::nullopt);
        QVERIFY(ConnectionsRules::canSync(f) && ConnectionsRules::canRebuild(f) && ConnectionsRules::canClear(f));
        // An engine that is not ready blocks the sync but not the rebuild.
        f.engineReady = false;
        QVERIFY(!ConnectionsRules::canSync(f) && ConnectionsRules::canRebuild(f));
        f.engineReady = true;
        f.anySource = false;  // no source: clearing still possible
        QCOMPARE(ConnectionsRules::blocker(f), QStringLiteral("GitHub나 노션을 연결하면 할 수 있어요."));
        // A build that cannot connect Notion does not offer it.
        f.notionOffered = false;
        QCOMPARE(ConnectionsRules::blocker(f), QStringLiteral("GitHub를 연결하면 할 수 있어요."));
        // Puts the Notion offer back before the meeting and step checks. The missing source stays,
        // so the next blockers also prove that they outrank it.
        f.notionOffered = true;
        QVERIFY(!ConnectionsRules::canSync(f) && !ConnectionsRules::canRebuild(f) && ConnectionsRules::canClear(f));
        f.running = true;
        QCOMPARE(ConnectionsRules::blocker(f), QStringLiteral("회의가 끝난 뒤에 할 수 있어요."));
        // Clearing is possible without a source, but not during a meeting.
        QVERIFY(!ConnectionsRules::canClear(f));
        f.stepRunning = true;  // a running step wins over a meeting
        QCOMPARE(ConnectionsRules::blocker(f), QStringLiteral("동기화가 끝난 뒤에 할 수 있어요."));
        // Reconnecting is offered for the "key" problem when the second argument is false. A true
        // there takes the offer away, and so does a "network" problem, which a new login would not
        // mend.
        f.problemKind = QStringLiteral("key");
        QVERIFY(ConnectionsRules::offersReconnect(f, false));
        QVERIFY(!ConnectionsRules::offersReconnect(f, true));
        f.problemKind = QStringLiteral("network");
        QVERIFY(!ConnectionsRules::offersReconnect(f, false));
    }

    // The card's lines are plain functions of the report and of the repository being switched to,
    // so each snapshot below leaves out one more member to show which line depends on it.
    void githubCardLines() {
        using namespace ConnectionsRules;
        const auto full = report(R"({"chunks":1,"refresh":{"state":"idle"},"files":1234,"github_items":56,
            "repo":"acme/api","branch":"main","github_login":"minji","github_lost":true})");
        QCOMPARE(cardLogin(full), QStringLiteral("minji"));
        QCOMPARE(cardSecond(full, std::nullopt), QStringLiteral("acme/api · main 브랜치"));
        // A repository that is being switched to replaces the reported repository and branch in
        // the second line.
        QCOMPARE(cardSecond(full, QStringLiteral("acme/web")), QStringLiteral("저장소를 바꾸는 중 · acme/web"));
        QCOMPARE(cardHoldings(full), QStringLiteral("파일 1,234개 · PR과 이슈 56개"));
        QVERIFY(cardLost(full));
        // "files" is present although it is 0, so the report counts as having figures. With no
        // login and no "connected" the card then says "로그인 안 됨".
        const auto branchOnly = report(R"({"chunks":1,"refresh":{"state":"idle"},"files":0,"branch":"dev"})");
        QCOMPARE(cardLogin(branchOnly), QStringLiteral("로그인 안 됨"));
        // Connected, but GitHub could not say who the login is: no claim either way.
        QCOMPARE(cardLogin(report(R"({"chunks":1,"refresh":{"state":"idle"},"files":2,"connected":true})")), std::nullopt);
        QCOMPARE(cardSecond(branchOnly, std::nullopt), QStringLiteral("dev 브랜치"));
        // Figures without a repository or a branch give no second line at all, as this report does
        // not say that GitHub is connected either.
        const auto neither = report(R"({"chunks":1,"refresh":{"state":"idle"},"files":3})");
        QCOMPARE(cardSecond(neither, std::nullopt), std::nullopt);
        // A repository alone, without "files" or "connected", is treated like no report: the
        // second line waits for the engine, and there is no login or holdings line.
        const auto noFigures = report(R"({"chunks":1,"refresh":{"state":"idle"},"repo":"acme/api"})");
        QCOMPARE(cardLogin(noFigures), std::nullopt);
        QCOMPARE(cardSecond(noFigures, std::nullopt), QStringLiteral("검색 엔진이 준비되면 보여요"));
        QCOMPARE(cardHoldings(noFigures), std::nullopt);
        QCOMPARE(cardSecond(std::nullopt, std::nullopt), QStringLiteral("검색 엔진이 준비되면 보여요"));
        // The picker is not offered when a repository is known, nor when there is no report to
        // judge by.
        QVERIFY(!cardPicksRepo(full, std::nullopt) && !cardPicksRepo(noFigures, std::nullopt));
        QVERIFY(!cardPicksRepo(std::nullopt, std::nullopt));
        // The engine reported on a connected GitHub with no repository: the card asks for
        // one instead of waiting for an engine that is ready.
        const auto noRepo = report(R"({"chunks":0,"refresh":{"state":"idle"},"connected":true,"github_login":"minji"})");
        QCOMPARE(cardSecond(noRepo, std::nullopt), QStringLiteral("검색할 저장소를 골라 주세요."));
        QVERIFY(cardPicksRepo(noRepo, std::nullopt));
        // Once a repository has been picked and the switch is under way, the card stops asking for
        // one.
        QVERIFY(!cardPicksRepo(noRepo, QStringLiteral("acme/web")));
    }

    // The pane's card over the keeper: GitHub connected with no repository offers the
    // picker's button, and the button opens the picker.
    void theCardAsksForARepository() {
        SettingsFixture f;
        QVERIFY(f.engineReady());
        // The token is saved and the index answer is set before the keeper checks the index and
        // pushes the credentials, so both steps find their data. The model is created afterwards
        // and has to pick up the state that is already there.
        f.store->save(QStringLiteral("ghp_token"));
        f.setIndex(R"({"chunks":0,"refresh":{"state":"idle"},"connected":true,"github_login":"minji"})");
        runTask(f.keeper()->check(false));
        runTask(f.keeper()->pushCredentials());
        ConnectionsModel m;
        m.setContext(f.context.get());
        QVERIFY(waitUntil([&] { return m.githubConnected() && f.keeper()->info().has_value(); }));
        QCOMPARE(m.cardSecond(), QStringLiteral("검색할 저장소를 골라 주세요."));
        QVERIFY(m.cardPicksRepo());
        // A connected GitHub counts as a source even without a repository, so no blocker text
        // appears beside the card's own request.
        QCOMPARE(m.blockerText(), QString());

        // The page sends its wish to open another page as a signal, and the wrapper collects the
        // destinations in "opened". The comparison at the end therefore also proves that one click
        // asks for exactly one page.
        SettingsPageView view(QStringLiteral(R"(
    property SettingsContext ctx: null
    property var opened: []
    ConnectionsPage { objectName: "page"; width: parent.width; context: root.ctx; onOpen: d => root.opened.push(d) }
)"));
        QVERIFY2(view.ok(), qPrintable(view.errors()));
        view.useContext(f.context.get());
        QVERIFY(waitUntil([&] { return view.shows("githubPickRepo"); }));
        QCOMPARE(view.text("githubSecond"), QStringLiteral("검색할 저장소를 골라 주세요."));
        QCOMPARE(view.text("githubPickRepo"), QStringLiteral("저장소 고르기"));
        view.click("githubPickRepo");
        QCOMPARE(view.root()->property("opened").toStringList(), QStringList{"githubRepo"});
    }

    // A 38-character login at the largest text size is cut inside the card, its "…" menu
    // still inside the card's edge, and read whole in its tip.
    void longLoginStaysInsideTheCard() {
        QTemporaryDir dir;
        UserDefaults defaults(QDir(dir.path()).filePath("defaults.json"));
        TextScale* scale = TextScale::create(nullptr, nullptr);
        scale->follow(&defaults);
        // The scale gets a pointer to the local defaults, so it has to let go of them before they
        // are destroyed. Locals are destroyed in reverse order, which makes the guard run before
        // the defaults go, also when a failed check returns early.
        const auto unfollow = qScopeGuard([scale] { scale->follow(nullptr); });
        // Set after follow(), so the next line proves that the scale takes up a change and not
        // just a starting value.
        defaults.set(TextScale::key, 1.6);
        QCOMPARE(scale->scale(), 1.6);
        const QString login = QStringLiteral("platform-infrastructure-automation-bot");
        QCOMPARE(login.size(), 38);
        SettingsPageView view(QStringLiteral(R"(
    ConnectedCard {
        objectName: "page"; width: 460; connected: true; login: "%1"
        second: "acme/api-server · main"; holdings: "코드 1,234개 · PR과 이슈 56개"
    }
)").arg(login));
        QVERIFY2(view.ok(), qPrintable(view.errors()));
        QQuickItem* card = view.page();
        QQuickItem* name = view.find("githubLogin");
        QQuickItem* menu = view.find("githubMenu");
        // Scene coordinates make items with different parents comparable.
        auto rect = [](QQuickItem* i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); };
        // Text is cut during layout, which happens in the event loop, so this polls. The positions
        // below are read after it and belong to the finished layout.
        QTRY_VERIFY(name->property("truncated").toBool());
        // The menu has to end at least 14 pixels before the card's right edge, with half a pixel
        // for rounding. For a card from 0 to 460 that means at 446.5 or earlier.
        QVERIFY2(rect(card).contains(rect(menu)) && rect(menu).right() <= rect(card).right() - 14 + 0.5,
                 qPrintable(QString("menu ends at %1, the card at %2").arg(rect(menu).right()).arg(rect(card).right())));
        QVERIFY(rect(name).right() <= rect(menu).left());
        for (QQuickItem* text : QList<QQuickItem*>{view.find("githubSecond"), view.find("githubHoldings")})
            QVERIFY(rect(text).right() <= rect(menu).left());
        QObject* tip = card->findChild<QObject*>("githubLoginTip");
        QVERIFY(tip);
        QCOMPARE(tip->property("text").toString(), login);
        // The tip has to be hidden before the pointer arrives, or its being visible after hover()
        // would prove nothing.
        QVERIFY(!tip->property("visible").toBool());
        view.hover(name);
        QTRY_VERIFY(tip->property("visible").toBool());

        // The repository and branch, cut short in a narrow card, read whole in their tip.
        card->setWidth(200);
        QQuickItem* repo = view.find("githubSecond");
        QTRY_VERIFY(repo->property("truncated").toBool());
        // This tip is found by its text, so the lookup already proves that it holds the whole line
        // and not the cut one.
        QObject* repoTip = QuickStage::toolTipBelow(repo, QStringLiteral("acme/api-server · main"));
        QVERIFY(repoTip);
        QVERIFY(!repoTip->property("visible").toBool());
        view.hover(repo);
        QTRY_VERIFY(repoTip->property("visible").toBool());
    }

    // A 560 × 480 window at the largest text size: the status row's lines keep a few
    // words a line with "지금 동기화" below them, every card's name and button stay inside
    // the card, and no text runs past the page.
    void aSmallWindowAtTheLargestTextPutsButtonsBelow() {
        QTemporaryDir dir;
        UserDefaults defaults(QDir(dir.path()).filePath("defaults.json"));
        TextScale* scale = TextScale::create(nullptr, nullptr);
        scale->follow(&defaults);
        // The same order as in the test above: the guard stands after the defaults and before the
        // view, so the view goes first, then the scale lets go, then the defaults are destroyed.
        const auto unfollow = qScopeGuard([scale] { scale->follow(nullptr); });
        defaults.set(TextScale::key, 1.6);
        SettingsFixture f;
        QVERIFY(f.engineReady());
        f.saveNotion();
        f.store->save(QStringLiteral("ghp_token"));
        // The first literal ends with the opening quote of the time, today's date is put in, and
        // the next literal goes on with the hour, as in "built_at":"2026-03-05T14:59:00".
        f.applyIndex(R"({"chunks":1240,"refresh":{"state":"idle"},"built_at":")" +
                     QDate::currentDate().toString(Qt::ISODate).toStdString() +
                     R"(T14:59:00","bytes":52428800,"files":1234,"repo":"acme/api-server","branch":"main",)"
                     R"("github_login":"minji-kim","connected":true})");
        runTask(f.keeper()->pushCredentials());
        SettingsPageView view(QStringLiteral(R"(
    property SettingsContext ctx: null
    MP.MainSelection { id: selection }
    SettingsView { objectName: "page"; anchors.fill: parent; pane: "connections"; context: root.ctx; selection: selection }
)"),
                              QSize(560, 480));
        QVERIFY2(view.ok(), qPrintable(view.errors()));
        view.useContext(f.context.get());
        // The headline and the detail have to hold their final texts before anything is measured,
        // since their length decides the layout; settle() then comes before the first position is
        // read.
        QVERIFY(waitUntil([&] { return view.text("headline").startsWith(QStringLiteral("마지막 동기화")); }));
        QVERIFY(waitUntil([&] { return view.shows("detail"); }));
        view.settle();
        auto rect = [](QQuickItem* i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); };
        // The argument has to match the text scale set above, or the lines would be held to the
        // width of another text size.
        const double fewWords = Kit::fewWords(1.6);
        // The status row: its lines a few words wide at least, the button under them.
        QQuickItem* headline = view.find("headline");
        QQuickItem* detail = view.find("detail");
        QQuickItem* sync = view.find("syncButton");
        for (QQuickItem* text : {headline, detail})
            QVERIFY2(text->width() >= fewWords, qPrintable(QString("%1 wide").arg(text->width())));
        // Stacked means that the button starts at or below the end of the detail; the check after
        // it wants the button at the left, where the headline starts.
        QVERIFY2(rect(sync).top() >= rect(detail).bottom(),
                 qPrintable(QString("button at %1, the lines end at %2").arg(rect(sync).top()).arg(rect(detail).bottom())));
        QVERIFY(rect(sync).left() <= rect(headline).left() + 0.5);
        QVERIFY(view.find("statusRow")->property("stacked").toBool());
        // The cards: their names whole or cut with "…" inside the card, their buttons too.
        QQuickItem* pageItem = view.find("page");
        const QRectF pageBox = rect(pageItem);
        int cards = 0;
        // GitHub's card names its title differently from the others, so both names are gathered.
        // Hidden titles are skipped and not counted.
        for (QQuickItem* title : view.itemsNamed("cardTitle") + view.itemsNamed("githubTitle")) {
            if (!title->isVisible())
                continue;
            ++cards;
            // Climbs from the title to the nearest ancestor with "Card" in its class name. QML
            // adds a suffix to the class names of its own types, so the name is searched and not
            // compared whole.
            QQuickItem* card = title;
            while (card && card->parentItem() && !QByteArray(card->metaObject()->className()).contains("Card"))
                card = card->parentItem();
            QVERIFY(card);
            const QRectF box = rect(card);
            // The title keeps the 14 pixels at the card's edge, and its drawn text may not be
            // wider than the title item itself.
            QVERIFY2(rect(title).right() <= box.right() - 14 + 0.5 &&
                         title->property("contentWidth").toDouble() <= title->width() + 0.5,
                     qPrintable(title->property("text").toString()));
            for (QQuickItem* item : QuickStage::treeBelow(card))
                if (item->isVisible() && QByteArray(item->metaObject()->className()).contains("PressButton"))
                    QVERIFY2(box.contains(rect(item)), qPrintable(item->objectName()));
        }
        // Without this count the loop would also pass if no title were found or visible.
        QCOMPARE(cards, 4);
        // No text runs past the page.
        for (QQuickItem* item : QuickStage::treeBelow(pageItem)) {
            if (!item->isVisible() || !QByteArray(item->metaObject()->className()).startsWith("QQuickText") ||
                item->property("text").toString().isEmpty())
                continue;
            bool shown = true;
            // An item's opacity does not include that of its parents, so the whole chain is
            // walked: one fully transparent ancestor means the text is not seen and its place does
            // not matter.
            for (QQuickItem* up = item; up; up = up->parentItem())
                shown = shown && up->isVisible() && up->opacity() > 0;
            if (!shown)
                continue;
            // A text item may be wider than its words, so the smaller width counts: 120 pixels of
            // text in an item of 300 are measured as 120.
            const double drawn = std::min(item->width(), item->property("contentWidth").toDouble());
            const QRectF box = item->mapRectToScene(QRectF(0, 0, drawn, 1));
            QVERIFY2(box.right() <= pageBox.right() + 0.5,
                     qPrintable(QString("\"%1\" ends at %2, the page at %3")
                                    .arg(item->property("text").toString()).arg(box.right()).arg(pageBox.right())));
        }
    }

    void statusRowAsksForTheReportAndActionsReachTheEngine() {
        SettingsFixture f;
        QVERIFY(f.engineReady());
        f.setIndex(R"({"chunks":10,"refresh":{"state":"idle"},"bytes":2097152,"files":12,"repo":"acme/api"})");
        f.saveNotion();
        ConnectionsModel m;
        m.setDefaults(f.defaults.get());
        m.setContext(f.context.get());
        // The index may have been asked for before this point, so the wait below needs a request
        // beyond this count, which checkIndex() has to cause.
        const size_t before = f.requests("GET", "/index").size();
        m.checkIndex();
        QVERIFY(waitUntil([&] { return f.keeper()->info().has_value() && f.requests("GET", "/index").size() > before; }));
        // 2097152 bytes are 2 × 1048576. The report has no sync time, and the size is shown all
        // the same.
        QCOMPARE(m.detailText(), QStringLiteral("검색 데이터 2MB는 이 컴퓨터에 저장돼 있어요."));
        QCOMPARE(m.cardSecond(), QStringLiteral("acme/api"));
        QVERIFY(m.canSync());

        // The answer is set up before sync(), so the request finds it when it arrives.
        f.engine().on("POST", "/index/refresh", Reply{200, R"({"state":"idle"})"});
        m.sync();
        QVERIFY(waitUntil([&] { return !f.requests("POST", "/index/refresh").empty(); }));

    }

    // A sync the engine finished without GitHub (its token refused) does not read as a
    // whole one: the pane's detail names what is behind, until a whole sync clears it.
    void aSyncWithoutSomeSourcesSaysSo() {
        SettingsFixture f;
        f.saveNotion();
        ConnectionsModel m;
        m.setContext(f.context.get());
        // The spy starts after setContext(), so the signals it holds come from the report applied
        // next and not from the model's setup.
        QSignalSpy changed(&m, &ConnectionsModel::changed);
        // The engine's names are turned into the pane's: "repo" becomes "코드" and "github" becomes
        // "GitHub", joined in the order of the warnings.
        f.applyIndex(R"({"chunks":10,"bytes":2097152,"built_at":"2026-03-05T05:00:00Z",)"
                     R"("refresh":{"state":"done","warnings":["repo","github"]}})");
        QVERIFY(!changed.isEmpty());
        QCOMPARE(m.detailText(), QStringLiteral("코드·GitHub는 지난 데이터로 찾아요"));
        // Just the start is compared, because the rest depends on the current day and the local
        // zone.
        QVERIFY(m.headline().startsWith("마지막 동기화 · "));
        f.applyIndex(R"({"chunks":10,"bytes":2097152,"built_at":"2026-03-05T06:00:00Z","refresh":{"state":"done"}})");
        QCOMPARE(m.detailText(), QStringLiteral("검색 데이터 2MB는 이 컴퓨터에 저장돼 있어요."));
    }

    void theConfirmedRebuildStartsAFreshOne() {
        SettingsFixture f;
        f.saveNotion();
        ConnectionsModel m;
        m.setContext(f.context.get());
        f.engine().on("POST", "/index/rebuild", Reply{200, R"({"state":"idle"})"});
        m.rebuild();
        QVERIFY(waitUntil([&] { return !f.requests("POST", "/index/rebuild").empty(); }));
        const QJsonObject body =
            QJsonDocument::fromJson(QByteArray::fromStdString(f.requests("POST", "/index/rebuild").back().body)).object();
        // The comparison is strict about the JSON type: a 1 or the string "true" would fail. The
        // missing "repo" below shows that a rebuild does not ask for another repository.
        QCOMPARE(body.value("fresh"), QJsonValue(true));
        QVERIFY(!body.contains("repo"));
    }

    void autoSyncWritesAndReportsOnlyAChange() {
        SettingsFixture f;
        ConnectionsModel m;
        m.setDefaults(f.defaults.get());
        QVERIFY(m.autoSync());  // missing: on
        // Switching on what is already on by default writes no value and sends no event, so the
        // key stays missing.
        m.setAutoSync(true);
        QVERIFY(!f.defaults->contains("autoSync"));
        QVERIFY(f.events.isEmpty());
        m.setAutoSync(false);
        QCOMPARE(f.defaults->boolValue("autoSync"), std::optional<bool>(false));
        // The second "off" changes nothing. Of the four calls in this test two are real changes,
        // and the list below holds exactly those two events in order.
        m.setAutoSync(false);
        m.setAutoSync(true);
        QCOMPARE(f.events, (QList<AnalyticsEvent>{AnalyticsEvent::settingChanged(ASetting::autoSync, ASettingValue::off),
                                                  AnalyticsEvent::settingChanged(ASetting::autoSync, ASettingValue::on)}));
    }

    // Three states of the secret store: it deletes the token, it has nothing to delete, or it
    // throws. Just the last one counts as a failed disconnect, but the engine has to hear about
    // all three.
    void disconnectTellsTheEngineNoneWhateverTheStoreDoes_data() {
        QTest::addColumn<bool>("failing");
        QTest::addColumn<bool>("holdsToken");
        QTest::newRow("token deleted") << false << true;
        QTest::newRow("item already gone") << false << false;
        QTest::newRow("store fails") << true << true;
    }
    void disconnectTellsTheEngineNoneWhateverTheStoreDoes() {
        QFETCH(bool, failing);
        QFETCH(bool, holdsToken);
        SettingsFixture f;
        f.engine().on("POST", "/github/credentials", Reply{200, R"({"connected":false})"});
        if (holdsToken)
            f.store->save(QStringLiteral("ghp_secret"));
        ConnectionsModel m;
        m.setDefaults(f.defaults.get());
        // The cast gives both branches of the conditional one type. In the failing row the model
        // works on the other store, so f.store keeps its token, which is why the read() check
        // below lets that row pass.
        m.setStore(failing ? std::shared_ptr<TokenStore>(std::make_shared<FailingStore>()) : f.store);
        m.setContext(f.context.get());
        // Setting the context may already have sent credentials, so the wait below looks for a
        // request beyond this count, and the body is taken from the latest one.
        const size_t before = f.requests("POST", "/github/credentials").size();
        m.disconnect();
        QCOMPARE(m.disconnectFailed(), failing);
        // The choice to disconnect is stored even when the token could not be deleted.
        QCOMPARE(f.defaults->boolValue("githubDisconnected"), std::optional<bool>(true));
        QVERIFY(!f.store->read() || failing);
        QVERIFY(waitUntil([&] { return f.requests("POST", "/github/credentials").size() > before; }));
        const QJsonObject body = QJsonDocument::fromJson(
                                     QByteArray::fromStdString(f.requests("POST", "/github/credentials").back().body))
                                     .object();
        // Mode "none" takes GitHub away from the engine, and the request must not carry a token
        // along, though an explicit null is accepted.
        QCOMPARE(body.value("mode").toString(), QStringLiteral("none"));
        QVERIFY(!body.contains("token") || body.value("token").isNull());
        QVERIFY(waitUntil([&] { return !m.githubConnected(); }));
    }

    // The confirmation says what the disconnect does: the engine takes GitHub's code, pull
    // requests and issues out of the search data (it does not keep them), and on the
    // terminal's gh road there is no Velmo approval on GitHub to revoke.
    void disconnectConfirmationSaysWhatHappens() {
        const QString removed = QStringLiteral("GitHub에서 받은 코드와 PR·이슈는 검색 데이터에서 빠지고, 더는 GitHub에서 찾지 않아요.");
        // False is the ordinary road, where the approval left on GitHub is explained; true is the
        // terminal's gh login, which stays as it is.
        QCOMPARE(ConnectionsRules::disconnectMessage(false),
                 removed + " GitHub에 남은 승인은 GitHub 설정의 Applications에서 Velmo 승인을 취소할 수 있어요.");
        QCOMPARE(ConnectionsRules::disconnectMessage(true), removed + " 터미널의 gh 로그인은 그대로 남아요.");

        SettingsFixture f;
        SettingsPageView view(QStringLiteral(R"(
    property SettingsContext ctx: null
    ConnectionsPage { objectName: "page"; width: parent.width; context: root.ctx }
)"));
        QVERIFY2(view.ok(), qPrintable(view.errors()));
        view.useContext(f.context.get());
        QObject* alert = view.find<QObject>("disconnectAlert");
        QVERIFY(alert);
        QQuickItem* message = alert->findChild<QQuickItem*>("alertMessage");
        QVERIFY(message);
        // The page's own function is called by name to open the alert. If the name no longer
        // matched, the alert would stay hidden and the wait below would run out.
        QMetaObject::invokeMethod(view.page(), "askDisconnect");
        QVERIFY(waitUntil([&] { return message->isVisible(); }));
        QCOMPARE(message->property("text").toString(), ConnectionsRules::disconnectMessage(false));
        // Connected through gh: the message follows the stored road.
        f.context->defaults().set(Preferences::devGithubLogin, QStringLiteral("gh"));
        // The alert is still open when the preference changes, so its text has to be updated in
        // place and not just when the alert is next opened.
        QVERIFY(waitUntil([&] { return message->property("text").toString() == ConnectionsRules::disconnectMessage(true); }));
    }

    void emptyClientIdHidesConnecting() {
        SettingsFixture f;
        ConnectionsModel m;
        m.setContext(f.context.get());
        m.setClientId(QString());
        QVERIFY(m.noClientId());
        // A non-empty id clears the flag on the same model, with no need to set the context again.
        m.setClientId(QStringLiteral("Iv1a2b3c4d5e6f7g8h9i"));
        QVERIFY(!m.noClientId());
    }
};

// The moc include stays below the class, because the generated code needs its full definition.
VELMO_TEST_CLASS(ConnectionsTest)
#include "ConnectionsTest.moc"
