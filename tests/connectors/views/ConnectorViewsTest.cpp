// The tiles, cards, alerts and pickers on the offscreen platform, over the real links and
// keeper on the fakes: the buttons reach the links, the menus show by state, the alert's
// two buttons, and the picker's rows and "저장"; and, with only a bundle.json naming the
// fakes, every connector offered and connected.
// ctest-labels: engine-process
#include <QDir>
#include <QFontMetricsF>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include "connectors/views/ConnectorsTypes.h"
#include "connectors/views/GitHubConnectModel.h"
#include "connectors/views/LinkDisplayState.h"
#include "design/TextScale.h"
#include "PageHarness.h"
#include "platform/BuildOffers.h"
#include "platform/UserDefaults.h"
#include "support/ConnectorViewsFixture.h"
#include "support/FakeGitHub.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::ConnectorViewsFixture;
using velmo::test::FakeGitHub;
using velmo::test::FakeHttpServer;
using velmo::test::FakeRelay;
using velmo::test::drainEvents;
using velmo::test::waitUntil;
using Reply = ConnectorViewsFixture::Reply;

namespace {

// One connector view in a window of its own, handed the fixture's keeper.
class View {
public:
    // Builds a one-element QML source around `type` and shows it in its own window. If the source
    // does not compile, or its root is no item, root_ stays null and the window is not shown, so a
    // test checks ok() before anything else and prints errors().
    View(const QString& type, QObject* keeper) {
        registerConnectorsTypes();
        component_ = std::make_unique<QQmlComponent>(&engine_);
        component_->setData(("import QtQuick\nimport Velmo.Connectors\n" + type + " { width: 460 }\n").toUtf8(),
                            QUrl(QStringLiteral("qrc:/test/View.qml")));
        // The keeper goes in as an initial property, so bindings already see it when they are
        // first evaluated. Setting it after creation would run them once without a keeper.
        root_.reset(qobject_cast<QQuickItem*>(
            component_->createWithInitialProperties({{QStringLiteral("keeper"), QVariant::fromValue(keeper)}})));
        if (!root_)
            return;
        window_.resize(520, 620);
        // This sets only the visual parent. Ownership stays with root_, and the item still has to
        // be resized by the test, since the window does not stretch it.
        root_->setParentItem(window_.contentItem());
        window_.show();
        // Mouse and key events need an exposed window, so the result is part of ok().
        shown_ = QTest::qWaitForWindowExposed(&window_);
    }
    bool ok() const { return root_ && shown_; }
    QString errors() const { return component_->errorString(); }
    QQuickItem* root() const { return root_.get(); }

    // By object name, among the objects of the view and the items of the whole window
    // (popups live in its overlay; repeated rows are items without an object parent).
    template <typename T = QQuickItem>
    T* find(const QString& name) const {
        // The object tree is searched first and the visual tree second. The second search starts
        // at the window's content item, which also reaches popups and repeated rows. A name that
        // belongs to an object of another type gives null.
        if (auto* found = root_->findChild<T*>(name))
            return found;
        return qobject_cast<T*>(findItem(window_.contentItem(), name));
    }
    // A missing item counts as not showing, and isVisible also covers hidden parents. A negative
    // check therefore passes for a misspelt name too, so it is worth pairing with a positive one.
    bool showing(const QString& name) const {
        auto* item = find(name);
        return item && item->isVisible();
    }
    // A failed check leaves only this function: the test is marked as failed, but the caller goes
    // on to its next line.
    void click(const QString& name) {
        QQuickItem* item = find(name);
        QVERIFY2(item, qPrintable(name));
        QVERIFY2(item->isVisible(), qPrintable(name));
        // Clicks the centre as the layout places it now. An item that has not been laid out yet
        // would be clicked at a stale position, so tests wait for the layout where rows are
        // created late.
        const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(&window_, Qt::LeftButton, {}, at);
    }
    // Calls a QML function of the root by name. The result is ignored, so a wrong name shows only
    // when the wait after it runs out.
    void call(const char* method) { QMetaObject::invokeMethod(root_.get(), method); }
    void key(int key) { QTest::keyClick(&window_, Qt::Key(key)); }

private:
    // Walks the visual tree depth first, starting with `from` itself, and returns the first match.
    // With repeated names, the earlier child wins.
    static QQuickItem* findItem(QQuickItem* from, const QString& name) {
        if (from->objectName() == name)
            return from;
        for (QQuickItem* child : from->childItems())
            if (QQuickItem* found = findItem(child, name))
                return found;
        return nullptr;
    }

