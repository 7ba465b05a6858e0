#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include "account/MemoryTokenStore.h"
#include "connectors/linear/LinearConnect.h"
#include "connectors/linear/LinearLink.h"
#include "connectors/linear/LinearStore.h"
#include "platform/Clock.h"
#include "platform/KoreanParticle.h"
#include "platform/Log.h"
#include "support/FakeProxy.h"
#include "support/FakeRelay.h"
#include "support/TaskTestUtil.h"
#include "support/PlantedFile.h"
#include "support/TestMain.h"
#include "support/TlsStandIn.h"

using namespace velmo;
using velmo::test::FakeHttpServer;
using velmo::test::FakeRelay;
using velmo::test::FakeProxy;

namespace {

const QString linearClientID = QStringLiteral("0123456789abcdef0123456789abcdef");

class RefusingLinearStore final : public TokenStore {
public:
    std::optional<QString> read() const override { return held; }
    void save(const QString&) override { throw std::runtime_error("refused"); }
    void remove() override {}
    std::optional<QString> held;
};

QString linearError(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const LinearConnectFailure& f) {
        return caseName(f.error);
    }
    return QStringLiteral("none");
}

FakeHttpServer::Reply tokens(const std::string& access, const std::string& refresh, int expiresIn = 86'400) {
    return {200, R"({"access_token":")" + access + R"(","refresh_token":")" + refresh + R"(","expires_in":)" +
                     std::to_string(expiresIn) + "}"};
}

}  // namespace

class LinearTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeRelay> relay_;
    std::unique_ptr<FakeHttpServer> linear_;
    std::unique_ptr<VirtualClock> clock_;
    std::shared_ptr<MemoryTokenStore> store_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<LinearLink> link_;
    QList<QUrl> opened_;
    QList<std::optional<LinearConnection>> pushed_;
    int connected_ = 0;
    QStringList log_;
    int observer_ = 0;

    double in(double seconds) const { return LinearConnection::secondsSinceReference(clock_->now()) + seconds; }
    LinearConnection connection(double expiresIn, const QString& refresh = "r1") const {
        return LinearConnection{"t1", refresh, in(expiresIn), "Acme", "org1", {}};
    }
    int refreshes() const { return int(linear_->requests("POST", "/oauth/token").size()); }
    void advance(int steps) {
        for (int i = 0; i < steps; ++i) {
            clock_->advance(2000);
            test::waitUntil([&] { return clock_->pendingTimers() > 0 || link_->phase() != ConnectorPhase::waiting(); });
            test::drainEvents(20);
        }
    }
    QString stateOf(const QUrl& url) const { return QUrlQuery(url).queryItemValue(QStringLiteral("state")); }

