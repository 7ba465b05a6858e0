// ctest-labels: serial
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include "AccountTestUtil.h"
#include "account/AccountServer.h"
#include "support/FakeAccountServer.h"
#include "support/PeakMemory.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::FakeAccountServer;
using velmo::test::runTask;
using Reply = velmo::test::FakeHttpServer::Reply;

namespace {

// The outcome of an operation: "ok", or the error's name.
template <typename T>
QString outcome(QCoro::Task<T>&& task) {
    // A failure inside the task comes out of runTask as an AccountFailure and becomes a word, so
    // that a table row can name the result it expects. Other exception types are not caught here.
    try {
        runTask(std::move(task));
        return QStringLiteral("ok");
    } catch (const AccountFailure& f) {
        switch (f.error) {
        case AccountError::signedOut:
            return QStringLiteral("signedOut");
        case AccountError::network:
            return QStringLiteral("network");
        case AccountError::failed:
            return QStringLiteral("failed");
        }
    }
    // Reached only when the error holds a value outside the three cases. No test expects "?", so
    // the comparison then fails.
    return QStringLiteral("?");
}

// An address on which nothing listens.
QUrl refusing() {
    // With no port given, the system picks a free one. Closing the probe leaves that port without
    // a listener, so a connection to it is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    // Read before close(), because a server that no longer listens reports port 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

}  // namespace

// Tests the account client at three levels: the requests it builds without a network, its verdict
// on the answers of a fake server, and the decoding of the account record. A slot whose name ends
// in _data fills the table for the slot named before the suffix, which Qt Test runs once for each
// row.
class AccountServerTest : public QObject {
    Q_OBJECT

private slots:
    void requestsCarryTheirHeadersAndBodies() {
        // This test only builds requests and sends none, so the host need not exist.
        const AccountServer server(QUrl("https://account.example"));
        const AccountRequest exchange = server.request("auth/exchange", "POST", std::nullopt,
                                                       QMap<QString, QString>{{"code", "c1"}});
        QCOMPARE(exchange.url, QUrl("https://account.example/auth/exchange"));
        QCOMPARE(exchange.header("Authorization"), QByteArray());
        // The header names are looked up in differing case here and below, which also pins that
        // the lookup ignores case.
        QCOMPARE(exchange.header("content-type"), QByteArray("application/json"));
        // Compared as parsed objects, so the spacing of the encoded body does not matter.
        QCOMPARE(QJsonDocument::fromJson(exchange.body).object(), QJsonObject({{"code", "c1"}}));
        QCOMPARE(exchange.timeoutSeconds, 20);

        // No body at all (nullopt) must also mean no Content-Type. The empty map in the logout
        // request below is different: it is still a body, sent as {}.
        const AccountRequest me = server.request("me", "GET", QString("t1"), std::nullopt);
        QCOMPARE(me.header("authorization"), QByteArray("Bearer t1"));
        QCOMPARE(me.header("Content-Type"), QByteArray());
        QVERIFY(me.body.isEmpty());

        const AccountRequest logout = server.request("auth/logout", "POST", QString("t1"), QMap<QString, QString>());
        QCOMPARE(logout.body, QByteArray("{}"));
        QCOMPARE(logout.header("Content-Type"), QByteArray("application/json"));

        // A base with a path or a trailing slash gets the path appended as one component.
        QCOMPARE(AccountServer(QUrl("http://127.0.0.1:9/api/")).request("me", "GET", std::nullopt, std::nullopt).url,
                 QUrl("http://127.0.0.1:9/api/me"));
        const QUrl page = server.signInPage(ASignInWith::github, "ab-_12");
        QCOMPARE(page.path(), QString("/auth/github/start"));
        // Compared after full decoding, so the test pins the state's value and not the way it is
        // escaped in the address.
        QCOMPARE(QUrlQuery(page).queryItemValue("state", QUrl::FullyDecoded), QString("ab-_12"));
    }

    // Operations read the same status differently. A 401 with the server's JSON error signs out
    // for me and counts as success for delete, an exchange fails on a 401, and a logout accepts
    // it.
    void whatTheServerSends_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<QString>("expected");

