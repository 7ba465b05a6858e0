/*
 * Checks the Notion connection at three levels: the stored record, the client that talks to the
 * relay, and the link that joins them. Every test gets a new link with a virtual clock and a store
 * in memory, while one FakeRelay, found through VELMO_RELAY_URL, serves the whole class. A typical
 * test calls connect(), takes the state out of the address the link opened, scripts the relay's
 * answer for that state and then calls advance() so that the polls run. The results are read from
 * the link's phase and saved connection, the store, and the pushes and log lines collected by the
 * fixture.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTest>
#include <QUrlQuery>

#include "account/MemoryTokenStore.h"
#include "connectors/notion/NotionConnect.h"
#include "connectors/notion/NotionLink.h"
#include "connectors/notion/NotionStore.h"
#include "platform/Clock.h"
#include "platform/KoreanParticle.h"
#include "platform/Log.h"
#include "support/FakeProxy.h"
#include "support/FakeRelay.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::FakeProxy;
using velmo::test::FakeRelay;

namespace {

// A store that refuses every write, as a locked or missing secret store does.
class RefusingStore final : public TokenStore {
public:
    // Reads as empty instead of throwing, so a failure in a test comes from the write alone.
    std::optional<QString> read() const override { return std::nullopt; }
    void save(const QString&) override { throw std::runtime_error("refused"); }
    void remove() override { throw std::runtime_error("refused"); }
};

// Runs `fn` and names the case of the NotionConnectFailure it throws, or "none" when it returns.
// Any other exception passes through and fails the test.
QString notionError(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const NotionConnectFailure& f) {
        return caseName(f.error);
    }
    return QStringLiteral("none");
}

}  // namespace

class NotionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeRelay> relay_;
    // Must outlive link_, which keeps a plain pointer to it; members are destroyed in reverse
    // order, so the link goes first.
    std::unique_ptr<VirtualClock> clock_;
    // Shared with NotionStore, so a test can see the raw text behind what the link saved, or put
    // broken text there.
    std::shared_ptr<MemoryTokenStore> store_;
    std::unique_ptr<NotionLink> link_;
    QList<QUrl> opened_;
    // One entry for each push by the link; an empty optional is the push made by a disconnect.
    QList<std::optional<NotionConnection>> pushed_;
    QStringList log_;
    int observer_ = 0;

    // The state is new for each attempt, so a test can learn it only from the address that was
    // opened.
    QString stateOf(const QUrl& url) const { return QUrlQuery(url).queryItemValue(QStringLiteral("state")); }

    // Moves the virtual clock in 2 s steps, letting each poll request come and go: a step
    // ends when the poll sleeps again or the attempt is over.
    void advance(int steps) {
        for (int i = 0; i < steps; ++i) {
            // Wakes the sleeping poll. Its request then runs over a real socket, which takes real
            // time that the virtual clock does not cover.
            clock_->advance(2000);
            // A new timer shows that the poll has its answer and sleeps again. The phase is tested
            // too, because an attempt that is over sets no further timer.
            test::waitUntil([&] { return clock_->pendingTimers() > 0 || link_->phase() != ConnectorPhase::waiting(); });
            // Lets work that follows the phase change, such as saving and pushing, come to its end
            // before the test looks.
            test::drainEvents(20);
        }
    }
    // Needs the complete line, not a part of it; tests that look for parts use filter() on the
    // list.
    bool logged(const QString& line) const { return log_.contains(line); }

private slots:
    void initTestCase() {
        // One relay for the whole class: closing a server waits out its keep-alive.
        relay_ = std::make_unique<FakeRelay>();
    }
    void cleanupTestCase() { relay_.reset(); }
    void init() {
        // The relay lives as long as the class, so requests from an earlier test would spoil the
        // counts.
        relay_->server().clearRequests();
        // Replaces a refresh answer left over from an earlier test, so a test that forgets to set
        // its own does not renew by accident.
        relay_->server().on("POST", "/notion/refresh", FakeRelay::Reply{500, "{}"});
        clock_ = std::make_unique<VirtualClock>();
        store_ = std::make_shared<MemoryTokenStore>();
        NotionStore::setStore(store_);
        // Must be set before a test connects, and is removed again in cleanup().
        qputenv("VELMO_RELAY_URL", relay_->url().toString().toUtf8());
        link_ = std::make_unique<NotionLink>(true);
        link_->setClock(clock_.get());
        // The client gives seconds and the clock takes milliseconds: 2.0 becomes 2000, one step of
        // advance().
        link_->api.sleep = [this](double s, std::stop_token t) { return clock_->sleep(qint64(s * 1000), t); };
        // Notes the address instead of opening a browser.
        link_->open = [this](const QUrl& u) { opened_.append(u); };
        // A coroutine that uses `this` from its closure, which works because the closure is stored
        // in the link and lives on during the call.
        link_->push = [this](std::optional<NotionConnection> c) -> QCoro::Task<void> {
            pushed_.append(c);
            co_return;
        };
        opened_.clear();
        pushed_.clear();
        log_.clear();
        observer_ = Log::addObserver([this](const QString& m) { log_.append(m); });
    }
    void cleanup() {
        // The observer writes to this object, so it is taken out before the link is torn down.
        Log::removeObserver(observer_);
        // Done here and not left to the next init(), which replaces the clock before it replaces
        // the link; an old link would then point to a clock that is gone.
        link_.reset();
        qunsetenv("VELMO_RELAY_URL");
    }

    // ---- the record and its store --------------------------------------------------------

    void recordsRoundTrip() {
        const NotionConnection full{"t", "r", "Acme"};
        QCOMPARE(NotionConnection::fromJson(full.toJson()), std::optional(full));
        const NotionConnection bare{"t", {}, {}};
        // Missing fields are left out of the JSON and not written as null or empty text.
        QCOMPARE(QJsonDocument::fromJson(bare.toJson()).object().keys(), QStringList{"token"});
        QCOMPARE(NotionConnection::fromJson(bare.toJson()), std::optional(bare));
    }
    void recordsRead_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("workspace");
        QTest::newRow("no token") << QByteArray(R"({"workspace":"A"})") << false << "";
        QTest::newRow("token not a string") << QByteArray(R"({"token":1})") << false << "";
        // In a stored record a wrong type spoils the whole record, whereas null counts as a
        // missing field.
        QTest::newRow("workspace of the wrong type") << QByteArray(R"({"token":"t","workspace":3})") << false << "";
        QTest::newRow("null reads as absent") << QByteArray(R"({"token":"t","workspace":null})") << true << "";
        // The stored record does not use the relay's name for the refresh token, so this field is
        // not read as one.
        QTest::newRow("the relay's key is ignored") << QByteArray(R"({"token":"t","refresh_token":"x","workspace":"A"})") << true << "A";
        QTest::newRow("not json") << QByteArray("token=t") << false << "";
    }
    void recordsRead() {
        QFETCH(QByteArray, json);
        QFETCH(bool, read);
        QFETCH(QString, workspace);
        const auto c = NotionConnection::fromJson(json);
        QCOMPARE(c.has_value(), read);
        if (c) {
            QCOMPARE(c->workspace.value_or(QString()), workspace);
            // Holds for every row that is read, including the one with "refresh_token" in it.
            QVERIFY(!c->refreshToken);
        }
    }
    void theStoreReadsWhatItSaved() {
        QVERIFY(!NotionStore::load());
        NotionStore::save(NotionConnection{"t", "r", {}});
        QCOMPARE(NotionStore::load(), std::optional(NotionConnection{"t", "r", {}}));
        // Goes past NotionStore to put in text that is no JSON. Loading must report no connection
        // without throwing or deleting the text.
        store_->save(QStringLiteral("{broken"));
        QVERIFY(!NotionStore::load());
        QCOMPARE(store_->read(), std::optional(QStringLiteral("{broken")));  // left as it was
        NotionStore::remove();
        NotionStore::remove();  // a missing item is no error
        QVERIFY(!store_->read());
    }

    // ---- the relay client ----------------------------------------------------------------

    void tokenAnswers_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("result");  // error case, or token/refresh/workspace
        // An error given as text decides before the token is looked at, even with status 200.
        QTest::newRow("denied with 200") << QByteArray(R"({"error":"denied","token":"t"})") << 200 << "denied";
        QTest::newRow("another error with a token") << QByteArray(R"({"error":"x","token":"t"})") << 200 << "failed";
        QTest::newRow("empty token") << QByteArray(R"({"token":""})") << 200 << "failed";
        // Any missing extra is fine and 201 is as good as 200, but the same body with 400 in the
        // next row fails.
        QTest::newRow("token alone, 201") << QByteArray(R"({"token":"t"})") << 201 << "t//";
        QTest::newRow("same with 400") << QByteArray(R"({"token":"t"})") << 400 << "failed";
        // The relay's answer is read more loosely than a stored record: an extra of the wrong type
        // counts as missing.
        QTest::newRow("odd optional types") << QByteArray(R"({"token":"t","refresh_token":5,"workspace":null})") << 200 << "t//";
        QTest::newRow("everything") << QByteArray(R"({"token":"t","refresh_token":"r","workspace":"W"})") << 200 << "t/r/W";
        QTest::newRow("error not a string") << QByteArray(R"({"error":1,"token":"t"})") << 200 << "t//";
        QTest::newRow("not json") << QByteArray("<html>") << 500 << "failed";
        // The denial counts whatever the status; other bodies with an error status fail.
        QTest::newRow("denied in a 500") << QByteArray(R"({"error":"denied"})") << 500 << "denied";
        // A value that cannot be a token is never stored nor handed to the engine.
        QTest::newRow("token too long") << ("{\"token\":\"" + QByteArray(4097, 't') + "\"}") << 200 << "failed";
        QTest::newRow("token with a blank") << QByteArray(R"({"token":"a b"})") << 200 << "failed";
        // In the raw string \n is a JSON escape, so the parsed token holds a real line break.
        QTest::newRow("token with a line break") << QByteArray(R"({"token":"a\nb"})") << 200 << "failed";
        // An unusable refresh token fails the whole answer; the good token beside it is not kept
        // on its own.
        QTest::newRow("refresh token too long")
            << ("{\"token\":\"t\",\"refresh_token\":\"" + QByteArray(5000, 'r') + "\"}") << 200 << "failed";
        // Marks the limit from the accepted side: 4096 characters pass, and 4097 in the row above
        // fail.
        QTest::newRow("longest token") << ("{\"token\":\"" + QByteArray(4096, 't') + "\"}") << 200
                                       << QString(4096, 't') + "//";
    }
    void tokenAnswers() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, result);
        QString got;
        const QString error = notionError([&] {
            const NotionConnection c = NotionConnect::connection(body, status);
            got = c.token + "/" + c.refreshToken.value_or("") + "/" + c.workspace.value_or("");
        });
        // With no failure the joined fields are compared, otherwise the name of the failure.
        QCOMPARE(error == "none" ? got : error, result);
    }
    void startAddressAndState() {
        const QString state = NotionConnect::newState();
        QCOMPARE(state.size(), 43);
        const QUrl start = NotionConnect::startURL(state);
        // Path and host come from two places: the path is fixed by the client, the host is that of
        // the relay set in init().
        QCOMPARE(start.path(), QString("/notion/start"));
        QCOMPARE(start.host(), QString("127.0.0.1"));
        QCOMPARE(stateOf(start), state);
        // The variable is read again at each call, so the change takes effect at once. This
        // address is not usable, which shows as an empty URL and not as an exception.
        qputenv("VELMO_RELAY_URL", "http://relay.example");
        QVERIFY(NotionConnect::startURL(state).isEmpty());
    }
    void renewalRequests() {
        // Six answers, used up in this order by the six renewals below: one HTML page, two in the
        // loop, then the JSON 401, the denial and the success. Adding a renewal in between would
        // shift all that follow.
        relay_->server().on("POST", "/notion/refresh", std::vector<FakeRelay::Reply>{
            {401, "<!DOCTYPE html><html><body>Access denied</body></html>"},
            {401, "Forbidden by policy", "text/plain"}, {401, "", "text/plain"},
            {401, R"({"token":"usable"})"}, {500, R"({"error":"denied"})"}, {200, R"({"token":"n"})"}});
        // Each call uses a new client, so no renewal can depend on the one before.
        const auto refresh = [&] {
            return notionError([&] { test::runTask(NotionConnect{}.refresh("rt")); });
        };
        // A network's block page with 401 is no refusal of the relay's: the connection stays.
        QCOMPARE(refresh(), QString("failed"));
        // Nor is a filter's 401 in plain text or with nothing: the relay answers in JSON.
        for (const char* what : {"401: not JSON", "401: nothing"}) {
            try {
                test::runTask(NotionConnect{}.refresh("rt"));
                QFAIL("a renewal answered so went through");
            } catch (const NotionConnectFailure& f) {
                // Besides the general case, the failure names the host that answered and what was
                // wrong with its answer.
                QCOMPARE(caseName(f.error), QString("failed"));
                QCOMPARE(int(f.named.kind), int(HttpFailure::Kind::unreadable));
                QCOMPARE(f.named.party, QString("127.0.0.1"));
                QCOMPARE(f.named.reason, QString::fromLatin1(what));
            }
        }
        // A 401 with JSON is the relay's own refusal, even though this body also holds a usable
        // token: the status wins.
        QCOMPARE(refresh(), QString("refused"));
        QCOMPARE(refresh(), QString("denied"));
        QCOMPARE(refresh(), QString("none"));
        // The last of the six requests; its body has to match to the byte, so no other field may
        // slip in.
        const auto sent = relay_->server().requests("POST", "/notion/refresh").back();
        QCOMPARE(QString::fromStdString(sent.body), QString(R"({"refresh_token":"rt"})"));
        QCOMPARE(QString::fromStdString(sent.header("content-type")), QString("application/json"));
    }

    // ---- the link ------------------------------------------------------------------------

    void twoConnectsInARowUseTheSecond() {
        // The second connect() takes the place of the first attempt while that one is still
        // waiting.
        link_->connect();
        link_->connect();
        QCOMPARE(opened_.size(), 2);
        const QString first = stateOf(opened_[0]);
        const QString second = stateOf(opened_[1]);
        QVERIFY(first != second);
        // The answer for the first state is ready before the clock moves, so a first attempt still
        // polling would pick it up and save "old".
        relay_->script("/notion/token", first.toStdString(), 0, FakeRelay::notionToken("old"));
        relay_->script("/notion/token", second.toStdString(), 1, FakeRelay::notionToken("new", "r", "Acme"));
        QCOMPARE(link_->phase(), ConnectorPhase::waiting());
        advance(3);
        QCOMPARE(relay_->pickups("/notion/token", first.toStdString()), 0);
        QCOMPARE(link_->phase(), ConnectorPhase::idle());
        QCOMPARE(link_->saved(), std::optional(NotionConnection{"new", "r", "Acme"}));
        QCOMPARE(pushed_.size(), 1);
        QCOMPARE(NotionStore::load(), link_->saved());
        // The joined list must equal this one line, so the replaced attempt leaves no trace in the
        // log.
        QCOMPARE(log_.filter("notion").join('|'), QString("notion connected"));
    }

    void aReconnectKeepsTheWorkspaceName() {
        link_->setSaved(NotionConnection{"t", "r", "Acme"});
        link_->connect();
        relay_->script("/notion/token", stateOf(opened_.last()).toStdString(), 0, FakeRelay::notionToken("t2"));
        advance(2);
        // The name is kept because the answer lacks one. The old refresh token is not: it came
        // with the old token, so it is dropped and not paired with "t2".
        QCOMPARE(link_->saved(), std::optional(NotionConnection{"t2", {}, "Acme"}));
    }

    void failedAttemptsShowTheirMessage_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("line");
        // The message is what the user sees, the last column the short name in the log; both come
        // from the same failure.
        QTest::newRow("denied") << 200 << QByteArray(R"({"error":"denied"})")
                                << "연결하지 않았어요. 회사 워크스페이스라면 관리자가 연결을 허용해야 할 수 있어요." << "denied";
        QTest::newRow("failed") << 404 << QByteArray("{}") << "노션에 연결하지 못했어요." << "failed";
    }
    void failedAttemptsShowTheirMessage() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(QString, line);
        link_->connect();
        relay_->script("/notion/token", stateOf(opened_.last()).toStdString(), 0, FakeRelay::Reply{status, body.toStdString()});
        advance(2);
        QCOMPARE(link_->phase(), ConnectorPhase::failed(message));
        QVERIFY(logged("notion connect failed: " + line));
        // A failed attempt has nothing to hand on, so no push may happen, not even an empty one.
        QVERIFY(pushed_.isEmpty());
    }
    void anUnusableRelayFailsTheConnect() {
        qputenv("VELMO_RELAY_URL", "http://relay.example");
        // The failure comes before a page is opened, so the user is not sent to a browser for an
        // attempt that cannot end well.
        link_->connect();
        advance(1);
        QVERIFY(opened_.isEmpty());
        QCOMPARE(link_->phase(), ConnectorPhase::failed("노션에 연결하지 못했어요."));
        QVERIFY(logged("notion: the relay address is not usable, not connecting"));
    }

    // A proxy that refuses the tunnel to the relay does not go away by asking again: the
    // attempt ends at once, named for the proxy, instead of waiting out its time.
    void aProxyRefusingTheRelayEndsTheAttemptNamed() {
        FakeProxy denying;
        denying.setTunnelAnswer(403);
        // An https address makes the request ask the proxy for a tunnel, and that is the step
        // refused here.
        qputenv("VELMO_RELAY_URL", "https://relay.example.test");
        qputenv("https_proxy", denying.address());
        // Removes the proxy even if a check returns early; otherwise later tests would run with
        // it.
        const auto unset = qScopeGuard([] { qunsetenv("https_proxy"); });
        link_->connect();
        // The page is opened first; the proxy is met when the link polls the relay.
        QCOMPARE(opened_.size(), 1);
        advance(2);
        const QString proxy = QString::fromLatin1(denying.address());
        // The expected text is put together at run time because the proxy's address is known only
        // then, and the Korean particle after it depends on how the address ends.
        QCOMPARE(link_->phase(),
                 ConnectorPhase::failed(KoreanParticle::join(QStringLiteral("프록시 ") + proxy, KoreanParticle::Pair::iGa) +
                                        QStringLiteral(" 연결을 거절했어요 (403)")));
        QVERIFY(logged("notion connect failed: network: the proxy " + proxy + " refused the connection (403)"));
        QVERIFY(pushed_.isEmpty());
    }

    void disconnectWhileWaiting() {
        link_->setSaved(NotionConnection{"t", "r", "Acme"});
        // Puts the connection in the store as well, so its removal by the disconnect can be seen
        // there.
        NotionStore::save(*link_->saved());
        link_->connect();
        advance(1);
        test::runTask(link_->disconnect());
        // Counts the requests so far; polling that went on after the disconnect would raise the
        // number in the next steps.
        const size_t asked = relay_->server().requests().size();
        advance(3);
        QCOMPARE(relay_->server().requests().size(), asked);
        QCOMPARE(link_->phase(), ConnectorPhase::idle());
        QVERIFY(!link_->saved());
        QVERIFY(!store_->read());
        QCOMPARE(pushed_.size(), 1);
        // The single push is empty, which tells the receiver to drop its connection.
        QVERIFY(!pushed_[0]);
        QVERIFY(logged("notion disconnected"));
        // Ending the attempt on purpose is not a failure and must not be logged as one.
        QVERIFY(log_.filter("connect failed").isEmpty());
    }

    void cancelReturnsToIdle() {
        link_->setSaved(NotionConnection{"t", {}, {}});
        link_->cancel();  // nothing running
        QCOMPARE(link_->phase(), ConnectorPhase::idle());
        link_->connect();
        // Comes before the event loop has run, so the attempt ends without having sent any
        // request, as the last check shows.
        link_->cancel();
        advance(2);
        QCOMPARE(link_->phase(), ConnectorPhase::idle());
        // Cancelling ends the attempt alone; the connection from before stays.
        QVERIFY(link_->saved());
        QVERIFY(relay_->server().requests().empty());
    }

    void renewals() {
        relay_->server().on("POST", "/notion/refresh", FakeRelay::Reply{200, R"({"token":"t2"})"});
        // Without a refresh token the connection is lost, with no request and no log line.
        link_->setSaved(NotionConnection{"t", {}, "Acme"});
        test::runTask(link_->renew());
        QVERIFY(link_->lost());
        QVERIFY(relay_->server().requests().empty());
        QVERIFY(log_.filter("notion").isEmpty());

        // A renewal keeps what the answer lacks; a second one within ten minutes does nothing.
        link_->setLost(false);
        // Ten minutes in milliseconds, so the call above cannot hold this renewal back.
        clock_->advance(600'000);
        link_->setSaved(NotionConnection{"t", "r", "Acme"});
        test::runTask(link_->renew());
        // The answer has a new token and nothing else, so "r" and "Acme" stay. A reconnect differs
        // here: it drops the old refresh token.
        QCOMPARE(link_->saved(), std::optional(NotionConnection{"t2", "r", "Acme"}));
        QCOMPARE(NotionStore::load(), link_->saved());
        QCOMPARE(pushed_.size(), 1);
        QVERIFY(logged("notion token renewed"));
        test::runTask(link_->renew());
        // Still one request: the second renewal was turned away before it reached the relay.
        QCOMPARE(relay_->server().requests("POST", "/notion/refresh").size(), size_t(1));

        // A refusal loses the connection but keeps it saved; a new connection clears it.
        clock_->advance(600'000);
        relay_->server().on("POST", "/notion/refresh", FakeRelay::Reply{401, "{}"});
        test::runTask(link_->renew());
        QVERIFY(link_->lost());
        // The saved connection remains, so `lost` alone marks that it no longer works.
        QVERIFY(link_->saved());
        QVERIFY(logged("notion refresh refused"));
        link_->connect();
        relay_->script("/notion/token", stateOf(opened_.last()).toStdString(), 0, FakeRelay::notionToken("t3"));
        advance(2);
        QVERIFY(!link_->lost());

        // A transport failure leaves everything as it was.
        clock_->advance(600'000);
        // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
        // exception then travels in the task and comes out where the link awaits it.
        link_->api.send = [](OAuthRequest, std::stop_token) -> QCoro::Task<OAuthAnswer> {
            throw std::runtime_error("connection reset");
            co_return OAuthAnswer{};
        };
        // The "t3" from the connect above came without a refresh token; one is needed here, or
        // renew() would mark the connection lost without sending anything.
        link_->setSaved(NotionConnection{"t3", "r", {}});
        test::runTask(link_->renew());
        QVERIFY(logged("notion refresh failed: network"));
        QCOMPARE(link_->saved(), std::optional(NotionConnection{"t3", "r", {}}));
    }

    void aRenewalFinishingAfterADisconnectIsDropped() {
        // The relay holds this answer back, so the disconnect below runs while the renewal is
        // still waiting.
        relay_->server().on("POST", "/notion/refresh", FakeRelay::Reply{200, R"({"token":"late"})", "application/json", {}, 300});
        link_->setSaved(NotionConnection{"t", "r", "Acme"});
        bool done = false;
        // The link and the flag are passed as parameters and not captured. The closure is a
        // temporary that dies at the end of this statement, while the parameters live on in the
        // coroutine.
        auto renewing = [](NotionLink* link, bool& d) -> QCoro::Task<void> {
            auto running = link->renew();
            co_await std::move(running);
            d = true;
        }(link_.get(), done);
        test::runTask(link_->disconnect());
        // The late answer has to arrive before the checks, or they would pass without having
        // tested anything.
        QVERIFY(test::waitUntil([&] { return done; }));
        QVERIFY(!link_->saved());
        QVERIFY(!store_->read());
        QCOMPARE(pushed_.size(), 1);  // only the disconnect's
        // The dropped renewal is logged, and its token reaches neither the link nor the store nor
        // a push.
        QVERIFY(logged("notion: a refresh finished after the connection changed, dropped"));
    }

    void aRefusedKeepIsLogged() {
        // Replaces the store for this test; the next init() puts a working one back.
        NotionStore::setStore(std::make_shared<RefusingStore>());
        link_->connect();
        relay_->script("/notion/token", stateOf(opened_.last()).toStdString(), 0, FakeRelay::notionToken("t"));
        advance(2);
        // The failed write does not undo the connect: the link keeps the connection for as long as
        // it lives.
        QVERIFY(link_->saved());
        QVERIFY(logged("notion: the keychain did not take the connection, kept in memory"));
    }
};

VELMO_TEST_CLASS(NotionTest)
#include "NotionTest.moc"
