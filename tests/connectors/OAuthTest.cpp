/*
 * Exercises the OAuth helpers against fake servers on this computer: form bodies, random tokens
 * and the PKCE challenge, the relay poll, and single requests. The relay tests go through one
 * helper, poll, which starts a coroutine on a virtual clock and then moves time and the event loop
 * in turn, so minutes of waiting pass quickly. The single-request tests run the real sender
 * against answers that are too large, redirected or endless. Several tests also count what the
 * server received, because a right result alone would not show an extra request.
 */
#include <QTest>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <set>

#include "connectors/common/OAuth.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/SecureRandom.h"
#include "support/FakeHttpServer.h"
#include "support/FakeRelay.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::FakeRelay;

namespace {

// The order matters: poll turns a value into its name by using it as an index into an array
// written in this same order.
enum class PollError { denied, expired, failed, network };
using PollFailure = ConnectFailure<PollError>;

// How a poll ended: the answer's body, or the error's name.
struct Outcome {
    // Stays false, with `what` empty, when the steps run out first or the coroutine ends with an
    // exception that poll does not catch.
    bool done = false;
    QString what;
};

}  // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name ending in
// _data exists. The tests share no members: each builds its own servers, so scripts and request
// counts start from nothing. poll is outside the slots section and so is not run as a test itself.
class OAuthTest : public QObject {
    Q_OBJECT