        const QString record = QString::fromStdString(FakeAccountServer::record("active", 1, 10));
        const QString exchange = QString::fromStdString(FakeAccountServer::exchangeReply("t2", record.toStdString()));
        QTest::newRow("me 200") << "me" << 200 << record << 0 << "ok";
        // Signing out needs both the 401 and a JSON object with an "error" key. The other 401 rows
        // for me keep the status but lack that key, and must end as failed so that a filter's page
        // does not end the session.
        QTest::newRow("me 401") << "me" << 401 << R"({"error":"session expired"})" << 0 << "signedOut";
        // A filter's 401 in plain text, or empty, is no word of the server's either.
        QTest::newRow("me 401 empty") << "me" << 401 << "" << 0 << "failed";
        QTest::newRow("me 401 plain text") << "me" << 401 << "Forbidden by policy" << 0 << "failed";
        QTest::newRow("me 401 other JSON") << "me" << 401 << R"({"detail":"no"})" << 0 << "failed";
        // A network's block or sign-in page of that status is no word of the server's.
        QTest::newRow("me 401 web page") << "me" << 401 << "<!DOCTYPE html><html><body>Access denied</body></html>"
                                         << 0 << "failed";
        QTest::newRow("me 403") << "me" << 403 << "" << 0 << "failed";
        // This row and the 201 one carry a valid record, so they can fail only because of their
        // status.
        QTest::newRow("me 500") << "me" << 500 << record << 0 << "failed";
        QTest::newRow("me 201") << "me" << 201 << record << 0 << "failed";
        // Well-formed JSON, but without the month that a record must have, so even a 200 is
        // refused.
        QTest::newRow("me undecodable") << "me" << 200 << "{\"status\":\"active\"}" << 0 << "failed";
        QTest::newRow("me not json") << "me" << 200 << "<html>" << 0 << "failed";
        // The fake holds its answer back for 2500 ms, which has to exceed the time-out of the
        // client from quickServer. The result is network and not failed, because no answer
        // arrived.
        QTest::newRow("me time-out") << "me" << 200 << record << 2500 << "network";
        QTest::newRow("exchange 200") << "exchange" << 200 << exchange << 0 << "ok";
        QTest::newRow("exchange 201") << "exchange" << 201 << exchange << 0 << "failed";
        // Fails instead of signing out: an exchange is made with a code, before there is a session
        // to lose.
        QTest::newRow("exchange 401") << "exchange" << 401 << exchange << 0 << "failed";
        QTest::newRow("exchange no token") << "exchange" << 200 << "{\"account\":" + record + "}" << 0 << "failed";
        QTest::newRow("exchange 500") << "exchange" << 500 << "" << 0 << "failed";
        QTest::newRow("exchange time-out") << "exchange" << 200 << exchange << 2500 << "network";
        QTest::newRow("delete 200") << "delete" << 200 << "" << 0 << "ok";
        // An account the server does not know is as good as deleted, so this 401 is a success. The
        // 401 rows below lack the JSON error, say nothing about the account and therefore fail.
        QTest::newRow("delete 401") << "delete" << 401 << R"({"error":"no such account"})" << 0 << "ok";
        QTest::newRow("delete 401 empty") << "delete" << 401 << "" << 0 << "failed";
        QTest::newRow("delete 401 plain text") << "delete" << 401 << "Forbidden by policy" << 0 << "failed";
        QTest::newRow("delete 401 web page") << "delete" << 401 << "<html><head><title>Sign in</title></head></html>"
                                             << 0 << "failed";
        QTest::newRow("delete 403") << "delete" << 403 << "" << 0 << "failed";
        QTest::newRow("delete 500") << "delete" << 500 << "" << 0 << "failed";
        QTest::newRow("delete time-out") << "delete" << 200 << "" << 2500 << "network";
        // A logout counts as done on a 500 and on a 401 alike; in this table only a missing answer
        // makes it an error.
        QTest::newRow("logout 500") << "logout" << 500 << "" << 0 << "ok";
        QTest::newRow("logout 401") << "logout" << 401 << "" << 0 << "ok";
        QTest::newRow("logout time-out") << "logout" << 200 << "" << 2500 << "network";
    }
    void whatTheServerSends() {
        QFETCH(QString, operation);
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(int, delayMs);
        QFETCH(QString, expected);
        FakeAccountServer fake;
        // The same reply is set for all four operations, so a row needs no word on which path it
        // belongs to.
        const Reply reply{status, body.toStdString(), "application/json", {}, delayMs};
        fake.onMe(reply);
        fake.onExchange(reply);
        fake.onDelete(reply);
        fake.onLogout(reply);
        const AccountServer server = test::quickServer(fake.base());
        QString got;
        if (operation == "me")
            got = outcome(server.me("t1"));
        else if (operation == "exchange")
            got = outcome(server.exchange("c1"));
        else if (operation == "delete")
            got = outcome(server.remove("t1"));
        else
            got = outcome(server.logout("t1"));
        QCOMPARE(got, expected);
    }