    // Members are destroyed in reverse order: the item first, then the window it is shown in, then
    // the component, and the engine last. Moving root_ above the window or the engine would let
    // the item outlive what it depends on.
    QQmlEngine engine_;
    std::unique_ptr<QQmlComponent> component_;
    QQuickWindow window_;
    std::unique_ptr<QQuickItem> root_;
    bool shown_ = false;
};

// The user's browser: follows an address and its redirects to the end.
void follow(const QUrl& address) {
    // Returns once the last answer has arrived or the wait ends, and does not look at the status.
    // The event loop runs meanwhile, so a listener in this same process can answer the final
    // redirect.
    QNetworkAccessManager browser;
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = browser.get(request);
    waitUntil([&] { return reply->isFinished(); });
    delete reply;
}

const Reply googleTokens{200, R"({"access_token":"gt","refresh_token":"gr","expires_in":3600,"scope":"openid https://www.googleapis.com/auth/drive.readonly"})"};

const Reply twoTeams{200, R"({"teams":[{"id":"T1","name":"제품","issues":1234},{"id":"T2","name":"디자인","issues":7}]})"};

}  // namespace

// Each test drives real views over one fixture that holds the keeper, the links and the fake
// servers. Views are locals of the test and f_ is a member, so the views are gone before cleanup
// destroys the keeper they point to.
class ConnectorViewsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ConnectorViewsFixture> f_;

    // Any name other than Linear and Notion means Drive here, and the same holds in link(). GitHub
    // has no such link, so its row must branch off before either is called.
    bool saved(const QString& source) const {
        if (source == "Linear")
            return f_->keeper()->linear()->saved().has_value();
        if (source == "Notion")
            return f_->keeper()->notion()->saved().has_value();
        return f_->keeper()->gdrive()->saved().has_value();
    }
    // The GitHub connect page over the device flow as the bundle names it: the flow's own
    // client id and host, only its waits between polls cut short.
    void connectGitHub(FakeGitHub& github, const QString& client) {
        // Shared between the model, which stores the token after the flow, and the keeper's
        // credentials function, which reads it. The function captures the pointer by value,
        // because the keeper lives on after this helper returns.
        auto store = std::make_shared<MemoryTokenStore>();
        f_->keeper()->credentials = [store] {
            // Read on every call and not once, so the keeper moves from "none" to "token" as soon
            // as the model has stored one.
            const std::optional<QString> token = store->read();
            return token ? IndexKeeper::GitHubLogin{QStringLiteral("token"), token}
                         : IndexKeeper::GitHubLogin{QStringLiteral("none"), std::nullopt};
        };
        // The model gets a plain pointer to this, so it is declared first and destroyed after the
        // model.
        UserDefaults defaults(f_->folder() + "/github-defaults.json");
        GitHubDevice device;
        // Nothing was set on the device, so a match shows that its default comes from the bundle.
        QCOMPARE(device.clientID, client);
        // Returns at once, so the polls follow each other without real waiting. The rest of the
        // device keeps its defaults.
        device.sleep = [](qint64, std::stop_token) -> QCoro::Task<void> { co_return; };
        GitHubConnectModel model;
        model.setKeeper(f_->keeper());
        model.setDevice(std::move(device));
        model.setStore(store);
        model.setDefaults(&defaults);
        // Created before the page, since nothing below clicks a button: the flow starts by itself
        // and its signal could otherwise be missed.
        QSignalSpy connected(&model, &GitHubConnectModel::connected);
        velmo::test::PageHarness page(QStringLiteral("GitHubConnectPage"), &model);
        QVERIFY2(page.ok(), qPrintable(page.errors()));
        // The device flow, not the terminal's gh login.
        QVERIFY(!model.ghRoad());
        QVERIFY(!page.texts().join('\n').contains("gh 로그인"));
        QVERIFY(waitUntil([&] { return connected.count() == 1; }));
        // An empty string replaces a missing token, so that case fails as a comparison and does
        // not read an empty optional.
        QCOMPARE(store->read().value_or(QString()), github.token);
        const auto asked = github.server().requests("POST", "/login/device/code");
        QVERIFY(!asked.empty());
        QVERIFY(QString::fromStdString(asked.front().body).contains("client_id=" + client));
        // The signal and the stored token cover only this side. The request at the engine shows
        // that the keeper also passed the login on.
        QVERIFY(!f_->engine().requests("POST", "/github/credentials").empty());
        QVERIFY(f_->keeper()->connected());
    }