private slots:
    void initTestCase() {
        // One server each for the whole class: closing a server waits out its keep-alive.
        relay_ = std::make_unique<FakeRelay>();
        linear_ = std::make_unique<FakeHttpServer>();
    }
    void cleanupTestCase() {
        relay_.reset();
        linear_.reset();
    }
    void init() {
        relay_->server().clearRequests();
        linear_->clearRequests();
        linear_->on("POST", "/oauth/token", FakeHttpServer::Reply{500, "{}"});
        linear_->on("POST", "/oauth/revoke", FakeHttpServer::Reply{200, "{}"});
        linear_->on("POST", "/graphql", FakeHttpServer::Reply{200, R"({"data":{"organization":{"id":"org1","name":"Acme"}}})"});
        clock_ = std::make_unique<VirtualClock>();
        store_ = std::make_shared<MemoryTokenStore>();
        LinearStore::setStore(store_);
        dir_ = std::make_unique<QTemporaryDir>();
        qputenv("VELMO_RELAY_URL", relay_->url().toString().toUtf8());
        qputenv("VELMO_LINEAR_URL", linear_->url().toString().toUtf8());
        qputenv("VELMO_LINEAR_API_URL", linear_->url().toString().toUtf8());
        link_ = std::make_unique<LinearLink>(false);
        link_->setClock(clock_.get());
        link_->now = [this] { return clock_->now(); };
        link_->api.now = [this] { return clock_->now(); };
        link_->api.clientID = linearClientID;
        link_->api.sleep = [this](double s, std::stop_token t) { return clock_->sleep(qint64(s * 1000), t); };
        link_->lock = RefreshLock{dir_->filePath("linear-refresh.lock")};
        link_->marker = RefreshMarker::at(dir_->filePath("linear-refresh.pending"));
        link_->open = [this](const QUrl& u) { opened_.append(u); };
        link_->onConnected = [this] { ++connected_; };
        link_->push = [this](std::optional<LinearConnection> c) -> QCoro::Task<void> {
            pushed_.append(c);
            co_return;
        };
        opened_.clear();
        pushed_.clear();
        connected_ = 0;
        log_.clear();
        observer_ = Log::addObserver([this](const QString& m) { log_.append(m); });
    }
    void cleanup() {
        Log::removeObserver(observer_);
        link_.reset();
        for (const char* v : {"VELMO_RELAY_URL", "VELMO_LINEAR_URL", "VELMO_LINEAR_API_URL"})
            qunsetenv(v);
    }

    // ---- the record ------------------------------------------------------------------------

    void recordsRead_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("read");
        QTest::newRow("complete") << QByteArray(R"({"token":"t","refreshToken":"r","expiresAt":1.5,"muted":["b","a"],"workspace":"W","workspaceID":"w"})") << true;
        QTest::newRow("null workspace") << QByteArray(R"({"token":"t","refreshToken":"r","expiresAt":1,"muted":[],"workspace":null})") << true;
        QTest::newRow("no muted") << QByteArray(R"({"token":"t","refreshToken":"r","expiresAt":1})") << false;
        QTest::newRow("no refresh token") << QByteArray(R"({"token":"t","expiresAt":1,"muted":[]})") << false;
        QTest::newRow("expiry as text") << QByteArray(R"({"token":"t","refreshToken":"r","expiresAt":"1","muted":[]})") << false;
        QTest::newRow("not json") << QByteArray("nope") << false;
    }
    void recordsRead() {
        QFETCH(QByteArray, json);
        QFETCH(bool, read);
        QCOMPARE(LinearConnection::fromJson(json).has_value(), read);
    }
    void recordsRoundTripExactly() {
        const LinearConnection c{"t", "r", 787'000'000.123456789, std::nullopt, std::nullopt, {"T2", "T1"}};
        const QJsonObject o = QJsonDocument::fromJson(c.toJson()).object();
        QVERIFY(!o.contains("workspace") && !o.contains("workspaceID") && o.contains("muted"));
        QCOMPARE(LinearConnection::fromJson(c.toJson()), std::optional(c));
        LinearConnection reordered = c;
        reordered.muted = {"T1", "T2"};
        QVERIFY(!(reordered == c));
        QCOMPARE(LinearConnection::fromJson(R"({"token":"t","refreshToken":"r","expiresAt":1,"muted":[],"workspace":null})")->workspace,
                 std::optional<QString>());
    }

    // ---- the client ------------------------------------------------------------------------

    void authorizeAddress() {
        const QUrl url = link_->api.authorizeURL("S", "C");
        QCOMPARE(url.path(), QString("/oauth/authorize"));
        QCOMPARE(url.query(QUrl::FullyEncoded),
                 "client_id=" + linearClientID + "&redirect_uri=" + relay_->url().toString() + "/linear/callback"
                     "&response_type=code&scope=read&state=S&code_challenge=C&code_challenge_method=S256&prompt=consent&actor=user");
    }
    void formBodiesOfTheGrants() {
        linear_->on("POST", "/oauth/token", tokens("a", "b"));
        test::runTask(link_->api.exchange("the code", "v"));
        test::runTask(link_->api.refresh(connection(100)));
        const auto sent = linear_->requests("POST", "/oauth/token");
        QCOMPARE(QString::fromStdString(sent[0].body),
                 "client_id=" + linearClientID + "&code=the%20code&code_verifier=v&grant_type=authorization_code&redirect_uri=" +
                     relay_->url().toString() + "/linear/callback");
        QCOMPARE(QString::fromStdString(sent[1].body), "client_id=" + linearClientID + "&grant_type=refresh_token&refresh_token=r1");
    }
    void tokenAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("result");
        QTest::newRow("invalid grant") << 400 << QByteArray(R"({"error":"invalid_grant"})") << "refused";
        QTest::newRow("other error") << 400 << QByteArray(R"({"error":"invalid_client"})") << "failed";
        QTest::newRow("error in a 200") << 200 << QByteArray(R"({"error":"x","access_token":"a","refresh_token":"b"})") << "failed";
        QTest::newRow("no refresh token") << 200 << QByteArray(R"({"access_token":"a"})") << "failed";
        QTest::newRow("empty access token") << 200 << QByteArray(R"({"access_token":"","refresh_token":"b"})") << "failed";
        QTest::newRow("no lifetime") << 200 << QByteArray(R"({"access_token":"a","refresh_token":"b"})") << "86399";
        QTest::newRow("lifetime") << 200 << QByteArray(R"({"access_token":"a","refresh_token":"b","expires_in":60})") << "60";
    }
    void tokenAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, result);
        const LinearConnection keeping{"old", "old", 0, "W", "w", {"T"}};
        QString got;
        const QString error = linearError([&] {
            const LinearConnection c = link_->api.pair(body, status, keeping);
            got = QString::number(c.expiresAt - in(0));
            QCOMPARE(c.workspace, keeping.workspace);
            QCOMPARE(c.muted, keeping.muted);
        });
        QCOMPARE(error == "none" ? got : error, result);
    }
    void organizationLookups() {
        linear_->on("POST", "/graphql", std::vector<FakeHttpServer::Reply>{
            {200, R"({"data":{"organization":{"id":"","name":"A"}}})"}, {200, R"({"data":null,"errors":[]})"}, {401, "{}"}});
        const auto ask = [&] { return linearError([&] { test::runTask(link_->api.organization("tok")); }); };
        QCOMPARE(ask(), QString("none"));
        QCOMPARE(ask(), QString("failed"));
        QCOMPARE(ask(), QString("failed"));
        const auto sent = linear_->requests("POST", "/graphql")[0];
        QCOMPARE(sent.body, std::string(R"({"query":"{ organization { id name } }"})"));
        QCOMPARE(sent.body.size(), size_t(40));
        QCOMPARE(sent.header("authorization"), std::string("Bearer tok"));
    }
    void revocationSendsBothEvenAfterAFailure() {
        linear_->on("POST", "/oauth/revoke", std::vector<FakeHttpServer::Reply>{{200, "{}", "application/json", {}, 0, 0}, {200, "{}"}});
        test::runTask(link_->api.revoke(connection(100)));
        const auto sent = linear_->requests("POST", "/oauth/revoke");
        QCOMPARE(sent.size(), size_t(2));
        QCOMPARE(sent[0].body, std::string("token=r1&token_type_hint=refresh_token"));
        QCOMPARE(sent[1].body, std::string("token=t1&token_type_hint=access_token"));
    }

    // ---- the lock and the marker -------------------------------------------------------------

    void theLockWaitsForAnotherProcess() {
        if (QStandardPaths::findExecutable("flock").isEmpty())
            QSKIP("util-linux flock is needed");
        const QString path = dir_->filePath("held.lock");
        QProcess holder;
        holder.start("flock", {path, "sleep", "1"});
        QVERIFY(holder.waitForStarted());
        QVERIFY(test::waitUntil([&] { return QFileInfo::exists(path); }));
        QTest::qWait(100);
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(20);
        int runs = 0;
        QElapsedTimer waited;
        waited.start();
        test::runTask(RefreshLock{path}.run([&]() -> QCoro::Task<void> {
            ++runs;
            co_return;
        }));
        QCOMPARE(runs, 1);
        QVERIFY(waited.elapsed() >= 500);
        QVERIFY(ticks > 10);  // the main thread went on meanwhile
        holder.waitForFinished();
        QCOMPARE(QFileInfo(path).size(), qint64(0));

        // A lock file of our own making is private and stays empty.
        const QString own = dir_->filePath("sub/own.lock");
        test::runTask(RefreshLock{own}.run([&]() -> QCoro::Task<void> {
            ++runs;
            co_return;
        }));
        QCOMPARE(runs, 2);
        QCOMPARE(QFileInfo(own).size(), qint64(0));
        QCOMPARE(QFileInfo(own).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
    }
    void bodiesRunOnceWithoutALock() {
        int runs = 0;
        auto body = [&]() -> QCoro::Task<void> {
            ++runs;
            co_return;
        };
        test::runTask(RefreshLock{}.run(body));
        QFile blocker(dir_->filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        test::runTask(RefreshLock{dir_->filePath("file/under/a/file.lock")}.run(body));
        QCOMPARE(runs, 2);
    }
    void twoOpeningsInOneProcessExcludeEachOther() {
        const RefreshLock lock{dir_->filePath("one.lock")};
        QStringList order;
        bool firstDone = false;
        bool secondDone = false;
        auto first = [&]() -> QCoro::Task<void> {
            order << "first in";
            co_await clock_->sleep(0);  // hold the lock across a turn of the loop
            QTest::qWait(200);
            order << "first out";
        };
        auto second = [&]() -> QCoro::Task<void> {
            order << "second in";
            co_return;
        };
        auto a = [](RefreshLock l, std::function<QCoro::Task<void>()> b, bool& d) -> QCoro::Task<void> {
            auto r = l.run(std::move(b));
            co_await std::move(r);
            d = true;
        }(lock, first, firstDone);
        QVERIFY(test::waitUntil([&] { return order.contains("first in"); }));
        auto b = [](RefreshLock l, std::function<QCoro::Task<void>()> b, bool& d) -> QCoro::Task<void> {
            auto r = l.run(std::move(b));
            co_await std::move(r);
            d = true;
        }(lock, second, secondDone);
        clock_->advance(0);
        QVERIFY(test::waitUntil([&] { return firstDone && secondDone; }));
        QCOMPARE(order, (QStringList{"first in", "first out", "second in"}));
    }
    void theMarkerComesAndGoes() {
        const QString path = dir_->filePath("new/folder/linear-refresh.pending");
        const RefreshMarker marker = RefreshMarker::at(path);
        QVERIFY(!marker.isSet());
        marker.set(true);
        QVERIFY(marker.isSet());
        marker.set(false);
        marker.set(false);
        QVERIFY(!marker.isSet());
    }

    // The marker is Velmo's own file: a link in its place (to a file outside, to a folder)
    // or a FIFO reads as no marker, and setting it makes a file of its own there without
    // emptying or writing what a link points at.
    void theMarkerIsNeverWrittenThroughALink_data() {
        test::PlantedFile::rows();
    }
    void theMarkerIsNeverWrittenThroughALink() {
        QFETCH(QString, kind);
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath("notes.txt");
        {
            QFile f(outside);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("the user's own notes");
        }
        const QString path = dir_->filePath("linear-refresh.pending");
        QVERIFY(test::PlantedFile::plant(kind, path, outside));
        const RefreshMarker marker = RefreshMarker::at(path);
        QCOMPARE(marker.isSet(), kind == test::PlantedFile::regular);
        marker.set(true);
        QVERIFY(marker.isSet());
        QVERIFY(!QFileInfo(path).isSymLink());
        marker.set(false);
        QVERIFY(!marker.isSet());
        QFile f(outside);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("the user's own notes"));
    }

    // ---- the link ------------------------------------------------------------------------------

    void theConnectRoad() {
        linear_->on("POST", "/oauth/token", tokens("a1", "b1"));
        link_->connect();
        QCOMPARE(opened_.size(), 1);
        QCOMPARE(stateOf(opened_[0]).size(), 64);
        relay_->script("/linear/code", stateOf(opened_[0]).toStdString(), 1, FakeRelay::Reply{200, R"({"code":"c1"})"});
        advance(3);
        QCOMPARE(link_->phase(), ConnectorPhase::idle());
        QVERIFY(link_->saved());
        QCOMPARE(link_->saved()->token, QString("a1"));
        QCOMPARE(link_->saved()->workspace, std::optional<QString>("Acme"));
        QCOMPARE(LinearStore::load(), link_->saved());
        QCOMPARE(connected_, 1);
        QCOMPARE(pushed_.size(), 1);
        QVERIFY(log_.contains("linear connected"));
        const QUrlQuery sent(QString::fromStdString(linear_->requests("POST", "/oauth/token")[0].body));
        QCOMPARE(OAuth::challenge(sent.queryItemValue("code_verifier")), QUrlQuery(opened_[0]).queryItemValue("code_challenge"));
    }
    void connectMessages_data() {
        QTest::addColumn<QByteArray>("relayAnswer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("line");
        QTest::newRow("denied") << QByteArray(R"({"error":"denied"})") << "연결하지 않았어요" << "denied";
        QTest::newRow("failed") << QByteArray(R"({"error":"boom"})") << "연결하지 못했어요" << "failed";
        QTest::newRow("refused code") << QByteArray(R"({"code":"c"})") << "Linear 연결이 끊겼어요" << "refused";
    }
    void connectMessages() {
        QFETCH(QByteArray, relayAnswer);
        QFETCH(QString, message);
        QFETCH(QString, line);
        linear_->on("POST", "/oauth/token", FakeHttpServer::Reply{400, R"({"error":"invalid_grant"})"});
        link_->connect();
        relay_->script("/linear/code", stateOf(opened_.last()).toStdString(), 0, FakeRelay::Reply{200, relayAnswer.toStdString()});
        advance(2);
        QCOMPARE(link_->phase(), ConnectorPhase::failed(message));
        QVERIFY(log_.contains("linear connect failed: " + line));
    }
    // Linear's address answering 200 with what is not its answer (a network's sign-in page,
    // or what is not a JSON object) is named as Linear's, with the host, not as a failure
    // to connect of no named cause.
    void anAnswerThatIsNotLinearsIsNamed_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("line");
        QTest::newRow("a sign-in page")
            << QByteArray("<!DOCTYPE html><html><head><title>로그인</title></head></html>") << QByteArray("text/html")
            << "Linear(127.0.0.1) 대신 웹 페이지가 답했어요. 네트워크의 로그인 페이지일 수 있어요"
            << "linear connect failed: failed: the service 127.0.0.1 answered with a web page, not its answer (a "
               "sign-in page of the network may be in the way)";
        QTest::newRow("not a JSON object")
            << QByteArray("[]") << QByteArray("application/json") << "Linear(127.0.0.1)의 답을 읽을 수 없어요"
            << "linear connect failed: failed: the service 127.0.0.1 answered what cannot be read (not a JSON object)";
    }
    void anAnswerThatIsNotLinearsIsNamed() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, type);
        QFETCH(QString, message);
        QFETCH(QString, line);
        linear_->on("POST", "/oauth/token", FakeHttpServer::Reply{200, body.toStdString(), type.toStdString()});
        link_->connect();
        relay_->script("/linear/code", stateOf(opened_.last()).toStdString(), 0, FakeRelay::Reply{200, R"({"code":"c1"})"});
        advance(3);
        QCOMPARE(link_->phase(), ConnectorPhase::failed(message));
        QVERIFY2(log_.contains(line), qPrintable(log_.join(QLatin1Char('\n'))));
        QVERIFY(!link_->saved());
    }
    // A proxy that refuses the tunnel to Linear, asks for a password it refuses or hangs up,
    // and a certificate refused, are named for who failed, in the words every road uses: not
    // as a failure to connect of no named cause.
    void aProxyOrACertificateThatStopsTheConnectIsNamed_data() {
        QTest::addColumn<QString>("row");
        QTest::newRow("a proxy refusing the tunnel") << "403";
        QTest::newRow("a proxy failing as a gateway") << "502";
        QTest::newRow("a proxy hanging up") << "0";
        QTest::newRow("a proxy refusing the password") << "407";
        QTest::newRow("a certificate refused") << "certificate";
    }
    void aProxyOrACertificateThatStopsTheConnectIsNamed() {
        QFETCH(QString, row);
        test::TlsStandIn tls;
        FakeProxy denying;
        FakeProxy asking(true);
        QString message, line;
        const QString proxy = QString::fromLatin1(row == "407" ? asking.address() : denying.address());
        const QString named = KoreanParticle::join(QStringLiteral("프록시 ") + proxy, KoreanParticle::Pair::iGa);
        if (row == "certificate") {
            qputenv("VELMO_LINEAR_API_URL", QByteArray::fromStdString(tls.url()));
            message = "127.0.0.1의 인증서를 믿을 수 없어요 (자체 서명 인증서)";
            line = "linear connect failed: network: the certificate of 127.0.0.1 was refused (self-signed certificate)";
        } else {
            qputenv("VELMO_LINEAR_API_URL", "https://api.linear.test");
            if (row == "407") {
                qputenv("https_proxy", "http://mina:secret@127.0.0.1:" + QByteArray::number(asking.port()));
                message = named + " 비밀번호를 거절했어요";
                line = "linear connect failed: network: the proxy " + proxy + " asks for a password (407)";
            } else {
                denying.setTunnelAnswer(row.toInt());
                qputenv("https_proxy", denying.address());
                message = named + (row == "0" ? " 연결을 끊었어요" : " 연결을 거절했어요 (" + row + ")");
                line = "linear connect failed: network: the proxy " + proxy +
                       (row == "0" ? " hung up before the connection was made" : " refused the connection (" + row + ")");
            }
        }
        const auto unset = qScopeGuard([] { qunsetenv("https_proxy"); });
        link_->connect();
        relay_->script("/linear/code", stateOf(opened_.last()).toStdString(), 0, FakeRelay::Reply{200, R"({"code":"c1"})"});
        advance(3);
        QCOMPARE(link_->phase(), ConnectorPhase::failed(message));
        QVERIFY2(log_.contains(line), qPrintable(log_.join(QLatin1Char('\n'))));
        QVERIFY(!log_.join(QLatin1Char('\n')).contains(QLatin1String("secret")));
        QVERIFY(!link_->saved());
    }
    void noClientNoConnect() {
        link_->api.clientID.clear();
        link_->connect();
        QVERIFY(opened_.isEmpty());
        QCOMPARE(link_->phase(), ConnectorPhase::failed("Linear 연결은 아직 준비 중이에요"));
    }

    void badRelayOpensNothing_data() {
        QTest::addColumn<QString>("relay");
        QTest::newRow("plain http elsewhere") << "http://relay.example.com";
        QTest::newRow("not an address") << "relay";
        QTest::newRow("with a password") << "https://user:pw@relay.example.com";
    }
    void badRelayOpensNothing() {
        QFETCH(QString, relay);
        const QByteArray before = qgetenv("VELMO_RELAY_URL");
        qputenv("VELMO_RELAY_URL", relay.toUtf8());
        link_->connect();
        qputenv("VELMO_RELAY_URL", before);
        QVERIFY(opened_.isEmpty());
        QCOMPARE(link_->phase(), ConnectorPhase::failed("연결하지 못했어요"));
        QVERIFY(log_.contains("linear connect failed: failed"));
    }

    void renewalDecisions_data() {
        QTest::addColumn<double>("left");
        QTest::addColumn<bool>("marker");
        QTest::addColumn<int>("requests");
        QTest::newRow("two hours left") << 7200.0 << false << 0;
        QTest::newRow("59 minutes left") << 3540.0 << false << 1;
        QTest::newRow("marker set") << 7200.0 << true << 1;
    }
    void renewalDecisions() {
        QFETCH(double, left);
        QFETCH(bool, marker);
        QFETCH(int, requests);
        linear_->on("POST", "/oauth/token", tokens("a2", "r2"));
        link_->setSaved(connection(left));
        link_->marker.set(marker);
        test::runTask(link_->fresh(false));
        QCOMPARE(refreshes(), requests);
        if (requests) {
            QCOMPARE(link_->saved()->refreshToken, QString("r2"));
            QCOMPARE(link_->saved()->workspace, std::optional<QString>("Acme"));
            QVERIFY(!link_->marker.isSet());
            QVERIFY(log_.contains("linear token renewed"));
        }
    }
    void anotherProcessesCopyIsAdopted() {
        link_->setSaved(connection(100, "r1"));
        LinearConnection theirs = connection(7200, "r2");
        theirs.token = "theirs";
        LinearStore::save(theirs);
        test::runTask(link_->fresh(false));
        QCOMPARE(refreshes(), 0);
        QCOMPARE(link_->saved(), std::optional(theirs));
        QCOMPARE(pushed_.size(), 1);

        // Not another workspace, nor the same refresh token, nor an expiry that is not later.
        for (const auto& change : std::vector<std::function<void(LinearConnection&)>>{
                 [](LinearConnection& c) { c.workspaceID = "other"; }, [](LinearConnection& c) { c.refreshToken = "mine"; },
                 [&](LinearConnection& c) { c.expiresAt = in(50); }}) {
            linear_->on("POST", "/oauth/token", tokens("fresh", "rf"));
            link_->setSaved(connection(100, "mine"));
            LinearConnection copy = connection(7200, "copy");
            change(copy);
            LinearStore::save(copy);
            const int before = refreshes();
            test::runTask(link_->fresh(false));
            QCOMPARE(refreshes(), before + 1);
            QCOMPARE(link_->saved()->token, QString("fresh"));
        }
    }
    void aJoinedFlightAndTheThrottle() {
        linear_->on("POST", "/oauth/token", FakeHttpServer::Reply{200, R"({"access_token":"a","refresh_token":"b"})", "application/json", {}, 200});
        link_->setSaved(connection(100));
        bool firstDone = false;
        auto first = [](LinearLink* l, bool& d) -> QCoro::Task<void> {
            auto r = l->fresh(false);
            co_await std::move(r);
            d = true;
        }(link_.get(), firstDone);
        test::runTask(link_->fresh(true));
        QVERIFY(test::waitUntil([&] { return firstDone; }));
        QCOMPARE(refreshes(), 1);
        // The engine's refusals: one forced renewal in ten minutes.
        test::runTask(link_->renew());
        test::runTask(link_->renew());
        QCOMPARE(refreshes(), 2);
        clock_->advance(600'000);
        test::runTask(link_->renew());
        QCOMPARE(refreshes(), 3);
    }
    void aRefusalLosesTheConnection() {
        linear_->on("POST", "/oauth/token", FakeHttpServer::Reply{400, R"({"error":"invalid_grant"})"});
        link_->setSaved(connection(100));
        test::runTask(link_->fresh(false));
        QVERIFY(link_->lost());
        QVERIFY(!link_->marker.isSet());
        QVERIFY(log_.contains("linear refresh refused"));
        test::runTask(link_->fresh(true));
        test::runTask(link_->renew());
        QCOMPARE(refreshes(), 1);
    }
    void aDisconnectDuringARenewal_data() {
        QTest::addColumn<bool>("refused");
        QTest::newRow("renewed") << false;
        QTest::newRow("refused") << true;
    }
    void aDisconnectDuringARenewal() {
        QFETCH(bool, refused);
        linear_->on("POST", "/oauth/token", refused ? FakeHttpServer::Reply{400, R"({"error":"invalid_grant"})", "application/json", {}, 300}
                                                    : FakeHttpServer::Reply{200, R"({"access_token":"late","refresh_token":"lr"})", "application/json", {}, 300});
        link_->setSaved(connection(100));
        bool done = false;
        auto renewing = [](LinearLink* l, bool& d) -> QCoro::Task<void> {
            auto r = l->fresh(false);
            co_await std::move(r);
            d = true;
        }(link_.get(), done);
        QVERIFY(test::waitUntil([&] { return refreshes() == 1; }));
        test::runTask(link_->disconnect());
        QVERIFY(test::waitUntil([&] { return done; }));
        QVERIFY(!link_->saved());
        QVERIFY(!link_->lost());  // a stale refusal does not mark anything lost
        QVERIFY(log_.contains("linear: a refresh finished after the connection changed, dropped"));
        QCOMPARE(link_->marker.isSet(), !refused);
        QVERIFY(!store_->read());
        if (!refused) {  // the dropped tokens are revoked, as nothing newer is in use
            QVERIFY(test::waitUntil([&] {
                for (const auto& r : linear_->requests("POST", "/oauth/revoke"))
                    if (r.body.find("token=lr") != std::string::npos)
                        return true;
                return false;
            }));
        }
    }
    void anAttemptAfterItsExchangeStopsOnADisconnect() {
        linear_->on("POST", "/oauth/token", FakeHttpServer::Reply{200, R"({"access_token":"a","refresh_token":"b"})", "application/json", {}, 300});
        link_->connect();
        relay_->script("/linear/code", stateOf(opened_.last()).toStdString(), 0, FakeRelay::Reply{200, R"({"code":"c"})"});
        clock_->advance(2000);
        QVERIFY(test::waitUntil([&] { return refreshes() == 1; }));
        test::runTask(link_->disconnect());
        test::drainEvents(50);
        QTest::qWait(500);
        test::drainEvents(50);
        QVERIFY(!link_->saved());
        QVERIFY(!store_->read());
        QVERIFY(!log_.contains("linear connected"));
        QCOMPARE(pushed_.size(), 1);  // only the disconnect's
    }
    void mutingWhileUnsavedKeepsTheRotatedTokens() {
        auto refusing = std::make_shared<RefusingLinearStore>();
        refusing->held = QString::fromUtf8(LinearConnection{"old", "old", 0, "Acme", "org1", {}}.toJson());
        LinearStore::setStore(refusing);
        linear_->on("POST", "/oauth/token", tokens("rotated", "rr"));
        link_->setSaved(connection(100));
        test::runTask(link_->fresh(false));
        QVERIFY(link_->hasUnsaved());
        test::runTask(link_->setMuted({"T2", "T1"}));
        QCOMPARE(link_->saved()->token, QString("rotated"));
        QCOMPARE(link_->saved()->muted, (QStringList{"T1", "T2"}));
    }
    void aRefusingStoreStillRenews() {
        LinearStore::setStore(std::make_shared<RefusingLinearStore>());
        linear_->on("POST", "/oauth/token", tokens("a2", "r2", 86'400));
        link_->setSaved(connection(100));
        test::runTask(link_->fresh(false));
        QVERIFY(link_->hasUnsaved());
        QVERIFY(log_.contains("linear: the keychain did not take the connection, kept in memory"));
        // A day later the save still fails, yet the token is renewed.
        clock_->advance(86'000'000);
        test::runTask(link_->fresh(false));
        QCOMPARE(refreshes(), 2);
        QCOMPARE(link_->saved()->expiresAt > in(3600), true);
    }
};

VELMO_TEST_CLASS(LinearTest)
#include "LinearTest.moc"