    void aRefusedConnectionIsNetwork() {
        // No connection is made here, so there is no status to judge and even logout, which
        // accepts error statuses, reports network.
        const AccountServer server = test::quickServer(refusing());
        QCOMPARE(outcome(server.me("t1")), QString("network"));
        QCOMPARE(outcome(server.exchange("c1")), QString("network"));
        QCOMPARE(outcome(server.remove("t1")), QString("network"));
        QCOMPARE(outcome(server.logout("t1")), QString("network"));
    }

    // A server that answers without end is cut near the cap while the answer arrives: no
    // answer (network), little more than the cap held, and the event loop keeps turning.
    void anEndlessAnswerIsCutNearTheCap() {
        FakeAccountServer fake;
        Reply endless{200, std::string(16 * 1024, ' ')};
        endless.endless = true;
        fake.onMe(endless);
        // Built directly and not through quickServer, whose shorter time-out could end the
        // exchange before the cap does.
        const AccountServer server(fake.base());

        int turns = 0;
        // A timer with interval zero fires on the passes of the event loop, so turns counts them.
        QTimer turning;
        turning.setInterval(0);
        connect(&turning, &QTimer::timeout, this, [&turns] { ++turns; });
        turning.start();
        // The first exchange sets the network thread and its libraries up; not measured.
        QCOMPARE(outcome(server.logout("t1")), QString("ok"));
        // Created after the first exchange, so that the growth is measured from a process already
        // warmed up.
        test::PeakMemory memory;
        QCOMPARE(outcome(server.me("t1")), QString("network"));
        // The 8 * 1024 * 1024 term allows 8,388,608 bytes above the cap, since the process also
        // takes memory for things other than the answer itself.
        QVERIFY2(memory.growth() < AccountServer::maxAnswerBytes + 8 * 1024 * 1024,
                 qPrintable(QStringLiteral("grew by %1 bytes").arg(memory.growth())));
        QVERIFY(turns > 0);
    }