    ConnectorLink* link(const QString& source) const {
        if (source == "Linear")
            return f_->keeper()->linear();
        if (source == "Notion")
            return f_->keeper()->notion();
        return f_->keeper()->gdrive();
    }

private slots:
    // A new fixture for every row, and cleanup also runs after a failed one, so saved connections
    // and opened addresses do not carry over.
    void init() { f_ = std::make_unique<ConnectorViewsFixture>(); }
    void cleanup() { f_.reset(); }

    // "연결" starts the browser authorisation; "취소" abandons it.
    void connectThenCancel_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("connect");
        QTest::addColumn<QString>("cancel");
        for (const char* source : {"Linear", "Notion", "GDrive"}) {
            QTest::newRow(qPrintable(QString(source) + " tile")) << source << QString(source) + "Tile" << "connectButton" << "cancelButton";
            // The card has a single button that changes its text, so both columns name it. The
            // tile has two separate buttons. Three sources with two views each make six rows.
            QTest::newRow(qPrintable(QString(source) + " card")) << source << QString(source) + "SettingsCard" << "cardButton" << "cardButton";
        }
    }
    void connectThenCancel() {
        QFETCH(QString, source);
        QFETCH(QString, view);
        QFETCH(QString, connect);
        QFETCH(QString, cancel);
        View v(view, f_->keeper());
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        QCOMPARE(v.find(connect)->property("text").toString(), QString("연결"));
        v.click(connect);
        QVERIFY(waitUntil([&] { return link(source)->phase().isWaiting(); }));
        QVERIFY(waitUntil([&] { return f_->opened.size() == 1; }));
        // Visibility alone would prove nothing for the card, whose button was already showing; the
        // text tells that it now cancels.
        QVERIFY(waitUntil([&] { return v.showing(cancel) && v.find(cancel)->property("text").toString() == "취소"; }));
        v.click(cancel);
        QVERIFY(waitUntil([&] { return link(source)->phase() == ConnectorPhase::idle(); }));
        QVERIFY(waitUntil([&] { return v.find(connect)->property("text").toString() == "연결"; }));
    }

    // A build without the relay or the registered client says so, with no button that
    // could not work; a connection saved before stays, so that it can be let go.
    void unavailableWithoutRelayOrClient_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("missing");  // "relay" or "client"
        QTest::newRow("Linear without relay") << "Linear" << "relay";
        QTest::newRow("Linear without client id") << "Linear" << "client";
        QTest::newRow("Notion without relay") << "Notion" << "relay";
        QTest::newRow("Drive without Google client") << "GDrive" << "client";
    }
    void unavailableWithoutRelayOrClient() {
        QFETCH(QString, source);
        QFETCH(QString, missing);
        // Kept for the last line of the test, because the variable belongs to the whole process
        // and not to this row.
        const QByteArray relay = qgetenv("VELMO_RELAY_URL");
        // The client is removed from the live link before the views are created, so they start in
        // the unavailable state. Only Linear and Drive have a "client" row, so the last branch
        // means Drive.
        if (missing == "relay")
            qunsetenv("VELMO_RELAY_URL");
        else if (source == "Linear")
            f_->keeper()->linear()->api.clientID.clear();
        else
            f_->keeper()->gdrive()->api.client.reset();
        View tile(source + "Tile", f_->keeper());
        View card(source + "SettingsCard", f_->keeper());
        QVERIFY(tile.ok() && card.ok());
        const QString line = "이 빌드에서는 연결할 수 없어요";
        QVERIFY(tile.showing("problem"));
        QCOMPARE(tile.find("problemText")->property("text").toString(), line);
        QCOMPARE(card.find("cardLine")->property("text").toString(), line);
        // In a card narrower than the reason (the smallest window at a large text size), the
        // reason wraps to be read whole.
        card.root()->setWidth(200);
        QQuickItem* reason = card.find("cardLine");
        // Layout follows a width change only on a later pass, so the line count is polled. The two
        // checks after it can then read the settled state directly.
        QTRY_VERIFY(reason->property("lineCount").toInt() > 1);
        QVERIFY(!reason->property("truncated").toBool());
        // Half a pixel is allowed for rounding between the text's measured width and the item's.
        QVERIFY(reason->property("contentWidth").toDouble() <= reason->width() + 0.5);
        // At the largest text size in the card the smallest window gives it (170 wide), the
        // logo goes above the lines, and every word of the reason fits a line of its own:
        // Korean breaks between words ("이 / 빌드에서 / 는 연결할" broke one).
        {
            QTemporaryDir dir;
            UserDefaults defaults(QDir(dir.path()).filePath("defaults.json"));
            TextScale* textScale = TextScale::create(nullptr, nullptr);
            textScale->follow(&defaults);
            // Runs before `defaults` is destroyed, since locals go in reverse order, and also when
            // a check below leaves early. Without it the shared text scale would keep following a
            // deleted object and enlarge the text of later tests.
            const auto unfollow = qScopeGuard([textScale] { textScale->follow(nullptr); });
            // Set after follow, so the change has to reach a card that is already on screen.
            defaults.set(TextScale::key, 1.6);
            card.root()->setWidth(170);
            QTRY_VERIFY(card.find("cardGrid")->property("stacked").toBool());
            // Read after the grid has stacked, so that the metrics describe the enlarged font.
            const QFontMetricsF metrics(reason->property("font").value<QFont>());
            // Compares each of the five words with the width of the text item. A word wider than
            // that could only be shown by breaking it, which the line count alone would not
            // reveal.
            const auto wordsFit = [&] {
                for (const QString& word : line.split(QLatin1Char(' ')))
                    if (metrics.horizontalAdvance(word) > reason->width())
                        return false;
                return true;
            };
            // (Laid out again once the grid has taken its new column count.)
            QTRY_VERIFY2(wordsFit(), qPrintable(QString("\"빌드에서는\" is %1 wide in %2")
                                                    .arg(metrics.horizontalAdvance(QStringLiteral("빌드에서는")))
                                                    .arg(reason->width())));
            QVERIFY(reason->property("lineCount").toInt() > 1);
            QVERIFY(!reason->property("truncated").toBool());
        }
        // The scale was let go at the end of the block above, so at 460 the grid has to return to
        // its side-by-side form.
        card.root()->setWidth(460);
        QTRY_VERIFY(!card.find("cardGrid")->property("stacked").toBool());
        for (const char* button : {"connectButton", "reconnectButton", "cancelButton"})
            QVERIFY2(!tile.showing(button), button);
        QVERIFY(!card.showing("cardButton") && !card.showing("cardMenu"));
        // Nothing reaches the link through the status either.
        QMetaObject::invokeMethod(tile.root()->property("status").value<QObject*>(), "connectLink");
        // Gives queued work a chance to run first. Checked straight after the call, a connection
        // that starts a moment later would go unnoticed.
        drainEvents();
        QVERIFY(!link(source)->phase().isWaiting() && f_->opened.isEmpty());

        // Saves a connection while the relay or client is still missing. The menu must then appear
        // although connecting anew remains impossible.
        if (source == "Linear")
            f_->saveLinear();
        else if (source == "Notion")
            f_->saveNotion();
        else
            f_->saveGDrive();
        QVERIFY(waitUntil([&] { return card.showing("cardMenu"); }));
        QVERIFY(!tile.showing("problem"));
        qputenv("VELMO_RELAY_URL", relay);
    }

    // With only the user's bundle.json naming the fakes and the registered clients (no
    // address overrides, nothing set on the links), each connector is offered and its
    // connect road ends connected: the relay's pickups for Notion and Linear, Google's
    // consent returning to the loopback listener, GitHub's device flow.
    void connectsWithTheBundleNamingTheFakes_data() {
        QTest::addColumn<QString>("source");
        for (const char* source : {"Notion", "Linear", "GDrive", "GitHub"})
            QTest::newRow(source) << QString(source);
    }
    void connectsWithTheBundleNamingTheFakes() {
        QFETCH(QString, source);
        FakeGitHub github;
        const QString githubClient = QStringLiteral("Iv1a2b3c4d5e6f7g8h9i");
        const QString githubUrl = github.url().toString();
        // Destroys the first fixture before the second is built. Assigning directly would
        // construct the new one while the old still exists, and the old one's cleanup would run
        // after the new one's setup.
        f_.reset();
        // Both GitHub addresses, the site and the API, point to the same fake server, which
        // therefore sees every step of the flow.
        f_ = std::make_unique<ConnectorViewsFixture>(
            ConnectorViewsFixture::Configured::byBundle,
            QJsonObject{{"endpoints", QJsonObject{{"github", githubUrl}, {"github-api", githubUrl}}},
                        {"githubClientID", githubClient}});
        QVERIFY(f_->engineReady());
        QVERIFY(QFile::exists(ConnectorViewsFixture::bundleFile()));
        // Asked only after the fixture has been set up by bundle, so that the offers reflect that
        // file.
        const BuildOffers offers = BuildOffers::current();
        QVERIFY(offers.notion() && offers.linear() && offers.gdrive() && offers.githubDevice());
        QVERIFY(!offers.signIn());  // the bundle names no account server
        // GitHub connects through a page of its own and has no tile or card here, so the row ends
        // before the view names are built.
        if (source == "GitHub") {
            connectGitHub(github, githubClient);
            return;
        }

        View tile(source + "Tile", f_->keeper());
        View card(source + "SettingsCard", f_->keeper());
        QVERIFY(tile.ok() && card.ok());
        QVERIFY(!tile.showing("problem"));
        QVERIFY(tile.showing("connectButton") && card.showing("cardButton"));
        QCOMPARE(tile.find("connectButton")->property("text").toString(), QString("연결"));
        QCOMPARE(card.find("cardButton")->property("text").toString(), QString("연결"));
        QVERIFY(card.find("cardLine")->property("text").toString() != LinkDisplayState::unavailableLine);

        if (source == "Linear") {
            f_->services().on("POST", "/oauth/token", Reply{200, R"({"access_token":"la","refresh_token":"lr","expires_in":86400})"});
            f_->services().on("POST", "/graphql", Reply{200, R"({"data":{"organization":{"id":"org1","name":"Acme"}}})"});
        } else if (source == "GDrive") {
            // Plays the consent page by sending the browser straight back to the redirect address
            // from the request. The state has to be the one received, as it ties the answer to
            // this attempt. The code is percent-encoded: "4%2F0Ab" reads as "4/0Ab".
            f_->services().on("GET", "/o/oauth2/v2/auth", [](const FakeHttpServer::Request& r) {
                Reply reply{302, "", "text/html"};
                reply.headers["Location"] = r.query.at("redirect_uri") + "/?state=" + r.query.at("state") + "&code=4%2F0Ab";
                return reply;
            });
            f_->services().on("POST", "/token", googleTokens);
            f_->services().on("GET", "/drive/v3/about", Reply{200, R"({"user":{"emailAddress":"u@x.com","permissionId":"P9"}})"});
        }
        tile.click("connectButton");
        // Everything below depends on this address: the state is made for each attempt, so the
        // relay cannot be scripted before the browser has been opened.
        QVERIFY(waitUntil([&] { return f_->opened.size() == 1; }));
        const QUrl opened = f_->opened.front();
        const QUrlQuery query(opened);
        const std::string state = query.queryItemValue("state").toStdString();
        if (source == "Notion") {
            QCOMPARE(opened.port(), f_->relay().url().port());
            // Zero pending answers, so the first pickup for this state already returns the token.
            // For Linear the relay hands out only a code, which is then exchanged at the services
            // fake.
            f_->relay().script("/notion/token", state, 0, FakeRelay::notionToken("nt", "nr", "Acme 위키"));
        } else if (source == "Linear") {
            QCOMPARE(opened.port(), f_->services().url().port());
            QCOMPARE(query.queryItemValue("client_id"), ConnectorViewsFixture::bundleLinearClient);
            // The redirect address is itself encoded inside the query, so it is fully decoded
            // before its port can be read. It has to lead to the relay, while the opened page
            // belongs to the service.
            QCOMPARE(QUrl(query.queryItemValue("redirect_uri", QUrl::FullyDecoded)).port(), f_->relay().url().port());
            f_->relay().script("/linear/code", state, 0, Reply{200, R"({"code":"c1"})"});
        } else {
            QCOMPARE(opened.port(), f_->services().url().port());
            QCOMPARE(query.queryItemValue("client_id"), QString("gdrive-client"));
            // Drive does not use the relay. Following the redirect delivers the code to the
            // listener, which is the step that a user's browser would do.
            follow(opened);
        }
        // The condition has a side effect: each check moves the virtual clock by 500 ms. Without
        // that, a link sleeping between two polls would not wake, however long the test waited.
        QVERIFY(waitUntil([&] {
            f_->clock().advance(500);
            // Both are required, since a saved connection says nothing about whether the attempt
            // has come to rest.
            return saved(source) && link(source)->phase() == ConnectorPhase::idle();
        }));
        const std::string pushed = "/" + source.toLower().toStdString() + "/credentials";
        QVERIFY(waitUntil([&] { return !f_->engine().requests("POST", pushed).empty(); }));
        // Only the tile was clicked. The card must follow as well, because both views show the
        // same link of the same keeper.
        QVERIFY(waitUntil([&] { return !tile.showing("connectButton") && !card.showing("cardButton"); }));
    }

    // The tile's menu only while connected; the card's also while syncing, and a lost
    // connection only offers "다시 연결".
    void linearMenusByState() {
        f_->saveLinear();
        // Zero issues still counts as connected: the menus depend on the connection and not on how
        // much was indexed.
        f_->applyIndex(R"({"chunks":5,"refresh":{"state":"idle"},"linear":{"connected":true,"issues":0}})");
        View tile("LinearTile", f_->keeper());
        View card("LinearSettingsCard", f_->keeper());
        QVERIFY(tile.ok() && card.ok());
        QVERIFY(tile.showing("tileMenu"));
        QVERIFY(tile.showing("summary") && tile.find("tilePick")->isVisible());
        QVERIFY(card.showing("cardMenu") && card.showing("cardPickButton") && !card.showing("cardButton"));

        // This status has no "linear" entry at all, so the card's menu has to come from the saved
        // connection. Picking teams is withheld while the sync runs.
        f_->applyIndex(R"({"chunks":0,"refresh":{"state":"running","step":"repo"}})");
        QVERIFY(tile.showing("syncing") && !tile.showing("tileMenu"));
        QVERIFY(card.showing("cardMenu") && !card.showing("cardPickButton"));
        // Checks the text before the card is compared with it, as the next line builds its
        // expected value from the same step line.
        QVERIFY(f_->keeper()->stepLine()->startsWith("GitHub 코드와 문서 받는 중"));
        QCOMPARE(card.find("cardLine")->property("text").toString(), "동기화 중 · " + *f_->keeper()->stepLine());

        // Set while the sync is still marked as running, so a lost connection has to win over the
        // syncing state in both views.
        f_->keeper()->linear()->setLost(true);
        QVERIFY(waitUntil([&] { return card.showing("cardButton"); }));
        QCOMPARE(card.find("cardButton")->property("text").toString(), QString("다시 연결"));
        QVERIFY(!card.showing("cardMenu") && tile.showing("reconnectButton"));
    }

    // The drive picker is offered only when the user belongs to shared drives.
    void drivePickerOnlyWithDrives() {
        f_->saveGDrive();
        // Zero drives: the tile loses its menu, while the card keeps one because disconnecting
        // must remain possible.
        f_->applyIndex(R"({"chunks":5,"refresh":{"state":"idle"},"gdrive":{"connected":true,"files":3,"drives":0}})");
        View tile("GDriveTile", f_->keeper());
        View card("GDriveSettingsCard", f_->keeper());
        QVERIFY(tile.ok() && card.ok());
        QVERIFY(!tile.showing("tileMenu") && card.showing("cardMenu"));
        card.click("cardMenu");
        QVERIFY(waitUntil([&] { return card.showing("cardMenuDisconnect"); }));
        QVERIFY(!card.showing("cardMenuPick"));
        card.key(Qt::Key_Escape);
        // The menu has to be closed before the status changes, so that the next click opens it
        // afresh with the pick entry.
        QVERIFY(waitUntil([&] { return !card.showing("cardMenuDisconnect"); }));

        f_->applyIndex(R"({"chunks":5,"refresh":{"state":"idle"},"gdrive":{"connected":true,"files":3,"drives":2}})");
        QVERIFY(tile.showing("tileMenu"));
        card.click("cardMenu");
        QVERIFY(waitUntil([&] { return card.showing("cardMenuPick"); }));
        QCOMPARE(card.find("cardMenuPick")->property("text").toString(), QString("공유 드라이브 고르기"));
    }

    // A drive list the engine could not give reads as a failure, never as "no shared
    // drives"; a list that is really empty says so.
    void drivePickerSaysWhenTheListFailed() {
        f_->saveGDrive();
        // The status counts two drives, so the failed list below contradicts what is known. That
        // is why an empty list would be the wrong thing to show.
        f_->applyIndex(R"({"chunks":5,"refresh":{"state":"idle"},"gdrive":{"connected":true,"files":3,"drives":2}})");
        f_->setDrives(Reply{502, R"({"error":"google drive did not list the drives","error_kind":"busy"})"});
        View card("GDriveSettingsCard", f_->keeper());
        QVERIFY(card.ok());
        // Opens the picker through the card's own function, so the test does not depend on the
        // menu.
        card.call("showPicker");
        QVERIFY(waitUntil([&] { return card.showing("failedText"); }));
        QCOMPARE(card.find("failedText")->property("text").toString(),
                 QString("공유 드라이브 목록을 받지 못했어요. 잠시 뒤에 다시 열어 주세요."));
        // Saving stays off as well, since with no list there is no choice that could be handed on.
        QVERIFY(!card.showing("emptyText") && !card.find("sheetSave")->isEnabled());
        // The picker is closed between the three answers. Each opening has to ask for the list
        // again, or it would repeat the previous message.
        card.key(Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !card.showing("failedText"); }));

        // A sign-in page of the network in Google's place is named as such, with its host.
        f_->setDrives(Reply{502, R"({"error_kind":"web_page","error_host":"login.hotel.example","error_detail":"a web page"})"});
        card.call("showPicker");
        QVERIFY(waitUntil([&] { return card.showing("failedText"); }));
        QCOMPARE(card.find("failedText")->property("text").toString(),
                 QString("Google Drive(login.hotel.example) 대신 웹 페이지가 답했어요. 네트워크의 로그인 페이지일 수 있어요"));
        card.key(Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !card.showing("failedText"); }));

        f_->setDrives(Reply{200, R"({"drives":[]})"});
        card.call("showPicker");
        // The answer is a 200 with no drives, so the same sheet now shows the other text and drops
        // the failure.
        QVERIFY(waitUntil([&] { return card.showing("emptyText"); }));
        QCOMPARE(card.find("emptyText")->property("text").toString(), QString("속한 공유 드라이브가 없어요."));
        QVERIFY(!card.showing("failedText"));
    }

    // "취소" leaves the connection; "연결 해제" disconnects without the alert waiting.
    void disconnectAlert() {
        f_->saveNotion();
        View card("NotionSettingsCard", f_->keeper());
        QVERIFY(card.ok());
        card.call("askDisconnect");
        QVERIFY(waitUntil([&] { return card.showing("alertCancel"); }));
        QCOMPARE(card.find("alertTitle")->property("text").toString(), QString("노션 연결을 해제할까요?"));
        card.click("alertCancel");
        // Waits for the alert to close first, so the next line checks the connection after the
        // button has done its work.
        QVERIFY(waitUntil([&] { return !card.root()->property("askingDisconnect").toBool(); }));
        QVERIFY(f_->keeper()->notion()->saved().has_value());

        card.call("askDisconnect");
        QVERIFY(waitUntil([&] { return card.showing("alertConfirm"); }));
        card.click("alertConfirm");
        QVERIFY(waitUntil([&] { return !card.root()->property("askingDisconnect").toBool(); }));
        // Checked apart from the alert, because the alert may close before the connection has been
        // removed.
        QVERIFY(waitUntil([&] { return !f_->keeper()->notion()->saved().has_value(); }));
        QVERIFY(waitUntil([&] { return card.find("cardButton")->property("text").toString() == "연결"; }));
    }

    // The rows show what is on, the warning and "저장" follow them, and "저장" hands the
    // teams switched off to the link; Escape closes without saving.
    void teamPickerRowsAndSave() {
        // T2 is saved as switched off, so the picker should open with T1 on and T2 off. The link
        // stores what is muted, not what is chosen.
        f_->saveLinear({"T2"});
        f_->setTeams(twoTeams);
        View card("LinearSettingsCard", f_->keeper());
        QVERIFY(card.ok());
        card.call("showPicker");
        QVERIFY(waitUntil([&] { return card.showing("row:T1") && card.showing("row:T2"); }));
        QVERIFY(waitUntil([&] { return card.find("rows")->height() >= 74; }));  // laid out
        QVERIFY(card.find("row:T1")->property("on").toBool());
        QVERIFY(!card.find("row:T2")->property("on").toBool());
        // The warning stays in the layout and fades, so its opacity is compared and not its
        // visibility. Later checks wait for the full 1.0.
        QCOMPARE(card.find("warning")->opacity(), 0.0);

        card.click("row:T1");
        QVERIFY(waitUntil([&] { return !card.find("row:T1")->property("on").toBool(); }));
        QVERIFY(waitUntil([&] { return card.find("warning")->opacity() == 1.0; }));
        // Both teams are off at this point, and an empty choice cannot be saved. Switching T2 on
        // makes the choice valid again.
        QVERIFY(!card.find("sheetSave")->isEnabled());
        card.click("row:T2");
        QVERIFY(waitUntil([&] { return card.find("sheetSave")->isEnabled(); }));
        card.click("sheetSave");
        // The two rows have swapped, so the muted list goes from T2 to T1. A merged list would
        // hold both and fail here.
        QVERIFY(waitUntil([&] { return f_->keeper()->linear()->saved()->muted == QStringList({"T1"}); }));
        QVERIFY(waitUntil([&] { return !card.root()->property("pickTeams").toBool(); }));

        card.call("showPicker");
        QVERIFY(waitUntil([&] { return card.showing("row:T2") && card.find("rows")->height() >= 74; }));
        QVERIFY(card.find("row:T2")->property("on").toBool());
        // Changes a row before Escape, so there is something to lose: had it been saved, the muted
        // list would hold T1 and T2.
        card.click("row:T2");
        card.key(Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !card.root()->property("pickTeams").toBool(); }));
        // An event that should not happen cannot be waited for, so a late save gets 50 ms to
        // arrive before the list is compared.
        QTest::qWait(50);
        QCOMPARE(f_->keeper()->linear()->saved()->muted, QStringList({"T1"}));
    }
};

VELMO_TEST_CLASS(ConnectorViewsTest)
#include "ConnectorViewsTest.moc"