    // Runs the relay poll against `relay` on a virtual clock, moving time 2 s at a step
    // until the poll ends (or `steps` steps passed); returns the outcome.
    Outcome poll(FakeRelay& relay, const std::string& state, int steps, std::stop_source* stop = nullptr,
                 OAuth::Send send = OAuth::defaultSend()) {
        VirtualClock clock;
        // Seconds become whole milliseconds, so 2.0 is 2000. The clock is held by reference, which
        // is why it is declared before everything that may sleep on it.
        OAuth::Sleep sleep = [&clock](double s, std::stop_token t) { return clock.sleep(qint64(s * 1000), t); };
        QUrl address = OAuth::appending(relay.url(), QStringLiteral("notion/token"));
        address.setQuery(QStringLiteral("state=") + QString::fromStdString(state));
        Outcome outcome;
        // The lambda captures nothing and takes its inputs by value, so they are copied into the
        // coroutine's frame and last across its suspensions. Only `out` is a reference, to the
        // caller's local.
        auto run = [](OAuth::Send send, OAuth::Sleep sleep, QUrl address, std::stop_token token,
                      Outcome& out) -> QCoro::Task<void> {
            try {
                auto polling = OAuth::pollRelay<PollError>(send, sleep, address, token);
                const OAuthAnswer got = co_await std::move(polling);
                out.what = QString::number(got.status) + QLatin1Char(' ') + QString::fromUtf8(got.body);
            } catch (const PollFailure& f) {
                // Indexed by the PollError value: expired is 1 and gives "expired". A new
                // enumerator needs an entry here at the same position.
                static const char* names[] = {"denied", "expired", "failed", "network"};
                out.what = QString::fromLatin1(names[int(f.error)]);
            } catch (const Cancelled&) {
                out.what = QStringLiteral("cancelled");
            }
            out.done = true;
        };
        // Stands in when the caller passes no stop source. Nothing requests a stop on it, so such
        // a poll ends by an answer, an error or the step limit.
        std::stop_source own;
        auto task = run(send, sleep, address, (stop ? *stop : own).get_token(), outcome);
        for (int i = 0; i < steps && !outcome.done; ++i) {
            // Counted before time moves, so that the wait below can tell this step's request from
            // the earlier ones.
            const int before = relay.pickups("/notion/token", state);
            clock.advance(2000);
            // Wait for the request this step sent, and for its answer to be read.
            test::waitUntil([&] { return outcome.done || relay.pickups("/notion/token", state) > before; }, 3000);
            // A counted pickup only means that the relay saw the request. The client still needs
            // turns of the event loop to read the answer.
            test::drainEvents(20);
            // The next sleep must be registered before the next advance. Otherwise time would move
            // with no timer to fire, and that step would pass without a request.
            test::waitUntil([&] { return outcome.done || clock.pendingTimers() > 0; }, 3000);
        }
        return outcome;
    }

private slots:
    void formBodies_data() {
        QTest::addColumn<QStringList>("pairs");  // key, value, key, value, ...
        QTest::addColumn<QByteArray>("body");
        // The body comes out sorted by key, so "a" leads although "b" was given first. A plus
        // inside a value becomes %2B and a space becomes %20, not a plus sign.
        QTest::newRow("plus and space") << QStringList{"b", "x y", "a", "1+1"} << QByteArray("a=1%2B1&b=x%20y");
        QTest::newRow("refresh order") << QStringList{"refresh_token", "r", "grant_type", "refresh_token", "client_id", "c"}
                                       << QByteArray("client_id=c&grant_type=refresh_token&refresh_token=r");
        QTest::newRow("ampersand") << QStringList{"a&b", "c&d"} << QByteArray("a%26b=c%26d");
        // An equals sign is escaped in a key but kept in a value, so the first bare "=" of a pair
        // is the one that separates the two.
        QTest::newRow("equals in a key") << QStringList{"a=b", "c=d"} << QByteArray("a%3Db=c=d");
        QTest::newRow("kept punctuation") << QStringList{"redirect_uri", "https://r.example/cb?x=1"}
                                          << QByteArray("redirect_uri=https://r.example/cb?x=1");
        // Two Korean syllables are three UTF-8 bytes each, which gives six escapes.
        QTest::newRow("utf-8") << QStringList{"name", "회의"} << QByteArray("name=%ED%9A%8C%EC%9D%98");
        // "B" is U+0042, "b" U+0062 and "é" U+00E9, so capitals come before small letters and the
        // accented key comes last. A sort that follows a language's alphabet would give another
        // order.
        QTest::newRow("code-point order") << QStringList{"b", "2", "B", "1", "é", "3"} << QByteArray("B=1&b=2&%C3%A9=3");
        QTest::newRow("empty") << QStringList{} << QByteArray();
    }
    void formBodies() {
        QFETCH(QStringList, pairs);
        QFETCH(QByteArray, body);
        QMap<QString, QString> params;
        // Takes the list two at a time: four strings make two entries. The bound `i + 1` keeps a
        // last key without a value from reading past the end, and an empty list gives an empty
        // map.
        for (int i = 0; i + 1 < pairs.size(); i += 2)
            params.insert(pairs[i], pairs[i + 1]);
        const OAuthRequest request = OAuth::form(QUrl("https://x.example/token"), params);
        QCOMPARE(request.body, body);
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.header("content-type"), QByteArray("application/x-www-form-urlencoded"));
        // Exactly one header, so a form carries the content type and nothing that the caller did
        // not add.
        QCOMPARE(request.headers.size(), 1);
        QCOMPARE(request.timeoutSeconds, 30);
    }

    void randomStringsAndTheChallenge() {
        // The lengths are those of base64url without padding, four characters for three bytes: 48
        // bytes give 64 and 24 give 32. 32 bytes would take 44 with one "=" at the end, so 43
        // remain, and zero bytes give an empty string.
        for (const auto& [bytes, chars] : std::vector<std::pair<int, int>>{{48, 64}, {32, 43}, {24, 32}, {0, 0}}) {
            const QString r = SecureRandom::token(bytes);
            QCOMPARE(r.size(), chars);
            QVERIFY(!r.contains('+') && !r.contains('/') && !r.contains('='));
        }
        // Two draws of 256 random bits do not repeat in practice, so equal strings would mean a
        // constant or reseeded source.
        QVERIFY(SecureRandom::token(32) != SecureRandom::token(32));
        // RFC 7636, appendix B.
        QCOMPARE(OAuth::challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
                 QString("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    }

    void pollEndings() {
        FakeRelay relay;
        // 149 pending answers come before the real one, so the outcome arrives at the 150th
        // request, the last one that the poll makes.
        relay.script("/notion/token", "s149", 149, FakeRelay::Reply{200, R"({"code":"c1"})"});
        QCOMPARE(poll(relay, "s149", 200).what, QString(R"(200 {"code":"c1"})"));
        QCOMPARE(relay.pickups("/notion/token", "s149"), 150);

        // The 150th pending answer ends the wait, and nothing is asked after it.
        Outcome expired = poll(relay, "never", 200);
        QCOMPARE(expired.what, QString("expired"));
        QCOMPARE(relay.pickups("/notion/token", "never"), 150);
    }

    // Only pending is handled inside the poll; any other status comes back as an answer for the
    // caller to judge. The body naming "denied" is therefore expected as "500 ..." and not as the
    // error name that poll would report for PollError::denied.
    void pollHandsOnEveryOtherAnswer() {
        FakeRelay relay;
        relay.script("/notion/token", "denied", 0, FakeRelay::Reply{500, R"({"error":"denied"})"});
        relay.script("/notion/token", "missing", 0, FakeRelay::Reply{404, "nope"});
        QCOMPARE(poll(relay, "denied", 5).what, QString(R"(500 {"error":"denied"})"));
        QCOMPARE(poll(relay, "missing", 5).what, QString("404 nope"));
    }

    // A relay that does not answer for a moment (refused, cut, too slow) is asked again: the
    // attempt goes on to the relay's answer, and failures count toward the expiry.
    void aTransportFailureIsAskedAgain() {
        FakeRelay relay;
        relay.script("/notion/token", "flaky", 11, FakeRelay::Reply{200, R"({"code":"c1"})"});
        int sent = 0;
        // A sender that breaks on its tenth call and otherwise passes the request to the real one.
        // As this is a coroutine, the throw is kept in the task and surfaces where the poll awaits
        // it, like a real network failure.
        OAuth::Send flaky = [&](OAuthRequest r, std::stop_token t) -> QCoro::Task<OAuthAnswer> {
            if (++sent == 10)
                throw std::runtime_error("connection refused");
            auto real = OAuth::defaultSend()(std::move(r), t);
            co_return co_await std::move(real);
        };
        QStringList logged;
        const auto observer = Log::addObserver([&](const QString& line) { logged << line; });
        QCOMPARE(poll(relay, "flaky", 50, nullptr, flaky).what, QString(R"(200 {"code":"c1"})"));
        Log::removeObserver(observer);
        // 11 pending answers, the one that throws and the final answer make 13 calls. The relay
        // sees 12 of them, since the failed call stops before anything is sent.
        QCOMPARE(sent, 13);
        QCOMPARE(relay.pickups("/notion/token", "flaky"), 12);
        QCOMPARE(logged.count("relay: no answer, asking again"), 1);

        // The 150th request in a row without the outcome ends the wait, failures included.
        sent = 0;
        // The state has no script, so the relay keeps it pending. Call 10 fails again because the
        // counter was reset, which leaves 149 pickups out of 150 calls.
        QCOMPARE(poll(relay, "never", 200, nullptr, flaky).what, QString("expired"));
        QCOMPARE(sent, 150);
        QCOMPARE(relay.pickups("/notion/token", "never"), 149);
    }

    // Answers are bounded: a body over 1 MB, announced or not, is no answer; one at the
    // limit is read. The server packs its bodies as the client allows (a long run of one
    // letter packs small), so the cap holds for the unpacked body; without packing, a body
    // over it is refused at its announced length.
    void answerBodiesAreCapped_data() {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("packed");
        QTest::addColumn<bool>("answered");
        // 1024 * 1024 is 1048576 bytes, and the limit itself is still accepted. The next row,
        // 1048577, fixes the boundary from the other side.
        QTest::newRow("at the limit") << 1024 * 1024 << true << true;
        QTest::newRow("one byte over") << 1024 * 1024 + 1 << true << false;
        QTest::newRow("far over") << 16 * 1024 * 1024 << true << false;
        QTest::newRow("at the limit, unpacked") << 1024 * 1024 << false << true;
        QTest::newRow("far over, unpacked") << 16 * 1024 * 1024 << false << false;
    }
    void answerBodiesAreCapped() {
        QFETCH(int, bytes);
        QFETCH(bool, packed);
        QFETCH(bool, answered);
        test::FakeHttpServer server;
        server.on("GET", "/notion/token", FakeRelay::Reply{200, std::string(size_t(bytes), 'x')});
        OAuthRequest request;
        request.url = server.url("/notion/token");
        // Asking for "identity" tells the server not to compress, so the length it announces is
        // the real size of the body.
        if (!packed)
            request.headers.append(qMakePair(QByteArray("Accept-Encoding"), QByteArray("identity")));
        bool failed = false;
        OAuthAnswer got;
        // The captures live in the lambda object and not in the coroutine's frame, so `run` has to
        // stay alive until its task has finished.
        auto run = [&]() -> QCoro::Task<void> {
            try {
                auto sending = OAuth::defaultSend()(request, {});
                got = co_await std::move(sending);
            } catch (const std::exception&) {
                failed = true;
            }
        };
        test::runTask(run());
        QCOMPARE(!failed, answered);
        if (answered)
            QCOMPARE(int(got.body.size()), bytes);
    }

    // A service that sends a keyed read elsewhere (to another host, here another name of this
    // computer) is not followed: the token never reaches the other host, and the redirect is
    // named as the service's own status with its host, not read as the answer asked for.
    void aRedirectIsTheServicesStatusNotAnotherHostsAnswer_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("verb");
        QTest::newRow("302, a keyed GET") << 302 << QByteArray("GET");
        QTest::newRow("307, a keyed GET") << 307 << QByteArray("GET");
        QTest::newRow("308, a keyed GET") << 308 << QByteArray("GET");
        QTest::newRow("301, a form POST") << 301 << QByteArray("POST");
    }
    void aRedirectIsTheServicesStatusNotAnotherHostsAnswer() {
        QFETCH(int, status);
        QFETCH(QByteArray, verb);
        test::FakeHttpServer service;
        test::FakeHttpServer other;
        other.on(verb.toStdString(), "/drive/v3/about", FakeRelay::Reply{200, R"({"user":{"permissionId":"elsewhere"}})"});
        FakeRelay::Reply moved{status, ""};
        moved.headers["Location"] = QStringLiteral("http://localhost:%1/drive/v3/about").arg(other.port()).toStdString();
        service.on(verb.toStdString(), "/drive/v3/about", moved);
        // The form call sets the method and body for the POST row. A default request serves the
        // GET rows, and both then get the same bearer header, the secret that must not travel on.
        OAuthRequest request = verb == "POST" ? OAuth::form(service.url("/drive/v3/about"), {{"token", "t"}}) : OAuthRequest{};
        request.url = service.url("/drive/v3/about");
        request.headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer ya29.token")));
        std::optional<PollFailure> failure;
        bool answered = false;
        auto run = [&]() -> QCoro::Task<void> {
            try {
                auto asking = OAuth::answer<PollError>(OAuth::defaultSend(), request, {});
                co_await std::move(asking);
                answered = true;
            } catch (const PollFailure& f) {
                failure = f;
            }
        };
        test::runTask(run());
        QVERIFY(!answered);
        QVERIFY(failure);
        QCOMPARE(failure->named.kind, HttpFailure::Kind::serviceStatus);
        QCOMPARE(failure->named.party, QStringLiteral("127.0.0.1"));
        QCOMPARE(failure->named.reason, QString::number(status));
        // For status 302 the text ends in "(302)" and names the service with the host that really
        // answered, so a user can tell whose refusal it was.
        QCOMPARE(HttpFailure::partyText(failure->named.kindName(), QStringLiteral("Google Drive"), failure->named.party,
                                        failure->named.reason),
                 QStringLiteral("Google Drive(127.0.0.1)가 요청을 받지 않았어요 (%1)").arg(status));
        QVERIFY(other.requests().empty());
    }

    // An answer that never ends is cut off: a byte at a time, past the whole request's
    // deadline (the poll's 20 s, here 1 s); or without an announced length, past the cap.
    void endlessAnswersAreCutOff_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("drop");  // bytes sent every 100 ms
        QTest::addColumn<int>("deadline");
        // At one byte every 100 ms, 100000 bytes would take 10000 s, close to three hours. Data
        // keeps arriving, so a limit on silence would not end it; the 1 s deadline does.
        QTest::newRow("a byte at a time")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nContent-Type: application/json\r\n\r\n") << 1 << 1;
        // 256 KB at each tick passes 1 MB on the fifth, after about half a second. With no length
        // announced, the cap can only act on the bytes as they are counted.
        QTest::newRow("no announced length") << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n") << 256 * 1024 << 0;
    }
    void endlessAnswersAreCutOff() {
        QFETCH(QByteArray, head);
        QFETCH(int, drop);
        QFETCH(int, deadline);
        QTcpServer endless;
        QVERIFY(endless.listen(QHostAddress::LocalHost));
        QList<QPointer<QTcpSocket>> peers;
        // Each connection gets the head at once and its body from the timer. The server object
        // owns the sockets, so the list holds guarded pointers that turn null if a socket is
        // deleted.
        QObject::connect(&endless, &QTcpServer::newConnection, [&] {
            QTcpSocket* peer = endless.nextPendingConnection();
            peer->write(head);
            peers << peer;
        });
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            // A peer with 1 MB or more still unsent is skipped for that tick, which keeps the
            // buffer from growing when the client stops reading.
            for (const auto& p : peers)
                if (p && p->bytesToWrite() < 1024 * 1024)
                    p->write(QByteArray(drop, 'x'));
        });
        tick.start(100);
        OAuthRequest request;
        request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/notion/token").arg(endless.serverPort()));
        request.timeoutSeconds = 20;
        request.deadlineSeconds = deadline;
        bool done = false;
        bool failed = false;
        auto run = [&]() -> QCoro::Task<void> {
            try {
                auto sending = OAuth::defaultSend()(request, {});
                co_await std::move(sending);
            } catch (const std::exception&) {
                failed = true;
            }
            done = true;
        };
        auto task = run();
        // Either answer, left alone, would take hours.
        QVERIFY(test::waitUntil([&] { return done; }, 60000));
        QVERIFY(failed);
    }

    void cancellingStopsThePoll() {
        FakeRelay relay;
        // During a sleep: nothing is sent.
        std::stop_source stop;
        // Requested before the poll starts, so the first sleep already sees it. Zero pickups then
        // show that the poll sleeps before its first request.
        stop.request_stop();
        QCOMPARE(poll(relay, "asleep", 3, &stop).what, QString("cancelled"));
        QCOMPARE(relay.pickups("/notion/token", "asleep"), 0);

        // During a request: the request is abandoned and nothing follows it.
        std::stop_source during;
        relay.server().on("GET", "/notion/token", FakeRelay::Reply{202, "{}", "application/json", {}, 400});
        OAuth::Send stopping = [&](OAuthRequest r, std::stop_token t) -> QCoro::Task<OAuthAnswer> {
            // The stop comes 50 ms after the poll hands its request over, on the real clock, while
            // virtual time stands still. It therefore interrupts the request and not a sleep.
            QTimer::singleShot(50, [&] { during.request_stop(); });
            auto real = OAuth::defaultSend()(std::move(r), t);
            co_return co_await std::move(real);
        };
        QCOMPARE(poll(relay, "busy", 5, &during, stopping).what, QString("cancelled"));
        QCOMPARE(int(relay.server().requests("GET", "/notion/token").size()), 1);
    }

    void theRelayMustBeSecureOrLocal_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("usable");
        QTest::newRow("https") << "https://relay.example" << true;
        QTest::newRow("loopback") << "http://127.0.0.1:8080" << true;
        QTest::newRow("plain http") << "http://relay.example" << false;
        // The host only begins like the loopback address and is really a name under example.com,
        // so comparing a prefix would let it through.
        QTest::newRow("lookalike") << "http://127.0.0.1.example.com" << false;
        QTest::newRow("not an address") << "::" << false;
    }
    void theRelayMustBeSecureOrLocal() {
        QFETCH(QString, address);
        QFETCH(bool, usable);
        // Each row sets another address in the same process and expects another result, so
        // relayServer has to read the variable when it is called and not keep the first value.
        qputenv("VELMO_RELAY_URL", address.toUtf8());
        QCOMPARE(OAuth::relayServer("notion").has_value(), usable);
        qunsetenv("VELMO_RELAY_URL");
    }
};

VELMO_TEST_CLASS(OAuthTest)
#include "OAuthTest.moc"
#include "platform/SecureRandom.h"