    void theWireCarriesTheProtocol() {
        // Looks at what the fake received, where the first test looks at the request objects. A
        // header or body lost between building and sending would show up only here.
        FakeAccountServer fake;
        fake.onExchange(Reply{200, FakeAccountServer::exchangeReply("t2", FakeAccountServer::record("waiting", 2.5, 10))});
        fake.onMe(Reply{200, FakeAccountServer::record("active")});
        fake.onDelete(Reply{200, ""});
        const AccountServer server(fake.base());
        // runTask waits for each task to end, so the fake records the four requests in the order
        // that the indexes below rely on.
        const auto [token, info] = runTask(server.exchange("code 1"));
        QCOMPARE(token, QString("t2"));
        QCOMPARE(info.status, QString("waiting"));
        // A spent amount of 2.5 shows that the fraction survives decoding; a whole number would
        // not.
        QCOMPARE(info.month.spentUsd, 2.5);
        runTask(server.me("t2"));
        runTask(server.remove("t2"));
        // No reply was set for logout in this test, so the fake answers it with its own default.
        runTask(server.logout("t2"));

        const auto sent = fake.http.requests();
        // QCOMPARE wants both sides to have the same type, hence the cast of the size.
        QCOMPARE(int(sent.size()), 4);
        QCOMPARE(sent[0].method + " " + sent[0].path, std::string("POST /auth/exchange"));
        // The exchange is what yields the token, so it must go out without one. The test then
        // passes t2 to the later calls itself.
        QCOMPARE(sent[0].header("authorization"), std::string());
        QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(sent[0].body)).object(),
                 QJsonObject({{"code", "code 1"}}));
        QCOMPARE(sent[1].method + " " + sent[1].path, std::string("GET /me"));
        QCOMPARE(sent[1].header("authorization"), std::string("Bearer t2"));
        QCOMPARE(sent[1].header("content-type"), std::string());
        QCOMPARE(sent[2].method + " " + sent[2].path, std::string("DELETE /me"));
        QCOMPARE(sent[2].header("authorization"), std::string("Bearer t2"));
        QVERIFY(sent[2].body.empty());
        QCOMPARE(sent[3].method + " " + sent[3].path, std::string("POST /auth/logout"));
        QCOMPARE(sent[3].body, std::string("{}"));
        QCOMPARE(sent[3].header("content-type"), std::string("application/json"));
    }

    // The email, analyticsId and limit columns are compared only for rows that decode, so the
    // failing rows leave them empty or zero.
    void decoding_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("analyticsId");
        QTest::addColumn<double>("limit");

        // Holds only the month member, with no comma or outer braces, so each row that uses it has
        // to supply those.
        const QString month = R"("month":{"spent_usd":1,"limit_usd":10})";
        QTest::newRow("snake case") << R"({"status":"active","email":"a@b","analytics_id":"x",)" + month + "}" << true
                                    << "a@b" << "x" << 10.0;
        // The camel-case spelling of the keys must decode as well as the snake-case one. The limit
        // of 7.5 differs from the 10 used above, so a fixed figure could not pass both rows.
        QTest::newRow("own keys") << R"({"status":"active","analyticsId":"y","month":{"spentUsd":1,"limitUsd":7.5}})"
                                  << true << "" << "y" << 7.5;
        // Optional keys may be missing here or null in the next row; both leave no value, which
        // the test reads as an empty string.
        QTest::newRow("optional keys missing") << R"({"status":"none",)" + month + "}" << true << "" << "" << 10.0;
        QTest::newRow("optional null") << R"({"status":"active","email":null,"name":null,)" + month + "}" << true << ""
                                       << "" << 10.0;
        // A status word the client does not know must not cost the whole record.
        QTest::newRow("unknown status kept") << R"({"status":"paused",)" + month + "}" << true << "" << "" << 10.0;
        QTest::newRow("extra keys") << R"({"status":"active","plan":{"x":1},)" + month + "}" << true << "" << ""
                                    << 10.0;
        QTest::newRow("integers serve") << R"({"status":"active","month":{"spent_usd":0,"limit_usd":20}})" << true
                                        << "" << "" << 20.0;
        QTest::newRow("no status") << "{" + month + "}" << false << "" << "" << 0.0;
        QTest::newRow("status null") << R"({"status":null,)" + month + "}" << false << "" << "" << 0.0;
        QTest::newRow("no month") << R"({"status":"active"})" << false << "" << "" << 0.0;
        QTest::newRow("month without limit") << R"({"status":"active","month":{"spent_usd":1}})" << false << ""
                                             << "" << 0.0;
        // A number in quotes is not converted, and the whole record is refused.
        QTest::newRow("limit as text") << R"({"status":"active","month":{"spent_usd":1,"limit_usd":"10"}})" << false
                                       << "" << "" << 0.0;
        // An optional key may be absent or null, but one that is present with the wrong type still
        // makes the record fail.
        QTest::newRow("email of wrong type") << R"({"status":"active","email":5,)" + month + "}" << false << ""
                                             << "" << 0.0;
        QTest::newRow("an array") << "[]" << false << "" << "" << 0.0;
    }
    void decoding() {
        QFETCH(QString, json);
        QFETCH(bool, decodes);
        QFETCH(QString, email);
        QFETCH(QString, analyticsId);
        QFETCH(double, limit);
        const std::optional<AccountInfo> info = AccountInfo::fromBody(json.toUtf8());
        QCOMPARE(info.has_value(), decodes);
        // A refused row ends here, since reading through an empty optional is undefined behaviour.
        if (!info)
            return;
        QCOMPARE(info->email.value_or(QString()), email);
        QCOMPARE(info->analyticsId.value_or(QString()), analyticsId);
        QCOMPARE(info->month.limitUsd, limit);
    }
};

VELMO_TEST_CLASS(AccountServerTest)
#include "AccountServerTest.moc"
