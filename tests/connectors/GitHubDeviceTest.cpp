// GitHub's device flow against a fake GitHub on 127.0.0.1, with a sleep that records the
// waits and returns at once: the code answer's rules, the polling loop with its interval and
// running total, the failure mapping and the request bodies.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "connectors/github/GitHubDevice.h"
#include "platform/Endpoints.h"
#include "platform/Http.h"
#include "support/FakeGitHub.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::FakeGitHub;
using velmo::test::FakeHttpServer;
using velmo::test::runTask;

// Lets a list of waits travel through QVariant as a data column: polling_data() adds it and
// polling() fetches it back.
Q_DECLARE_METATYPE(QList<qint64>)

namespace {

// The info file and the expected page address in approvalPageEndsInTheClientId() spell this value
// out again, so all of them must change together.
const QString clientID = QStringLiteral("Iv1a2b3c4d5e6f7g8h9i");

// There is no default branch, so a compiler can warn when an enumerator is added. A value outside
// the enum gives an empty string, which matches no expected result.
QString caseName(DeviceFlowError e) {
    switch (e) {
    case DeviceFlowError::expired:
        return QStringLiteral("expired");
    case DeviceFlowError::denied:
        return QStringLiteral("denied");
    case DeviceFlowError::unavailable:
        return QStringLiteral("unavailable");
    case DeviceFlowError::network:
        return QStringLiteral("network");
    }
    return {};
}

// The outcome of a call: the value, "cancelled" or the error's case.
template <typename T>
QString outcome(QCoro::Task<T>&& task, T* value = nullptr) {
    // Turning exceptions into words lets one QCOMPARE cover success and failure alike. Another
    // exception type is not caught here and leaves the helper. The value is written only on
    // success, so after a failure the caller's variable keeps what it held.
    try {
        T v = runTask(std::move(task));
        if (value)
            *value = v;
        return QStringLiteral("ok");
    } catch (const DeviceFlowFailure& f) {
        return caseName(f.error);
    } catch (const Cancelled&) {
        return QStringLiteral("cancelled");
    }
}

FakeHttpServer::Reply json(const QJsonObject& o, int status = 200) {
    return {status, QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString()};
}

}  // namespace

// The tests share two things: a fake server that the client reaches through an environment
// variable, and the list of waits that the replaced sleep fills. QtTest calls init() and cleanup()
// around each test function and each data row, so neither carries over from one row to the next.
class GitHubDeviceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeGitHub> github_;
    // Seconds asked of the sleep made by device(), in call order. No real time passes, so this
    // list is how the tests see the polling pace.
    QList<qint64> waits_;

    // The sleep captures this and is owned by the returned device. In calls such as
    // outcome(device().token(...)) the temporary device lives until the full expression ends,
    // which is after outcome() has run the task, so the coroutine never outlives its lambda.
    GitHubDevice device() {
        GitHubDevice d;
        d.clientID = clientID;
        d.sleep = [this](qint64 seconds, std::stop_token token) -> QCoro::Task<void> {
            // The check comes before the append, so a wait that starts with a stop already
            // requested is not recorded.
            throwIfStopped(token);
            waits_.append(seconds);
            co_return;
        };
        return d;
    }
    // Only the timing varies between tests. The device code dc-1 shows up again in the body that
    // tokenRequestBody() expects.
    DeviceCode code(qint64 expiresIn, qint64 interval) {
        return DeviceCode{QStringLiteral("dc-1"), QStringLiteral("WDJB-MJHT"), QUrl(QStringLiteral("https://github.com/login/device")),
                          expiresIn, interval};
    }

