/*
 * Runs the Google Drive sign-in, token renewal, disconnect and stored record against a local HTTP
 * server that plays Google, with a virtual clock and a token store in memory. init() builds these
 * anew for each test function or data row and points the link's hooks at recorders, so a test
 * drives the link and then reads opened_, pushed_, log_ and the server's requests. signIn() is the
 * shared road: connect() hands out an address, follow() plays the browser up to the link's
 * loopback listener, and the phase shows the outcome. The link's sleeps follow the virtual clock,
 * so a test moves time by advancing it.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include "account/MemoryTokenStore.h"
#include "connectors/common/TokenRecord.h"
#include "connectors/gdrive/GDriveConnect.h"
#include "connectors/gdrive/GDriveLink.h"
#include "connectors/gdrive/GDriveStore.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Spawn.h"
#include "support/FakeHttpServer.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::FakeHttpServer;
using Reply = FakeHttpServer::Reply;

namespace {

// Turns a connect failure into the name of its case and a normal return into "none", so a data row
// can state either outcome as text. Other exceptions, Cancelled among them, pass through.
QString gdriveError(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const GDriveConnectFailure& f) {
        return caseName(f.error);
    }
    return QStringLiteral("none");
}

// Empty for text that does not parse and also for valid JSON that is not an object, which is how
// an HTML error page reaches pair() as no body.
std::optional<QJsonObject> objectOf(const QByteArray& body) {
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    return doc.isObject() ? std::optional(doc.object()) : std::nullopt;
}

// An empty `refresh` leaves the member out altogether instead of writing it as "", because pair()
// treats a missing refresh token and an empty one differently. `extra` must bring its own leading
// comma. For example, "a" and "r" give {"access_token":"a","expires_in":3599,"refresh_token":"r"}.
std::string tokenJson(const std::string& access, const std::string& refresh = "", const std::string& extra = "") {
    std::string s = R"({"access_token":")" + access + R"(","expires_in":3599)";
    if (!refresh.empty())
        s += R"(,"refresh_token":")" + refresh + "\"";
    return s + extra + "}";
}

// Whether a connection to 127.0.0.1:`port` is refused.
bool refuses(int port) {
    // The system completes a connection to a listening socket before its owner accepts it, so the
    // listener needs no event loop for this check. An attempt that gets no answer within two
    // seconds counts as refused as well.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return !socket.waitForConnected(2000);
}

}  // namespace

class GDriveTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeHttpServer> google_;
    // The link keeps a bare pointer to this clock, so the clock must outlive it. cleanup() drops
    // the link first, and init() replaces the clock only when no link is left.
    std::unique_ptr<VirtualClock> clock_;
    // Shared with GDriveStore, so that a test can look at the stored text directly or plant a
    // damaged one.
    std::shared_ptr<MemoryTokenStore> store_;
    std::unique_ptr<GDriveLink> link_;
    QNetworkAccessManager browser_;
    QList<QUrl> opened_;
    // What the link handed on, in order; an empty entry stands for a disconnect.
    QList<std::optional<GDriveConnection>> pushed_;
    QStringList log_;
    int observer_ = 0;
    int listens_ = 0;
    // Read when the consent request arrives, so a test may set it after init() and before
    // signIn().
    bool deny_ = false;

    bool logged(const QString& line) const { return log_.contains(line); }
    QString item(const QUrl& url, const QString& name) const {
        return QUrlQuery(url).queryItemValue(name, QUrl::FullyDecoded);
    }
    // The loopback port is taken from the redirect address inside the opened one, since the
    // listener gets a new port for each attempt.
    int portOf(const QUrl& opened) const { return QUrl(item(opened, "redirect_uri")).port(); }
    // The user's browser: follows the consent address, and Google's redirect, to the end.
    QByteArray follow(const QUrl& address) {
        QNetworkRequest request(address);
        // This policy allows the plain HTTP redirect from the fake Google to the loopback
        // listener, and would still refuse a step down from HTTPS.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply* reply = browser_.get(request);
        test::waitUntil([&] { return reply->isFinished(); });
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        return body;
    }
    // A connection with `secondsLeft` to live by the virtual clock. Its "at" and "rt" differ from
    // the "new-at" and "new-rt" of a sign-in, so a test can tell which one survived.
    GDriveConnection saved(double secondsLeft) const {
        return GDriveConnection{"at", "rt", TokenRecord::secondsSinceReference(clock_->now()) + secondsLeft, "a@b.c", "P1", {"D1"}};
    }
    // Connects through the fake Google and waits for the outcome.
    void signIn() {
        // Waits for the list to grow instead of for a first entry, so addresses opened earlier in
        // the same test do not end the wait.
        const qsizetype before = opened_.size();
        link_->connect();
        QVERIFY(test::waitUntil([&] { return opened_.size() > before; }));
        follow(opened_.back());
        // Leaving the waiting phase covers success and failure alike; the caller checks which it
        // was. A failed check in here returns from this helper only.
        QVERIFY(test::waitUntil([&] { return link_->phase() != ConnectorPhase::waiting(); }));
    }

private slots:
    void init() {
        google_ = std::make_unique<FakeHttpServer>();
        // The server comes first because its address, with the port it got, goes into the three
        // variables below.
        const QByteArray base = google_->url().toString().toUtf8();
        qputenv("VELMO_GOOGLE_AUTH_URL", base);
        qputenv("VELMO_GOOGLE_TOKEN_URL", base);
        qputenv("VELMO_GOOGLE_API_URL", base);
        deny_ = false;
        // Plays the consent page by answering at once with a redirect that echoes the caller's
        // state. The code is sent percent-encoded, so "4%2F0Ab+c" must arrive at the exchange as
        // "4/0Ab+c".
        google_->on("GET", "/o/oauth2/v2/auth", [this](const FakeHttpServer::Request& r) {
            Reply reply{302, "", "text/html"};
            const std::string back = deny_ ? "&error=access_denied" : "&code=4%2F0Ab+c";
            reply.headers["Location"] = r.query.at("redirect_uri") + "/?state=" + r.query.at("state") + back;
            return reply;
        });
        // The default answer grants the read-only scope among others and carries a new refresh
        // token, so a plain signIn() succeeds.
        google_->on("POST", "/token", Reply{200, tokenJson("new-at", "new-rt", ",\"scope\":\"openid https://www.googleapis.com/auth/drive.readonly\"")});
        google_->on("GET", "/drive/v3/about", Reply{200, R"({"user":{"emailAddress":"u@x.com","permissionId":"P9"}})"});
        google_->on("POST", "/revoke", Reply{200, "{}"});
        clock_ = std::make_unique<VirtualClock>();
        store_ = std::make_shared<MemoryTokenStore>();
        // GDriveStore keeps its backing store for the whole process. Installing an empty one here
        // keeps a record saved by one test from showing up in the next.
        GDriveStore::setStore(store_);
        link_ = std::make_unique<GDriveLink>(true);
        link_->setClock(clock_.get());
        // Given directly, so signing in does not depend on a client file; noClientNoListener()
        // takes it away again.
        link_->api.client = GDriveClient{"cid", "csecret"};
        link_->api.now = [this] { return clock_->now(); };
        link_->now = [this] { return clock_->now(); };
        // The link counts in seconds and the virtual clock in milliseconds: a wait of 300 s ends
        // after the clock has advanced by 300,000.
        link_->sleep = [this](double s, std::stop_token t) { return clock_->sleep(qint64(s * 1000), t); };
        link_->open = [this](const QUrl& u) { opened_.append(u); };
        link_->push = [this](std::optional<GDriveConnection> c) -> QCoro::Task<void> {
            pushed_.append(c);
            co_return;
        };
        listens_ = 0;
        // Counts the attempts but still opens the real loopback listener, which follow() needs to
        // reach.
        link_->listen = [this](QString state) {
            ++listens_;
            return GDriveLink::listenOnLoopback(std::move(state));
        };
        // Qt Test uses one object for all test functions, so the recorders would otherwise carry
        // entries over from the test before.
        opened_.clear();
        pushed_.clear();
        log_.clear();
        observer_ = Log::addObserver([this](const QString& m) { log_.append(m); });
    }
    void cleanup() {
        // The observer goes first, so lines logged while the link shuts down are not recorded. The
        // link goes before the server it may still be talking to.
        Log::removeObserver(observer_);
        link_.reset();
        google_.reset();
        for (const char* v : {"VELMO_GOOGLE_AUTH_URL", "VELMO_GOOGLE_TOKEN_URL", "VELMO_GOOGLE_API_URL", "VELMO_GDRIVE_CLIENT_FILE"})
            qunsetenv(v);
    }

    // ---- the record and its store --------------------------------------------------------

    void recordsRoundTrip() {
        const GDriveConnection full{"t", "r", 12.5, "a@b.c", "P", {"D1", "D2"}};
        QCOMPARE(GDriveConnection::fromJson(full.toJson()), std::optional(full));
        const GDriveConnection bare{"t", "r", 1, {}, {}, {}};
        // Absent optional fields are left out of the JSON, while "muted" is written even when
        // empty. QJsonObject returns its keys sorted, so this order says nothing about the order
        // of writing.
        QCOMPARE(QJsonDocument::fromJson(bare.toJson()).object().keys(), (QStringList{"expiresAt", "muted", "refreshToken", "token"}));
        QCOMPARE(GDriveConnection::fromJson(bare.toJson()), std::optional(bare));
        // "muted" is required on reading, unlike the account fields. The check after it shows that
        // an unknown member is ignored and that a null account reads as none.
        QVERIFY(!GDriveConnection::fromJson(R"({"token":"t","refreshToken":"r","expiresAt":1})"));  // no "muted"
        QCOMPARE(GDriveConnection::fromJson(R"({"token":"t","refreshToken":"r","expiresAt":1,"muted":[],"later":1,"account":null})"),
                 std::optional(bare));
    }
    void theStoreReadsWhatItSaved() {
        QVERIFY(!GDriveStore::load());
        const GDriveConnection c{"t", "r", 5, "a", "b", {}};
        GDriveStore::save(c);
        QCOMPARE(GDriveStore::load(), std::optional(c));
        // Written past GDriveStore, to show that text it cannot parse loads as no connection. The
        // two removals after it show that removing an absent record does no harm.
        store_->save(QStringLiteral("{broken"));
        QVERIFY(!GDriveStore::load());
        GDriveStore::remove();
        GDriveStore::remove();
        QVERIFY(!store_->read());
    }

    // ---- the client file -----------------------------------------------------------------

    void clientFiles_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("client");
        QTest::newRow("usable") << QByteArray(R"({"client_id":"i","client_secret":"s","project":"p"})") << "i/s";
        // An additional member may be text, as "project" above, but one that is not text makes the
        // whole file unusable, even with a good id and secret.
        QTest::newRow("extra number member") << QByteArray(R"({"client_id":"i","client_secret":"s","port":1})") << "";
        QTest::newRow("empty secret") << QByteArray(R"({"client_id":"i","client_secret":""})") << "";
        QTest::newRow("no id") << QByteArray(R"({"client_secret":"s"})") << "";
        QTest::newRow("array") << QByteArray(R"(["i","s"])") << "";
        QTest::newRow("not json") << QByteArray("client_id=i") << "";
    }
    void clientFiles() {
        QFETCH(QByteArray, json);
        QFETCH(QString, client);
        QTemporaryDir dir;
        const QString path = dir.filePath("gdrive-client.json");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(json);
        f.close();
        qputenv("VELMO_GDRIVE_CLIENT_FILE", path.toUtf8());
        const auto got = GDriveClient::bundled();
        // A null QString compares equal to the empty text in the table, so "" there means that no
        // client was read.
        QCOMPARE(got ? got->id + "/" + got->secret : QString(), client);
        qputenv("VELMO_GDRIVE_CLIENT_FILE", dir.filePath("missing.json").toUtf8());
        QVERIFY(!GDriveClient::bundled());
    }

    // ---- Google's answers ----------------------------------------------------------------

    void scopePieces_data() {
        QTest::addColumn<QString>("scopes");
        QTest::addColumn<bool>("granted");
        // The list is split at spaces and a piece must match as a whole. The double space does no
        // harm, the longer piece below fails although it begins with the right scope, and full
        // Drive access does not count as read-only.
        QTest::newRow("among others") << "openid  https://www.googleapis.com/auth/drive.readonly email" << true;
        QTest::newRow("full drive only") << "https://www.googleapis.com/auth/drive" << false;
        QTest::newRow("a longer piece") << "https://www.googleapis.com/auth/drive.readonly.x" << false;
        QTest::newRow("empty") << "" << false;
    }
    void scopePieces() {
        QFETCH(QString, scopes);
        QFETCH(bool, granted);
        QCOMPARE(GDriveConnect::grantsReadOnly(scopes), granted);
    }
    void tokenAnswers_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("keeping");
        // In the renewal row "a/old-rt/10/acc", the access token and lifetime come from the
        // answer, while the refresh token and account come from the kept record.
        QTest::addColumn<QString>("result");  // error case, or token/refresh/lifetime/account
        QTest::newRow("invalid_grant") << QByteArray(R"({"error":"invalid_grant"})") << 400 << false << "refused";
        QTest::newRow("another error") << QByteArray(R"({"error":"invalid_client"})") << 401 << false << "failed";
        // A named error decides the result even when the status is 200 and both tokens are
        // present.
        QTest::newRow("2xx naming an error") << QByteArray(R"({"error":"invalid_grant","access_token":"a","refresh_token":"r"})") << 200 << false << "refused";
        QTest::newRow("html 502") << QByteArray("<html>bad gateway</html>") << 502 << false << "failed";
        QTest::newRow("empty object") << QByteArray("{}") << 200 << true << "failed";
        QTest::newRow("no access token") << QByteArray(R"({"refresh_token":"r"})") << 200 << true << "failed";
        QTest::newRow("exchange without refresh token") << QByteArray(R"({"access_token":"a"})") << 200 << false << "failed";
        QTest::newRow("renewal keeps the refresh token") << QByteArray(R"({"access_token":"a","expires_in":10})") << 200 << true << "a/old-rt/10/acc";
        // Only a missing refresh token is filled in from the kept record. An empty one counts as
        // given, and fails.
        QTest::newRow("empty refresh token does not fall back") << QByteArray(R"({"access_token":"a","refresh_token":""})") << 200 << true << "failed";
        QTest::newRow("no lifetime") << QByteArray(R"({"access_token":"a","refresh_token":"r"})") << 200 << false << "a/r/3599/";
        QTest::newRow("fractional lifetime") << QByteArray(R"({"access_token":"a","refresh_token":"r","expires_in":12.5})") << 201 << false << "a/r/12.5/";
        // A lifetime that is not a number is treated like a missing one: 3599 seconds are assumed,
        // not the 60 in the text.
        QTest::newRow("lifetime as text") << QByteArray(R"({"access_token":"a","refresh_token":"r","expires_in":"60"})") << 200 << false << "a/r/3599/";
    }
    void tokenAnswers() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(bool, keeping);
        QFETCH(QString, result);
        GDriveConnect api;
        api.now = [this] { return clock_->now(); };
        // The kept record has its own account and muted list, so the checks can tell what a
        // renewal carries over. Without it the call stands for a first exchange, which must bring
        // its own refresh token.
        const std::optional<GDriveConnection> kept =
            keeping ? std::optional(GDriveConnection{"old-at", "old-rt", 0, "acc", "id", {"D"}}) : std::nullopt;
        QString got;
        const QString error = gdriveError([&] {
            const GDriveConnection c = api.pair(objectOf(body), status, kept);
            // Turns the absolute expiry back into the lifetime the table names. QString::number()
            // prints six significant digits, which hides the rounding left by subtracting two
            // large numbers.
            const double lifetime = c.expiresAt - TokenRecord::secondsSinceReference(clock_->now());
            got = c.token + "/" + c.refreshToken + "/" + QString::number(lifetime) + "/" + c.account.value_or("");
            if (keeping)
                QCOMPARE(c.muted, QStringList{"D"});
        });
        QCOMPARE(error == "none" ? got : error, result);
    }
    void aboutAnswers_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("result");
        QTest::newRow("both") << QByteArray(R"({"user":{"emailAddress":"u@x","permissionId":"P"}})") << 200 << "u@x/P";
        QTest::newRow("no e-mail") << QByteArray(R"({"user":{"permissionId":"P"}})") << 200 << "-/P";
        // The permission id is required and must not be empty, while the e-mail may be missing,
        // shown as "-". A status of 401 fails even with a usable body.
        QTest::newRow("empty permission id") << QByteArray(R"({"user":{"emailAddress":"u@x","permissionId":""}})") << 200 << "failed";
        QTest::newRow("empty user") << QByteArray(R"({"user":{}})") << 200 << "failed";
        QTest::newRow("401") << QByteArray(R"({"user":{"permissionId":"P"}})") << 401 << "failed";
        QTest::newRow("not json") << QByteArray("nope") << 200 << "failed";
    }
    void aboutAnswers() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, result);
        QString got;
        const QString error = gdriveError([&] {
            const auto a = GDriveConnect::account(body, status);
            got = a.email.value_or("-") + "/" + a.id;
        });
        QCOMPARE(error == "none" ? got : error, result);
    }
    void exchangeRequestsAndScope() {
        GDriveConnect api{GDriveClient{"cid", "csecret"}};
        // The replies are used in order. The first has both an error and a scope without read-only
        // access, and the expected "scope" shows that the scope is judged before the error. The
        // second names no scope at all and is accepted.
        google_->on("POST", "/token", std::vector<Reply>{
            {400, "{\"error\":\"invalid_grant\",\"scope\":\"https://www.googleapis.com/auth/drive\"}"},
            {200, tokenJson("a", "r")}});
        QCOMPARE(gdriveError([&] { test::runTask(api.exchange("4/c", "ver", "http://127.0.0.1:5")); }), QString("scope"));
        QCOMPARE(gdriveError([&] { test::runTask(api.exchange("4/c", "ver", "http://127.0.0.1:5")); }), QString("none"));
        const auto sent = google_->requests("POST", "/token").back();
        // Compared as raw text, so this also fixes the order of the fields and that "/" and ":"
        // travel unescaped.
        QCOMPARE(QString::fromStdString(sent.body),
                 QString("client_id=cid&client_secret=csecret&code=4/c&code_verifier=ver&grant_type=authorization_code"
                         "&redirect_uri=http://127.0.0.1:5"));
        const auto about = test::runTask(api.about("tok"));
        QCOMPARE(about.id, QString("P9"));
        const auto asked = google_->requests("GET", "/drive/v3/about").back();
        QCOMPARE(QString::fromStdString(asked.header("authorization")), QString("Bearer tok"));
        QCOMPARE(QString::fromStdString(asked.query.at("fields")), QString("user(emailAddress,permissionId)"));
    }
    void withoutAClientNothingIsSent() {
        GDriveConnect api{std::nullopt};
        QCOMPARE(gdriveError([&] { test::runTask(api.exchange("c", "v", "r")); }), QString("unready"));
        QCOMPARE(gdriveError([&] { test::runTask(api.refresh(GDriveConnection{"a", "r", 0, {}, {}, {}})); }), QString("unready"));
        // Both calls have to fail before any request goes out, not on an answer from the server.
        QVERIFY(google_->requests().empty());
    }
    void transportFailures() {
        GDriveConnect api{GDriveClient{"cid", "csecret"}};
        // The variable changes after `api` was built and still takes effect, so the address is
        // looked up at the time of the request. The test relies on nothing listening on port 9.
        qputenv("VELMO_GOOGLE_TOKEN_URL", "http://127.0.0.1:9");
        QCOMPARE(gdriveError([&] { test::runTask(api.exchange("c", "v", "r")); }), QString("network"));
        std::stop_source stop;
        // The stop is requested before the call, and the address is still the dead one: cancelling
        // must win over the network failure. gdriveError() does not catch Cancelled, hence the try
        // block of its own.
        stop.request_stop();
        bool cancelled = false;
        try {
            test::runTask(api.exchange("c", "v", "r", stop.get_token()));
        } catch (const Cancelled&) {
            cancelled = true;
        }
        QVERIFY(cancelled);
    }

    // ---- the link ------------------------------------------------------------------------

    void theWholeRoad() {
        signIn();
        QCOMPARE(link_->phase(), ConnectorPhase::idle());
        const QUrl opened = opened_.front();
        QCOMPARE(opened.host(), QString("127.0.0.1"));
        QCOMPARE(opened.path(), QString("/o/oauth2/v2/auth"));
        QStringList names;
        for (const auto& [name, value] : QUrlQuery(opened).queryItems())
            names.append(name);
        QCOMPARE(names, (QStringList{"client_id", "redirect_uri", "response_type", "scope", "state", "code_challenge",
                                     "code_challenge_method", "access_type", "prompt"}));
        // Searched in the raw query, since item() would decode the value and hide whether the
        // scope's "/" and ":" were escaped.
        QVERIFY(opened.query().contains("scope=https://www.googleapis.com/auth/drive.readonly&"));
        QCOMPARE(item(opened, "redirect_uri"), "http://127.0.0.1:" + QString::number(portOf(opened)));
        // Base64 turns 3 bytes into 4 characters, so 24 bytes give 32 and the verifier's 48 bytes
        // give 64, both without padding.
        QCOMPARE(item(opened, "state").size(), 32);  // 24 bytes
        QCOMPARE(item(opened, "access_type"), QString("offline"));
        QCOMPARE(item(opened, "prompt"), QString("consent"));

        const auto exchange = google_->requests("POST", "/token").front();
        const QUrlQuery form(QString::fromStdString(exchange.body));
        QCOMPARE(form.queryItemValue("code", QUrl::FullyDecoded), QString("4/0Ab+c"));  // decoded, "+" kept
        QCOMPARE(form.queryItemValue("redirect_uri"), item(opened, "redirect_uri"));
        // The verifier is revealed only in the exchange. Hashing it again must give the challenge
        // from the opened address, which ties the two requests to the same attempt.
        QCOMPARE(OAuth::challenge(form.queryItemValue("code_verifier")), item(opened, "code_challenge"));
        QCOMPARE(form.queryItemValue("code_verifier").size(), 64);  // 48 bytes

        const GDriveConnection expected{"new-at", "new-rt", TokenRecord::secondsSinceReference(clock_->now()) + 3599, "u@x.com", "P9", {}};
        QCOMPARE(link_->saved(), std::optional(expected));
        QCOMPARE(GDriveStore::load(), std::optional(expected));
        // Exactly one push: the finished connection, with the account already filled in.
        QCOMPARE(pushed_, (QList<std::optional<GDriveConnection>>{expected}));
        QVERIFY(logged("gdrive connected"));
        // The listener must be gone once the redirect has been handled.
        QVERIFY(refuses(portOf(opened)));
    }
    void aDeniedConsent() {
        deny_ = true;
        signIn();
        QCOMPARE(link_->phase(), ConnectorPhase::failed("연결하지 않았어요"));
        QVERIFY(logged("gdrive connect failed: denied"));
        // A denial ends the attempt at the redirect, so no code is exchanged.
        QVERIFY(google_->requests("POST", "/token").empty());
        QVERIFY(!link_->saved());
    }
    void noRedirectWithinFiveMinutes() {
        link_->connect();
        // The clock may move only once the attempt is under way, and the opened address shows that
        // it is.
        QVERIFY(test::waitUntil([&] { return !opened_.isEmpty(); }));
        const int port = portOf(opened_.front());
        // One second short of the five minutes. Draining events gives a timeout that came too
        // early the chance to show; the next 1000 ms complete 300 s.
        clock_->advance(299'000);
        test::drainEvents(20);
        QCOMPARE(link_->phase(), ConnectorPhase::waiting());
        clock_->advance(1000);
        QVERIFY(test::waitUntil([&] { return link_->phase() != ConnectorPhase::waiting(); }));
        QCOMPARE(link_->phase(), ConnectorPhase::failed("시간이 지났어요"));
        QVERIFY(logged("gdrive connect failed: expired"));
        QVERIFY(refuses(port));
    }
    void noClientNoListener() {
        link_->api.client.reset();
        link_->connect();
        test::drainEvents(20);
        QCOMPARE(link_->phase(), ConnectorPhase::failed("Google Drive 연결은 아직 준비 중이에요"));
        QCOMPARE(listens_, 0);
        QVERIFY(opened_.isEmpty());
        // Without a client the attempt fails before a listener or a browser is involved, and
        // leaves no line in the log.
        QVERIFY(log_.filter("gdrive").isEmpty());
    }
    void connectingTwiceStartsAfresh() {
        link_->connect();
        QVERIFY(test::waitUntil([&] { return opened_.size() == 1; }));
        link_->connect();
        QVERIFY(test::waitUntil([&] { return opened_.size() == 2; }));
        const QUrl first = opened_[0], second = opened_[1];
        // State, challenge and port must all be new, so that a late redirect from the first page
        // cannot complete the second attempt.
        QVERIFY(item(first, "state") != item(second, "state"));
        QVERIFY(item(first, "code_challenge") != item(second, "code_challenge"));
        QVERIFY(portOf(first) != portOf(second));
        // Waited for, since the first listener may close a moment after the second address is
        // opened.
        QVERIFY(test::waitUntil([&] { return refuses(portOf(first)); }));
        // The end of the first attempt must not touch the phase, which now belongs to the second;
        // nor may it be logged as a failure, as the last check shows.
        QCOMPARE(link_->phase(), ConnectorPhase::waiting());
        follow(opened_[1]);
        QVERIFY(test::waitUntil([&] { return link_->phase() == ConnectorPhase::idle(); }));
        QCOMPARE(link_->saved()->token, QString("new-at"));
        QVERIFY(log_.filter("connect failed").isEmpty());
    }
    void aFailedAccountLookupStoresNothing() {
        // The token exchange still succeeds here. Only the account lookup after it fails, and the
        // tokens already received must then be neither kept, stored nor pushed.
        google_->on("GET", "/drive/v3/about", Reply{401, "{}"});
        signIn();
        QCOMPARE(link_->phase(), ConnectorPhase::failed("연결하지 못했어요"));
        QVERIFY(logged("gdrive connect failed: failed"));
        QVERIFY(!link_->saved());
        QVERIFY(!store_->read());
        QVERIFY(pushed_.isEmpty());
    }
    void aViewsCancelEndsSilently() {
        link_->connect();
        QVERIFY(test::waitUntil([&] { return !opened_.isEmpty(); }));
        link_->cancelWaiting();
        // Closing the listener is the sign that the attempt has really ended. Events are drained
        // after that, so a late failure or log line would still be noticed.
        QVERIFY(test::waitUntil([&] { return refuses(portOf(opened_.front())); }));
        test::drainEvents(20);
        QCOMPARE(link_->phase(), ConnectorPhase::idle());
        QVERIFY(log_.filter("gdrive").isEmpty());
    }
    void renewalIsDueBelow2400Seconds() {
        // The limit itself is not yet due: with 2400 seconds left nothing is sent, with 2399 the
        // token is renewed.
        link_->setSaved(saved(2400));
        test::runTask(link_->fresh(false));
        QVERIFY(google_->requests().empty());
        QVERIFY(pushed_.isEmpty());
        link_->setSaved(saved(2399));
        // The answer brings no refresh token, so "rt" must survive the renewal, as must the
        // account and the muted drives.
        google_->on("POST", "/token", Reply{200, tokenJson("renewed")});
        test::runTask(link_->fresh(false));
        const auto sent = QUrlQuery(QString::fromStdString(google_->requests("POST", "/token").back().body));
        QCOMPARE(sent.queryItemValue("grant_type"), QString("refresh_token"));
        QCOMPARE(sent.queryItemValue("refresh_token"), QString("rt"));
        QCOMPARE(sent.queryItemValue("client_secret"), QString("csecret"));
        const GDriveConnection expected{"renewed", "rt", TokenRecord::secondsSinceReference(clock_->now()) + 3599, "a@b.c", "P1", {"D1"}};
        QCOMPARE(link_->saved(), std::optional(expected));
        QCOMPARE(GDriveStore::load(), std::optional(expected));
        QCOMPARE(pushed_.back(), std::optional(expected));
        QVERIFY(logged("gdrive token renewed"));
    }
    void renewIsThrottledToOncePerMinute() {
        // With 3000 seconds left fresh(false) would do nothing, so the request counted here shows
        // that renew() does not wait for the 2400-second limit.
        link_->setSaved(saved(3000));
        test::runTask(link_->renew());
        test::runTask(link_->renew());
        QCOMPARE(google_->requests("POST", "/token").size(), size_t(1));
        // Still held back at 59 s; the further second completes the minute and lets the next
        // request through.
        clock_->advance(59'000);
        test::runTask(link_->renew());
        QCOMPARE(google_->requests("POST", "/token").size(), size_t(1));
        clock_->advance(1000);
        test::runTask(link_->renew());
        QCOMPARE(google_->requests("POST", "/token").size(), size_t(2));
    }
    void aRefusalLosesTheConnection() {
        link_->setSaved(saved(10));
        // invalid_grant means that the refresh token itself no longer works, so another try cannot
        // help and the connection counts as lost.
        google_->on("POST", "/token", Reply{400, R"({"error":"invalid_grant"})"});
        test::runTask(link_->fresh(false));
        QVERIFY(link_->lost());
        QVERIFY(logged("gdrive refresh refused"));
        test::runTask(link_->renew());  // nothing while lost
        QCOMPARE(google_->requests("POST", "/token").size(), size_t(1));
    }
    void aLateRefusalLeavesANewSignInAlone() {
        link_->setSaved(saved(10));
        // The old connection's renewal is refused, but only after a new sign-in went through.
        google_->on("POST", "/token", [](const FakeHttpServer::Request& r) {
            // The renewal and the sign-in post to the same path, so the grant type in the body
            // decides which answer is given.
            if (r.body.find("grant_type=refresh_token") != std::string::npos)
                return Reply{400, R"({"error":"invalid_grant"})", "application/json", {}, 600};
            return Reply{200, tokenJson("new-at", "new-rt")};
        });
        bool renewed = false;
        // Starts the renewal without waiting for it, so that it is still in flight while signIn()
        // runs. The lambda refers to locals of this test, so the wait for `renewed` below also
        // keeps them alive until it is done.
        spawnNow([&]() -> QCoro::Task<void> {
            auto renewing = link_->fresh(true);
            co_await std::move(renewing);
            renewed = true;
        });
        signIn();
        QCOMPARE(link_->phase(), ConnectorPhase::idle());
        QVERIFY(test::waitUntil([&] { return renewed; }));
        QVERIFY(!link_->lost());
        // The refusal concerns "rt", which the sign-in has replaced. Applying it would mark the
        // working new connection as lost, so the result is dropped with a log line of its own.
        QCOMPARE(link_->saved()->token, QString("new-at"));
        QVERIFY(logged("gdrive: a refresh finished after the connection changed, dropped"));
        QVERIFY(!logged("gdrive refresh refused"));
    }
    void disconnectRevokesTheRefreshToken() {
        link_->setSaved(saved(3000));
        // The link's copy and the stored one are both filled, so the checks below show that
        // disconnecting clears the two.
        GDriveStore::save(saved(3000));
        test::runTask(link_->disconnect());
        QVERIFY(!link_->saved());
        QVERIFY(!store_->read());
        QCOMPARE(pushed_, (QList<std::optional<GDriveConnection>>{std::nullopt}));
        // The refresh token "rt" is revoked, not the access token "at".
        QCOMPARE(google_->requests("POST", "/revoke").back().body, std::string("token=rt"));
        QVERIFY(logged("gdrive disconnected"));
        google_->clearRequests();
        test::runTask(link_->disconnect());  // nothing saved: nothing to revoke
        QVERIFY(google_->requests().empty());
        // The second disconnect sends nothing to Google but still pushes an empty connection, so
        // the count goes from one to two.
        QCOMPARE(pushed_.size(), 2);
    }
    void mutedDrivesAreSorted() {
        test::runTask(link_->setMuted({"b", "a"}));
        // Without a connection there is no record to hold the list, so nothing is handed on.
        QVERIFY(pushed_.isEmpty());
        link_->setSaved(saved(3000));
        test::runTask(link_->setMuted({"b", "a"}));
        // Sorted in the link and in the store alike, so the order in which drives were picked does
        // not make two records differ.
        QCOMPARE(link_->saved()->muted, (QStringList{"a", "b"}));
        QCOMPARE(GDriveStore::load()->muted, (QStringList{"a", "b"}));
    }
};

VELMO_TEST_CLASS(GDriveTest)
#include "GDriveTest.moc"