private slots:
    void init() {
        github_ = std::make_unique<FakeGitHub>();
        // This also restores the address after a test that changed or removed the variable.
        qputenv("VELMO_GITHUB_URL", github_->url().toString().toUtf8());
        waits_.clear();
    }
    void cleanup() {
        // Close our kept-alive connections first, so that the fake need not wait them out.
        Http::manager().clearConnectionCache();
        github_.reset();
    }

    // ---- the code request -------------------------------------------------------------

    void codeRequest() {
        DeviceCode got;
        QCOMPARE(outcome(device().start(), &got), QStringLiteral("ok"));
        QCOMPARE(got, (DeviceCode{"dc-1", "WDJB-MJHT", QUrl("https://github.com/login/device"), 900, 5}));
        const auto sent = github_->server().requests("POST", "/login/device/code");
        QCOMPARE(sent.size(), size_t(1));
        // The body is compared byte for byte: the space between the scopes is sent as %20, not as
        // a plus sign, and the colon in read:org stays as it is.
        QCOMPARE(QByteArray::fromStdString(sent[0].body), "client_id=" + clientID.toUtf8() + "&scope=repo%20read:org");
        QCOMPARE(QString::fromStdString(sent[0].header("Accept")), QStringLiteral("application/json"));
        QCOMPARE(QString::fromStdString(sent[0].header("Content-Type")), QStringLiteral("application/x-www-form-urlencoded"));
    }

    void codeAnswers_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("result");
        QTest::addColumn<qint64>("interval");
        // Starts from a complete code answer and changes one field, so a row's result can be put
        // down to that field. An undefined value removes the key, while a JSON null stays in the
        // object as a value.
        const auto with = [](const char* key, const QJsonValue& v) {
            QJsonObject o = FakeGitHub::code();
            if (v.isUndefined())
                o.remove(key);
            else
                o.insert(key, v);
            return QJsonDocument(o).toJson(QJsonDocument::Compact);
        };
        QTest::newRow("fine") << with("interval", 5) << 200 << "ok" << qint64(5);
        // A missing interval falls back to 5. One below 1 is raised to 1, so 0 and -3 both give 1,
        // and one that is not whole, such as 2.5, is treated like a missing one.
        QTest::newRow("no interval") << with("interval", QJsonValue::Undefined) << 200 << "ok" << qint64(5);
        QTest::newRow("interval 0") << with("interval", 0) << 200 << "ok" << qint64(1);
        QTest::newRow("negative interval") << with("interval", -3) << 200 << "ok" << qint64(1);
        QTest::newRow("fractional interval") << with("interval", 2.5) << 200 << "ok" << qint64(5);
        // The presence of an error key decides, not its value: even null rejects an answer whose
        // other fields are complete.
        QTest::newRow("error beside all fields") << with("error", "whatever") << 200 << "unavailable" << qint64(0);
        QTest::newRow("error null") << with("error", QJsonValue::Null) << 200 << "unavailable" << qint64(0);
        QTest::newRow("bad verification_uri") << with("verification_uri", "http://exa mple.com/a b") << 200 << "unavailable" << qint64(0);
        QTest::newRow("empty verification_uri") << with("verification_uri", "") << 200 << "unavailable" << qint64(0);
        QTest::newRow("expires_in as text") << with("expires_in", "900") << 200 << "unavailable" << qint64(0);
        QTest::newRow("no user_code") << with("user_code", QJsonValue::Undefined) << 200 << "unavailable" << qint64(0);
        QTest::newRow("device_code a number") << with("device_code", 7) << 200 << "unavailable" << qint64(0);
        // The body here is a good one, so the status alone causes the failure. The next row shows
        // that success is not limited to 200.
        QTest::newRow("status 500") << with("interval", 5) << 500 << "unavailable" << qint64(0);
        QTest::newRow("status 201 is fine") << with("interval", 5) << 201 << "ok" << qint64(5);
        QTest::newRow("array") << QByteArray("[1,2]") << 200 << "unavailable" << qint64(0);
        QTest::newRow("not JSON") << QByteArray("<html>") << 200 << "unavailable" << qint64(0);
    }
    void codeAnswers() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, result);
        QFETCH(qint64, interval);
        github_->server().on("POST", "/login/device/code", FakeHttpServer::Reply{status, body.toStdString()});
        DeviceCode got;
        QCOMPARE(outcome(device().start(), &got), result);
        // A failed call leaves got untouched, so the 0 in the interval column of the failing rows
        // is not compared.
        if (result == QStringLiteral("ok"))
            QCOMPARE(got.interval, interval);
    }

    void noConnectionIsNetwork() {
        // Bypasses the running fake for port 9, where the test relies on nothing listening. No
        // answer arrives at all, which is the network case; unavailable covers answers that arrive
        // but cannot be used.
        qputenv("VELMO_GITHUB_URL", "http://127.0.0.1:9");
        QCOMPARE(outcome(device().start()), QStringLiteral("network"));
    }

    void approvalPageEndsInTheClientId() {
        QTemporaryDir dir;
        const QString info = dir.filePath("info.json");
        QFile f(info);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"({"githubClientID":"Iv1a2b3c4d5e6f7g8h9i","endpoints":{"github":"https:\/\/github.com"}})");
        // Closing flushes the text to disk before reload() has to read it.
        f.close();
        qputenv("VELMO_BUNDLE_INFO", info.toUtf8());
        // init() has set this variable. It is removed here so that the GitHub address comes from
        // the endpoints entry of the info file.
        qunsetenv("VELMO_GITHUB_URL");
        Endpoints::reload();
        // With no page, value_or() gives an empty QUrl, so the comparison fails cleanly instead of
        // reading an empty optional.
        QCOMPARE(GitHubDevice::approvalPage().value_or(QUrl()),
                 QUrl("https://github.com/settings/connections/applications/Iv1a2b3c4d5e6f7g8h9i"));
        QCOMPARE(GitHubDevice::defaultClientID(), clientID);
        // A malformed identifier counts as none: no page.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(R"({"githubClientID":"short"})");
        f.close();
        Endpoints::reload();
        QVERIFY(!GitHubDevice::approvalPage());
        QCOMPARE(GitHubDevice::defaultClientID(), QString());
        // The temporary directory goes away with this function, so the variable and the loaded
        // settings must stop depending on its file first.
        qunsetenv("VELMO_BUNDLE_INFO");
        Endpoints::reload();
    }

    // ---- polling ----------------------------------------------------------------------

    void pollsUntilTheLifetimeIsUsedUp() {
        // The single answer is repeated for as long as polling goes on.
        github_->setTokenAnswers({"pending"});
        QCOMPARE(outcome(device().token(code(900, 5))), QStringLiteral("expired"));
        // A wait comes before each poll, and a running total equal to the lifetime is still
        // allowed: 180 waits of 5 make exactly 900, while one more would make 905 and ends the
        // loop.
        QCOMPARE(github_->tokenPolls(), size_t(180));
        QCOMPARE(waits_.size(), 180);
        QVERIFY(std::all_of(waits_.begin(), waits_.end(), [](qint64 w) { return w == 5; }));
    }

    void polling_data() {
        QTest::addColumn<qint64>("expiresIn");
        QTest::addColumn<qint64>("interval");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QList<qint64>>("waits");
        QTest::newRow("token at once") << qint64(900) << qint64(5) << QStringList{"tok"} << "ok" << QList<qint64>{5};
        QTest::newRow("pending then token") << qint64(900) << qint64(5) << QStringList{"pending", "pending", "tok"} << "ok"
                                            << QList<qint64>{5, 5, 5};
        // The total is checked before sleeping: 5 is already past 4, so there is no wait and no
        // poll, although a token stands ready.
        QTest::newRow("lifetime below interval") << qint64(4) << qint64(5) << QStringList{"tok"} << "expired" << QList<qint64>{};
        // A total of 5 is not past 5, so one poll goes out. The next total would be 10, which ends
        // the loop without a second wait.
        QTest::newRow("lifetime equal, pending") << qint64(5) << qint64(5) << QStringList{"pending"} << "expired"
                                                 << QList<qint64>{5};
        QTest::newRow("lifetime equal, slow_down") << qint64(5) << qint64(5) << QStringList{"slow_down"} << "expired"
                                                   << QList<qint64>{5};
        // The interval grows from 5 to 10 for the next wait and the total reaches 15, well within
        // 900.
        QTest::newRow("slow_down without interval adds 5") << qint64(900) << qint64(5) << QStringList{"slow_down", "tok"}
                                                           << "ok" << QList<qint64>{5, 10};
        // Here the server's word ends the loop after two waits, long before the lifetime runs out,
        // yet the result is the same as for a lifetime used up.
        QTest::newRow("expired_token") << qint64(900) << qint64(5) << QStringList{"pending", "expired_token"} << "expired"
                                       << QList<qint64>{5, 5};
        QTest::newRow("access_denied") << qint64(900) << qint64(5) << QStringList{"access_denied"} << "denied"
                                       << QList<qint64>{5};
    }
    void polling() {
        QFETCH(qint64, expiresIn);
        QFETCH(qint64, interval);
        QFETCH(QStringList, answers);
        QFETCH(QString, result);
        QFETCH(QList<qint64>, waits);
        github_->setTokenAnswers(answers);
        QString token;
        QCOMPARE(outcome(device().token(code(expiresIn, interval)), &token), result);
        // The waits are compared for failing rows too, which shows when the loop stopped and not
        // just how.
        QCOMPARE(waits_, waits);
        if (result == QStringLiteral("ok"))
            QCOMPARE(token, QStringLiteral("tok"));
    }

    void tokenAnswers_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("result");
        QTest::newRow("token beside an error wins") << QByteArray(R"({"access_token":"tok","error":"access_denied"})") << 200
                                                    << "ok";
        // An empty token counts as no token, and without an error word there is nothing to keep
        // polling for.
        QTest::newRow("empty token, no error") << QByteArray(R"({"access_token":""})") << 200 << "unavailable";
        QTest::newRow("unknown error word") << QByteArray(R"({"error":"incorrect_client_credentials"})") << 200
                                            << "unavailable";
        QTest::newRow("error not a string") << QByteArray(R"({"error":5})") << 200 << "unavailable";
        QTest::newRow("status 500") << QByteArray(R"({"access_token":"tok"})") << 500 << "unavailable";
        QTest::newRow("array") << QByteArray("[]") << 200 << "unavailable";
        // The text holds a token in form encoding, but only a JSON object is accepted.
        QTest::newRow("not JSON") << QByteArray("access_token=tok") << 200 << "unavailable";
    }
    void tokenAnswers() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, result);
        github_->server().on("POST", "/login/oauth/access_token", FakeHttpServer::Reply{status, body.toStdString()});
        // If the loop kept polling after a failing answer, it would run through the 900 seconds
        // and end as expired. A result of unavailable therefore also shows that it gives up.
        QCOMPARE(outcome(device().token(code(900, 5))), result);
    }

    void slowDownTakesTheGivenInterval() {
        // The replies are served in order, one for each poll.
        github_->server().on("POST", "/login/oauth/access_token",
                             std::vector<FakeHttpServer::Reply>{json({{"error", "slow_down"}, {"interval", 12}}),
                                                                json({{"error", "slow_down"}, {"interval", 0}}),
                                                                json({{"access_token", "tok"}})});
        QCOMPARE(outcome(device().token(code(900, 5))), QStringLiteral("ok"));
        // The first wait uses the starting interval, the second the 12 from the server, and the
        // third the 0 raised to 1.
        QCOMPARE(waits_, (QList<qint64>{5, 12, 1}));
        // The running total counts the new interval: 5 + 12 is past a lifetime of 16.
        waits_.clear();
        github_->server().on("POST", "/login/oauth/access_token",
                             std::vector<FakeHttpServer::Reply>{json({{"error", "slow_down"}, {"interval", 12}}),
                                                                json({{"access_token", "tok"}})});
        QCOMPARE(outcome(device().token(code(16, 5))), QStringLiteral("expired"));
        // The loop ends before the 12 second wait begins, so only the first wait is recorded and
        // the waiting token is never fetched.
        QCOMPARE(waits_, (QList<qint64>{5}));
    }

    // A huge interval from the server must not wrap the running total round to a small one.
    void hugeIntervalSaturates() {
        // 9.3e18 lies above the largest qint64, about 9.22e18, so the number cannot be converted
        // as it stands.
        github_->server().on("POST", "/login/oauth/access_token",
                             std::vector<FakeHttpServer::Reply>{json({{"error", "slow_down"}, {"interval", 9.3e18}}),
                                                                json({{"access_token", "tok"}})});
        // Only max itself is past a lifetime of max - 1, so expired needs a total that has stopped
        // at max. A wrapped total would be negative, the loop would go on and the next poll would
        // return the token.
        const qint64 max = std::numeric_limits<qint64>::max();
        QCOMPARE(outcome(device().token(code(max - 1, 5))), QStringLiteral("expired"));
        QCOMPARE(waits_, (QList<qint64>{5}));
        QCOMPARE(GitHubDevice::saturatingAdd(max - 1, 5), max);
        QCOMPARE(GitHubDevice::saturatingAdd(900, 5), qint64(905));
    }

    void tokenRequestBody() {
        // No answers are set, so the fake's own reply gives a token on the first poll and exactly
        // one request is sent.
        QCOMPARE(outcome(device().token(code(900, 5))), QStringLiteral("ok"));
        const auto sent = github_->server().requests("POST", "/login/oauth/access_token");
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(QByteArray::fromStdString(sent[0].body),
                 "client_id=" + clientID.toUtf8() +
                     "&device_code=dc-1&grant_type=urn:ietf:params:oauth:grant-type:device_code");
    }

    void formEscapesValuesOnly() {
        // Pairs come out sorted by key, so a precedes b although b is given first. In values a
        // space becomes %20, é its two UTF-8 bytes %C3%A9, and +, & and = are escaped because they
        // have a meaning in a form. The key k[] keeps its brackets, and the marks in its value
        // pass unchanged.
        QCOMPARE(GitHubDevice::form({{"b", "a+b&c=d"}, {"a", "x y/é"}, {"k[]", "~!$'()*,;:@/?"}}),
                 QByteArray("a=x%20y/%C3%A9&b=a%2Bb%26c%3Dd&k[]=~!$'()*,;:@/?"));
    }

    void cancelDuringAWaitSendsNothingMore() {
        github_->setTokenAnswers({"pending"});
        std::stop_source stop;
        GitHubDevice d = device();
        int calls = 0;
        // Replaces the recording sleep, so waits_ stays empty here. The captured locals outlive
        // the coroutine because outcome() runs it to its end below.
        d.sleep = [&](qint64, std::stop_token token) -> QCoro::Task<void> {
            // The stop is requested before the token is checked, so the third wait itself throws,
            // as if the user had cancelled while it ran.
            if (++calls == 3)
                stop.request_stop();
            throwIfStopped(token);
            co_return;
        };
        QCOMPARE(outcome(d.token(code(900, 5), stop.get_token())), QStringLiteral("cancelled"));
        // Waits and polls alternate: the first two waits are each followed by a poll, and the
        // third throws before its poll is sent.
        QCOMPARE(github_->tokenPolls(), size_t(2));
    }
};

// The class has Q_OBJECT inside a .cpp file, so its moc output has to be included after the class
// definition, as the next line does.
VELMO_TEST_CLASS(GitHubDeviceTest)
#include "GitHubDeviceTest.moc"
