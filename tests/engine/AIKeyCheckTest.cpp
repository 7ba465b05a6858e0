#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "account/KeychainTokenStore.h"
#include "account/MemoryTokenStore.h"
#include "account/SecretWorker.h"
#include "engine/link/AIKeyCheck.h"
#include "support/Patience.h"
#include "platform/FileWriter.h"
#include "platform/Preferences.h"
#include "platform/UserDefaults.h"
#include "support/FakeHttpServer.h"
#include "support/FakeProxy.h"
#include "support/HangUpHost.h"
#include "support/KeyCheckStage.h"
#include "support/LogWatch.h"
#include "support/SilentHost.h"
#include "support/TlsStandIn.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::FakeHttpServer;
using velmo::test::runTask;
using V = AIKeyCheck::Verdict;

Q_DECLARE_METATYPE(velmo::AIKeyCheck::Verdict)

namespace {

// A service on 127.0.0.1 and a place for the defaults; a check made over them reads the key
// from a memory store.
struct Stage {
    QTemporaryDir dir;
    FakeHttpServer service;
    MemoryTokenStore store;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    QUrl base = service.url(QStringLiteral("/api/v1"));
    int idleMs = 20'000;  // how long the service may say nothing

    std::unique_ptr<AIKeyCheck> check() {
        AIKeyCheck::Seams seams;
        seams.readKey = [this] { return store.read(); };
        seams.service = [this] { return base; };
        seams.defaults = &defaults;
        seams.idleMs = idleMs;
        return std::make_unique<AIKeyCheck>(seams);
    }
    size_t asked() const { return service.requests("GET", "/api/v1/models").size(); }
};

// A proxy on 127.0.0.1 that answers every request, a tunnel's CONNECT included, with 407:
// it wants a password it does not get.
class PasswordProxy {
public:
    PasswordProxy() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~PasswordProxy() {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }

private:
    void serve() {
        while (!stopping_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0)
                continue;
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            QByteArray head;
            char buffer[4096];
            while (!head.contains("\r\n\r\n") && !stopping_) {
                pollfd reading{connection, POLLIN, 0};
                if (::poll(&reading, 1, 50) <= 0)
                    continue;
                const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                head.append(buffer, n);
            }
            const QByteArray answer = "HTTP/1.1 407 Proxy Authentication Required\r\n"
                                      "Proxy-Authenticate: Basic realm=\"proxy\"\r\n"
                                      "Content-Length: 0\r\nConnection: close\r\n\r\n";
            [[maybe_unused]] const ssize_t sent = ::send(connection, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
            ::close(connection);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace

class AIKeyCheckTest : public QObject {
    Q_OBJECT
private slots:
    // A check that gave no verdict says in the log what failed, naming the host or the
    // proxy (without the password it was given), never "no answer" for all alike.
    void notCheckedNamesWhatFailed_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<QString>("line");
        const QString no = QStringLiteral("ai key not checked: ");
        QTest::newRow("name not found") << 0 << int(QNetworkReply::HostNotFoundError) << ""
                                        << no + "the service's address ai.example.org could not be looked up";
        QTest::newRow("refused") << 0 << int(QNetworkReply::ConnectionRefusedError) << ""
                                 << no + "ai.example.org refused the connection";
        QTest::newRow("proxy wants a password (tunnel)")
            << 0 << int(QNetworkReply::ProxyAuthenticationRequiredError) << "http://user:secret@proxy.example.org:3128"
            << no + "the proxy http://proxy.example.org:3128 asks for a password (407)";
        QTest::newRow("proxy wants a password (plain)")
            << 407 << int(QNetworkReply::ProxyAuthenticationRequiredError) << "http://proxy.example.org:3128"
            << no + "the proxy http://proxy.example.org:3128 asks for a password (407)";
        QTest::newRow("timed out") << 0 << int(QNetworkReply::OperationCanceledError) << ""
                                   << no + "no answer from the service in time";
        QTest::newRow("answered") << 503 << int(QNetworkReply::ServiceUnavailableError) << ""
                                  << no + "the service answered 503";
    }
    void notCheckedNamesWhatFailed() {
        QFETCH(int, status);
        QFETCH(int, error);
        QFETCH(QString, proxy);
        QFETCH(QString, line);
        HttpResponse response;
        response.status = status;
        response.error = QNetworkReply::NetworkError(error);
        QCOMPARE(AIKeyCheck::notCheckedLine(response, QUrl("https://ai.example.org/api/v1/models"), QUrl(proxy)), line);
    }

    // The log says what the transport knows, as the screen does, and guesses nothing: a name
    // that could not be looked up (no network at all, or no name server knows it), a computer
    // with no route to it (not "refused the connection"), a proxy that refused the tunnel
    // (not "no answer from the service").
    void notCheckedSaysOnlyWhatIsKnown_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("errorString");
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<QString>("line");
        const QString no = QStringLiteral("ai key not checked: ");
        QTest::newRow("no network") << int(QNetworkReply::HostNotFoundError)
                                    << "Could not resolve host: ai.example.org" << ""
                                    << no + "the service's address ai.example.org could not be looked up (Could not "
                                            "resolve host: ai.example.org)";
        const QString noRoute =
            "Failed to connect to ai.example.org port 443 after 3 ms: Couldn't connect to server (No route to host)";
        QTest::newRow("no route") << int(QNetworkReply::UnknownNetworkError) << noRoute << ""
                                  << no + "ai.example.org could not be reached (" + noRoute + ")";
        QTest::newRow("a proxy's 403 to the tunnel")
            << int(QNetworkReply::ProxyConnectionRefusedError) << HttpFailure::tunnelRefused(403)
            << "http://user:secret@proxy.example.org:3128"
            << no + "the proxy http://proxy.example.org:3128 refused the connection (403)";
        QTest::newRow("a proxy that hung up") << int(QNetworkReply::ProxyConnectionClosedError)
                                              << HttpFailure::tunnelRefused(0) << "http://proxy.example.org:3128"
                                              << no + "the proxy http://proxy.example.org:3128 hung up before the "
                                                      "connection was made";
    }
    void notCheckedSaysOnlyWhatIsKnown() {
        QFETCH(int, error);
        QFETCH(QString, errorString);
        QFETCH(QString, proxy);
        QFETCH(QString, line);
        HttpResponse response;
        response.error = QNetworkReply::NetworkError(error);
        response.errorString = errorString;
        QCOMPARE(AIKeyCheck::notCheckedLine(response, QUrl("https://ai.example.org/api/v1/models"), QUrl(proxy)), line);
    }

    // Only a list of models is the service's answer about the key: a network's sign-in page
    // or a JSON error object with 200 gives no verdict (nothing is kept as "ok"), and neither
    // does a status of no verdict; each is kept as what failed, named with the host, and
    // logged so.
    void onlyAModelListIsAVerdict_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("line");
        const QString page = "<html><head><title>로그인</title></head><body>Wi-Fi</body></html>";
        QTest::newRow("a sign-in page") << 200 << "text/html" << page << int(HttpFailure::Kind::webPage) << "a web page"
                                        << "the service 127.0.0.1 answered with a web page, not its answer (a sign-in "
                                           "page of the network may be in the way)";
        QTest::newRow("a JSON error") << 200 << "application/json" << R"({"error":{"message":"Insufficient credits"}})"
                                      << int(HttpFailure::Kind::unreadable) << "an error: Insufficient credits"
                                      << "the service 127.0.0.1 answered what cannot be read (an error: Insufficient "
                                         "credits)";
        QTest::newRow("an empty object") << 200 << "application/json" << "{}" << int(HttpFailure::Kind::unreadable)
                                         << "not a list of models"
                                         << "the service 127.0.0.1 answered what cannot be read (not a list of models)";
        QTest::newRow("a wrong path") << 404 << "text/plain" << "Not Found" << int(HttpFailure::Kind::serviceStatus)
                                      << "404" << "the service 127.0.0.1 answered 404";
        QTest::newRow("a redirect not followed")
            << 302 << "text/plain" << "" << int(HttpFailure::Kind::serviceStatus) << "302"
            << "the service 127.0.0.1 answered 302";
        // A refusal's or a demand for payment's status is the key's verdict only in the
        // service's error object: a company filter's block page is named as a page, with its
        // status, and anything else as what it is.
        const QString blocked = "<html><head><title>Access denied</title></head><body>Access denied: openrouter.ai "
                                "is blocked by company policy</body></html>";
        for (const int status : {401, 402, 403})
            QTest::addRow("a block page with %d", status)
                << status << "text/html" << blocked << int(HttpFailure::Kind::webPage) << QString::number(status)
                << QStringLiteral("the service 127.0.0.1 answered %1 with a web page, not its answer (a page of the "
                                  "network may be in the way)")
                       .arg(status);
        QTest::newRow("plain text with 401") << 401 << "text/plain" << "Access denied" << int(HttpFailure::Kind::unreadable)
                                             << "401: not JSON"
                                             << "the service 127.0.0.1 answered what cannot be read (401: not JSON)";
        QTest::newRow("JSON without an error with 403")
            << 403 << "application/json" << R"({"blocked":true})" << int(HttpFailure::Kind::unreadable)
            << "403: JSON without an error"
            << "the service 127.0.0.1 answered what cannot be read (403: JSON without an error)";
        QTest::newRow("nothing with 402") << 402 << "application/json" << "" << int(HttpFailure::Kind::unreadable)
                                          << "402: nothing"
                                          << "the service 127.0.0.1 answered what cannot be read (402: nothing)";
    }
    void onlyAModelListIsAVerdict() {
        QFETCH(int, status);
        QFETCH(QString, type);
        QFETCH(QString, body);
        QFETCH(int, kind);
        QFETCH(QString, reason);
        QFETCH(QString, line);
        Stage s;
        s.store.save(QStringLiteral("sk-user"));
        FakeHttpServer::Reply reply{status, body.toStdString(), type.toStdString()};
        if (status == 302)
            reply.headers["Location"] = "http://elsewhere.example.test/models";  // plain http elsewhere: not followed
        s.service.on("GET", "/api/v1/models", reply);
        test::LogWatch log;
        auto check = s.check();
        runTask(check->refresh());
        QCOMPARE(check->verdict(), V::unchecked);
        QCOMPARE(int(check->failure().kind), kind);
        QCOMPARE(check->failure().party, QStringLiteral("127.0.0.1"));
        QCOMPARE(check->failure().reason, reason);
        QCOMPARE(log.starting(QStringLiteral("ai key ")), QStringList{QStringLiteral("ai key not checked: ") + line});
        QVERIFY(!s.defaults.value(Preferences::aiKeyCheck).isObject());
        // The list of models at last is the verdict.
        s.service.on("GET", "/api/v1/models", FakeHttpServer::Reply{200, R"({"data":[{"id":"m"}]})"});
        runTask(check->refresh(true));
        QCOMPARE(check->verdict(), V::works);
        QCOMPARE(int(check->failure().kind), int(HttpFailure::Kind::none));
    }

    // Through a proxy that wants a password, the log names that proxy (not the password it
    // was given) instead of "no answer from the service", and no verdict is kept.
    void aProxyThatAsksForAPasswordIsNamed() {
        PasswordProxy proxy;
        QVERIFY(proxy.port() > 0);
        const QByteArray saved = qgetenv("https_proxy");
        qputenv("https_proxy", "http://user:secret@127.0.0.1:" + QByteArray::number(proxy.port()));
        Stage s;
        s.store.save(QStringLiteral("sk-typo"));
        s.base = QUrl(QStringLiteral("https://ai.example.test/api/v1"));
        test::LogWatch log;
        auto check = s.check();
        runTask(check->refresh());
        if (saved.isNull())
            qunsetenv("https_proxy");
        else
            qputenv("https_proxy", saved);
        QCOMPARE(check->verdict(), V::unchecked);
        QCOMPARE(log.starting("ai key not checked: "),
                 QStringList{QStringLiteral("ai key not checked: the proxy http://127.0.0.1:%1 asks for a password (407)")
                                 .arg(proxy.port())});
        QVERIFY(!log.lines().join('\n').contains("secret"));
        QVERIFY(!s.defaults.value(Preferences::aiKeyCheck).isObject());
    }

    // What kept the service from answering is kept with the key's state and logged naming
    // who failed: the service's certificate (with why), or the proxy (never its password),
    // not "<service> refused the connection" nor a proxy without a name.
    void aCheckNamesWhatKeptTheServiceFromAnswering_data() {
        QTest::addColumn<QString>("row");
        for (const char* row : {"self-signed service", "password proxy", "refusing proxy", "another kind of proxy",
                                "forbidding proxy", "failing gateway proxy", "hanging-up proxy", "silent proxy",
                                "host's own 407", "resetting host"})
            QTest::newRow(row) << QString::fromLatin1(row);
    }
    void aCheckNamesWhatKeptTheServiceFromAnswering() {
        QFETCH(QString, row);
        test::TlsStandIn tls;
        test::HangUpHost resetting(true);
        test::FakeProxy asking(true);
        test::FakeProxy denying;
        const int refusing = test::refusingPort();
        Stage s;
        s.store.save(QStringLiteral("sk-user"));
        s.base = QUrl(QStringLiteral("https://ai.example.test/api/v1"));
        QByteArray proxy;
        HttpFailure::Kind kind;
        QString line;
        if (row == QLatin1String("self-signed service")) {
            s.base = QUrl(QString::fromStdString(tls.url()) + QStringLiteral("/api/v1"));
            kind = HttpFailure::Kind::certificate;
            line = QStringLiteral("the certificate of 127.0.0.1 was refused (");
        } else if (row == QLatin1String("password proxy")) {
            proxy = "http://user:secret@127.0.0.1:" + QByteArray::number(asking.port());
            kind = HttpFailure::Kind::proxyPassword;
            line = QStringLiteral("the proxy http://127.0.0.1:%1 asks for a password (407)").arg(asking.port());
        } else if (row == QLatin1String("refusing proxy")) {
            proxy = "http://user:secret@127.0.0.1:" + QByteArray::number(refusing);
            kind = HttpFailure::Kind::proxyRefused;
            line = QStringLiteral("the proxy http://127.0.0.1:%1 refused the connection").arg(refusing);
        } else if (row == QLatin1String("forbidding proxy") || row == QLatin1String("failing gateway proxy")) {
            const int status = row == QLatin1String("forbidding proxy") ? 403 : 502;
            denying.setTunnelAnswer(status);
            proxy = "http://user:secret@127.0.0.1:" + QByteArray::number(denying.port());
            kind = HttpFailure::Kind::proxyDenied;
            line = QStringLiteral("the proxy http://127.0.0.1:%1 refused the connection (%2)").arg(denying.port()).arg(status);
        } else if (row == QLatin1String("hanging-up proxy")) {
            denying.setTunnelAnswer(0);
            proxy = "http://user:secret@127.0.0.1:" + QByteArray::number(denying.port());
            kind = HttpFailure::Kind::proxyDenied;
            line = QStringLiteral("the proxy http://127.0.0.1:%1 hung up before the connection was made").arg(denying.port());
        } else if (row == QLatin1String("silent proxy")) {
            // It takes the CONNECT and says nothing: the service was never reached.
            denying.setTunnelAnswer(-1);
            s.idleMs = 300;
            proxy = "http://user:secret@127.0.0.1:" + QByteArray::number(denying.port());
            kind = HttpFailure::Kind::proxySilent;
            line = QStringLiteral("the proxy http://127.0.0.1:%1 answered nothing within 0.3 s").arg(denying.port());
        } else if (row == QLatin1String("host's own 407")) {
            // With no proxy on the way, a 407 is the host's status, not a proxy's demand.
            s.base = s.service.url(QStringLiteral("/api/v1"));
            s.service.on("GET", "/api/v1/models", FakeHttpServer::Reply{407, "Proxy Authentication Required", "text/plain"});
            kind = HttpFailure::Kind::serviceStatus;
            line = QStringLiteral("the service 127.0.0.1 answered 407");
        } else if (row == QLatin1String("resetting host")) {
            // The host resets the connection during the TLS handshake: named, not a lost
            // connection.
            s.base = QUrl(QString::fromStdString(resetting.httpsUrl()) + QStringLiteral("/api/v1"));
            kind = HttpFailure::Kind::handshakeReset;
            line = QStringLiteral("127.0.0.1 reset the connection during the TLS handshake");
        } else {
            proxy = "gopher://user:secret@127.0.0.1:2121";
            kind = HttpFailure::Kind::proxyUnusable;
            line = QStringLiteral("the proxy gopher://127.0.0.1:2121 is of a kind that cannot be used");
        }
        const QByteArray saved = qgetenv("https_proxy");
        if (!proxy.isEmpty())
            qputenv("https_proxy", proxy);
        test::LogWatch log;
        auto check = s.check();
        runTask(check->refresh());
        if (saved.isNull())
            qunsetenv("https_proxy");
        else
            qputenv("https_proxy", saved);
        QCOMPARE(check->verdict(), V::unchecked);
        QCOMPARE(int(check->failure().kind), int(kind));
        const QStringList lines = log.starting(QStringLiteral("ai key not checked: "));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QStringLiteral("ai key not checked: ") + line), qPrintable(lines.first()));
        QVERIFY(!log.lines().join('\n').contains("secret"));
        // The words shown (설정 → 계정, the guide) name the same party.
        const QString shown = HttpFailure::partyText(check->failure().kindName(), QStringLiteral("AI 서비스"),
                                                     check->failure().party, check->failure().reason);
        if (row == QLatin1String("host's own 407"))
            QCOMPARE(shown, QStringLiteral("AI 서비스(127.0.0.1)가 요청을 받지 않았어요 (407)"));
        if (row == QLatin1String("resetting host"))
            QCOMPARE(shown, QStringLiteral("AI 서비스(127.0.0.1)가 보안 연결을 맺는 중에 연결을 끊었어요"));
        if (row == QLatin1String("silent proxy")) {
            // The particle follows the port's last digit as read.
            QVERIFY2(shown.startsWith(QStringLiteral("프록시 http://127.0.0.1:%1").arg(denying.port())), qPrintable(shown));
            QVERIFY2(shown.endsWith(QStringLiteral(" 0.3초 동안 답하지 않았어요")), qPrintable(shown));
        }
        QVERIFY(!shown.contains(QLatin1String("인터넷 연결")));
        // An answer at last clears it.
        s.base = s.service.url(QStringLiteral("/api/v1"));
        s.service.on("GET", "/api/v1/models", FakeHttpServer::Reply{500, "{}"});
        runTask(check->refresh(true));
        QCOMPARE(int(check->failure().kind), int(HttpFailure::Kind::none));
    }

    // The service's answer decides; no answer decides nothing and stores nothing.
    void answers_data() {
        QTest::addColumn<int>("status");   // 0: nobody listens at the address
        QTest::addColumn<V>("verdict");
        QTest::addColumn<bool>("stored");
        QTest::newRow("200") << 200 << V::works << true;
        QTest::newRow("401") << 401 << V::refused << true;
        QTest::newRow("403") << 403 << V::refused << true;
        QTest::newRow("402") << 402 << V::spent << true;
        QTest::newRow("500") << 500 << V::unchecked << false;
        QTest::newRow("429") << 429 << V::unchecked << false;
        QTest::newRow("unreachable") << 0 << V::unchecked << false;
    }
    void answers() {
        QFETCH(int, status);
        QFETCH(V, verdict);
        QFETCH(bool, stored);
        Stage s;
        s.store.save(QStringLiteral("sk-typo"));
        if (status == 0) {
            FakeHttpServer gone;
            s.base = gone.url(QStringLiteral("/api/v1"));
        } else {
            s.service.on("GET", "/api/v1/models", FakeHttpServer::Reply{status, test::modelsAnswer(status)});
        }
        auto check = s.check();
        runTask(check->refresh());
        QCOMPARE(check->verdict(), verdict);
        QCOMPARE(s.defaults.value(Preferences::aiKeyCheck).isObject(), stored);
        if (status != 0) {
            const auto asked = s.service.requests("GET", "/api/v1/models");
            QCOMPARE(asked.size(), size_t(1));
            QCOMPARE(asked.front().header("Authorization"), std::string("Bearer sk-typo"));
        }
    }

    // A refused key is refused again after a restart without asking, and the defaults hold
    // its fingerprint, never the key.
    void refusalOutlivesARestartAndKeepsNoKeyInClear() {
        Stage s;
        s.store.save(QStringLiteral("sk-typo-123"));
        s.service.on("GET", "/api/v1/models", FakeHttpServer::Reply{401, R"({"error":"bad key"})"});
        {
            auto first = s.check();
            runTask(first->refresh());
            QCOMPARE(first->verdict(), V::refused);
        }
        QVERIFY(FileWriter::shared().flush(test::kPatienceMs));  // the settings reach the disk off the main thread
        QFile file(s.dir.filePath(QStringLiteral("defaults.json")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        QVERIFY(!written.contains("sk-typo-123"));
        QVERIFY(written.contains(AIKeyCheck::fingerprint(QStringLiteral("sk-typo-123")).toLatin1()));

        UserDefaults reread(s.dir.filePath(QStringLiteral("defaults.json")));
        AIKeyCheck::Seams seams;
        seams.readKey = [&] { return s.store.read(); };
        seams.service = [&] { return s.base; };
        seams.defaults = &reread;
        AIKeyCheck afterRestart(seams);
        runTask(afterRestart.refresh());
        QCOMPARE(afterRestart.verdict(), V::refused);
        QCOMPARE(s.asked(), size_t(1));

        // The user asks: the service is asked again.
        runTask(afterRestart.refresh(true));
        QCOMPARE(s.asked(), size_t(2));
    }

    // A spent credit is a verdict that outlives a restart, shown at once; since credit can
    // be bought without changing the key, each look asks the service again, and an answer
    // that takes the key ends it.
    void aSpentCreditIsAskedAgainUntilTaken() {
        Stage s;
        s.store.save(QStringLiteral("sk-spent"));
        s.service.on("GET", "/api/v1/models", FakeHttpServer::Reply{402, R"({"error":"credit"})"});
        {
            auto first = s.check();
            runTask(first->refresh());
            QCOMPARE(first->verdict(), V::spent);
            QCOMPARE(first->stateName(), QStringLiteral("credit"));
        }
        QCOMPARE(s.asked(), size_t(1));
        auto afterRestart = s.check();
        runTask(afterRestart->refresh());
        // Known at once, without waiting for the service ...
        QCOMPARE(afterRestart->verdict(), V::spent);
        // ... which is asked again after the look.
        QVERIFY(test::waitUntil([&] { return s.asked() == 2 && !afterRestart->asking(); }));
        QCOMPARE(afterRestart->verdict(), V::spent);
        // Credit bought: the next look's question finds the key taken.
        s.service.on("GET", "/api/v1/models", FakeHttpServer::Reply{200, R"({"data":[]})"});
        runTask(afterRestart->refresh());
        QVERIFY(test::waitUntil([&] { return afterRestart->verdict() == V::works; }));
        QCOMPARE(s.asked(), size_t(3));
        auto later = s.check();
        runTask(later->refresh());
        QCOMPARE(later->verdict(), V::works);
        QCOMPARE(s.asked(), size_t(3));
    }

    // A request the service accepted with a key whose credit was spent ends that verdict.
    void aSpentKeyTakenByTheServiceWorks() {
        Stage s;
        s.store.save(QStringLiteral("sk-spent"));
        s.service.on("GET", "/api/v1/models", FakeHttpServer::Reply{402, test::modelsAnswer(402)});
        auto check = s.check();
        runTask(check->refresh());
        QCOMPARE(check->verdict(), V::spent);
        runTask(check->confirm([]() -> QCoro::Task<bool> { co_return true; }));
        QCOMPARE(check->verdict(), V::works);
    }

    // Another key is asked about; removing the key makes it missing.
    void aChangedKeyIsAskedAgain() {
        Stage s;
        s.store.save(QStringLiteral("sk-typo"));
        s.service.on("GET", "/api/v1/models", [](const FakeHttpServer::Request& r) {
            const bool good = r.header("Authorization") == "Bearer sk-good";
            return FakeHttpServer::Reply{good ? 200 : 401, test::modelsAnswer(good ? 200 : 401)};
        });
        auto check = s.check();
        runTask(check->refresh());
        QCOMPARE(check->verdict(), V::refused);
        runTask(check->refresh());
        QCOMPARE(s.asked(), size_t(1));
        s.store.save(QStringLiteral("sk-good"));
        runTask(check->refresh());
        QCOMPARE(check->verdict(), V::works);
        QCOMPARE(s.asked(), size_t(2));
        s.store.remove();
        runTask(check->refresh());
        QCOMPARE(check->verdict(), V::missing);
        QCOMPARE(s.asked(), size_t(2));
    }

    // A keyring that takes the read and answers nothing says nothing of the key: after a few
    // seconds (of the injected clock) the check says it waits on the keyring, a key known
    // before is not called missing, and the keyring's answer ends the wait.
    void aKeyringThatDoesNotAnswerIsNoMissingKey() {
        Stage s;
        VirtualClock clock;
        std::mutex held;
        std::condition_variable changed;
        int mode = 0;  // 0: answers from the store; 1: holds the read; 2: says it had no answer
        std::atomic<int> reads{0};
        AIKeyCheck::Seams seams;
        seams.readKey = [&]() -> std::optional<QString> {
            std::unique_lock lock(held);
            ++reads;
            changed.wait(lock, [&] { return mode != 1; });
            if (mode == 2)
                throw KeychainTokenStore::Failure(KeychainTokenStore::kNoAnswer);
            return s.store.read();
        };
        seams.service = [&] { return s.base; };
        seams.defaults = &s.defaults;
        seams.clock = &clock;
        s.service.on("GET", "/api/v1/models", FakeHttpServer::Reply{200, R"({"data":[]})"});
        s.store.save(QStringLiteral("sk-1"));
        const auto setMode = [&](int m) {
            std::lock_guard lock(held);
            mode = m;
            changed.notify_all();
        };

        // The launch's read held: nothing known, nothing called missing.
        setMode(1);
        auto check = std::make_unique<AIKeyCheck>(seams);
        check->refreshSoon();
        QVERIFY(test::waitUntil([&] { return reads == 1; }));
        clock.advance(SecretWorker::slowAfterMs - 1);
        QVERIFY(!check->keyringSilent());
        clock.advance(1);
        QVERIFY(check->keyringSilent());
        QCOMPARE(check->verdict(), V::unknown);
        setMode(0);
        QVERIFY(test::waitUntil([&] { return check->verdict() == V::works; }));
        QVERIFY(!check->keyringSilent());

        // A later read the keyring took and never answered: the key stays as it was known.
        setMode(2);
        runTask(check->refresh());
        QCOMPARE(check->verdict(), V::works);
        QVERIFY(check->keyringSilent());
        setMode(0);
        runTask(check->refresh());
        QVERIFY(!check->keyringSilent());
    }

    // Without an answer the key is asked about at the next look, and never called working.
    void noAnswerIsAskedAgainLater() {
        Stage s;
        s.store.save(QStringLiteral("sk-1"));
        s.service.on("GET", "/api/v1/models",
                     std::vector<FakeHttpServer::Reply>{{503, "{}"}, {200, R"({"data":[]})"}});
        auto check = s.check();
        runTask(check->refresh());
        QCOMPARE(check->verdict(), V::unchecked);
        runTask(check->refresh());
        QCOMPARE(check->verdict(), V::works);
    }

    // An address the key may not travel to is the verdict, with a key stored or without:
    // nothing is asked, nothing is kept, and the views name the address, not the key.
    void aRefusedAddressIsTheVerdict_data() {
        QTest::addColumn<bool>("stored");
        QTest::newRow("a key stored") << true;
        QTest::newRow("no key") << false;
    }
    void aRefusedAddressIsTheVerdict() {
        QFETCH(bool, stored);
        Stage s;
        if (stored)
            s.store.save(QStringLiteral("sk-lan"));
        s.service.on("GET", "/api/v1/models", FakeHttpServer::Reply{200, R"({"data":[]})"});
        s.base = QUrl(QStringLiteral("http://nas.local:8080/v1"));
        auto check = s.check();
        runTask(check->refresh());
        QCOMPARE(check->verdict(), V::addressRefused);
        QCOMPARE(check->stateName(), QStringLiteral("address"));
        QVERIFY(!s.defaults.value(Preferences::aiKeyCheck).isObject());
        runTask(check->refresh(true));
        QCOMPARE(check->verdict(), V::addressRefused);
        QCOMPARE(s.asked(), size_t(0));
    }

    // A key check answered by another host says nothing about the key: a redirect there (by
    // another name of this computer, or to plain http elsewhere) is not followed, so the key
    // goes nowhere else and no verdict is kept; one to the same host is followed.
    void aRedirectElsewhereIsNoVerdict_data() {
        QTest::addColumn<QString>("location");  // %1: the service's port
        QTest::addColumn<V>("verdict");
        QTest::addColumn<size_t>("elsewhere");  // the requests that reached /elsewhere/models
        QTest::newRow("another host") << "http://localhost:%1/elsewhere/models" << V::unchecked << size_t(0);
        QTest::newRow("plain http elsewhere") << "http://ai.example.invalid/elsewhere/models" << V::unchecked << size_t(0);
        QTest::newRow("the same host") << "http://127.0.0.1:%1/elsewhere/models" << V::works << size_t(1);
    }
    void aRedirectElsewhereIsNoVerdict() {
        QFETCH(QString, location);
        QFETCH(V, verdict);
        QFETCH(size_t, elsewhere);
        Stage s;
        s.store.save(QStringLiteral("sk-user"));
        FakeHttpServer::Reply moved{307, "{}"};
        moved.headers["Location"] = location.arg(s.service.url().port()).toStdString();
        s.service.on("GET", "/api/v1/models", moved);
        s.service.on("GET", "/elsewhere/models", FakeHttpServer::Reply{200, R"({"data":[]})"});
        auto check = s.check();
        runTask(check->refresh());
        QCOMPARE(check->verdict(), verdict);
        QCOMPARE(s.defaults.value(Preferences::aiKeyCheck).isObject(), verdict == V::works);
        const auto reached = s.service.requests("GET", "/elsewhere/models");
        QCOMPARE(reached.size(), elsewhere);
        for (const auto& r : reached)
            QCOMPARE(r.header("Authorization"), std::string("Bearer sk-user"));
    }

    // A key whose list of models went unanswered (a busy service) works once the engine
    // says the service answered a request made with it, provided the stored key is the same
    // before and after the engine's word; the verdict is kept like an answer.
    void aRequestTheServiceTookIsAVerdict_data() {
        QTest::addColumn<bool>("engineTookIt");
        QTest::addColumn<bool>("keyChanges");  // while the engine is asked
        QTest::addColumn<V>("verdict");
        QTest::newRow("taken") << true << false << V::works;
        QTest::newRow("not taken") << false << false << V::unchecked;
        QTest::newRow("taken, but the key changed meanwhile") << true << true << V::unchecked;
    }
    void aRequestTheServiceTookIsAVerdict() {
        QFETCH(bool, engineTookIt);
        QFETCH(bool, keyChanges);
        QFETCH(V, verdict);
        Stage s;
        s.store.save(QStringLiteral("sk-busy"));
        s.service.on("GET", "/api/v1/models", FakeHttpServer::Reply{429, "{}"});
        auto check = s.check();
        runTask(check->refresh());
        QCOMPARE(check->verdict(), V::unchecked);
        int asked = 0;
        runTask(check->confirm([&]() -> QCoro::Task<bool> {
            ++asked;
            if (keyChanges)
                s.store.save(QStringLiteral("sk-other"));
            co_return engineTookIt;
        }));
        QCOMPARE(asked, 1);
        QCOMPARE(check->verdict(), verdict);
        QCOMPARE(s.defaults.value(Preferences::aiKeyCheck).isObject(), verdict == V::works);
        if (verdict == V::works) {
            // Kept: the next launch knows it without asking.
            auto again = s.check();
            runTask(again->refresh());
            QCOMPARE(again->verdict(), V::works);
            QCOMPARE(s.asked(), size_t(1));
        }
    }

    // A stored verdict gives way to the service's next answer with the same key, on any
    // road: a key refused at one launch that the service takes later
    // (the engine's transcription, answer or notes) works, and is kept so for the next
    // launch. A key the engine's service did not take stays as it was.
    void aStoredVerdictGivesWayToALaterAnswer_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("engineTookIt");
        QTest::addColumn<V>("verdict");
        QTest::newRow("refused, then taken") << 401 << true << V::works;
        QTest::newRow("refused with 403, then taken") << 403 << true << V::works;
        QTest::newRow("refused, not taken") << 401 << false << V::refused;
    }
    void aStoredVerdictGivesWayToALaterAnswer() {
        QFETCH(int, status);
        QFETCH(bool, engineTookIt);
        QFETCH(V, verdict);
        Stage s;
        s.store.save(QStringLiteral("sk-user"));
        s.service.on("GET", "/api/v1/models", FakeHttpServer::Reply{status, test::modelsAnswer(status)});
        {
            auto first = s.check();
            runTask(first->refresh());
            QCOMPARE(first->verdict(), V::refused);
        }
        // The next launch: the stored verdict, without asking (refused), then the engine's word.
        auto check = s.check();
        runTask(check->refresh());
        QVERIFY(AIKeyCheck::awaitsAcceptance(check->verdict()));
        int asked = 0;
        runTask(check->confirm([&]() -> QCoro::Task<bool> {
            ++asked;
            co_return engineTookIt;
        }));
        QCOMPARE(asked, 1);
        QCOMPARE(check->verdict(), verdict);
        if (verdict == V::works) {
            QCOMPARE(AIKeyCheck::remembered(s.defaults.value(Preferences::aiKeyCheck),
                                            AIKeyCheck::fingerprint(QStringLiteral("sk-user"))),
                     std::optional<V>(V::works));
            auto later = s.check();
            runTask(later->refresh());
            QCOMPARE(later->verdict(), V::works);
        }
    }

    // A host that refuses the connection, closes it without a status, or takes the request
    // and says nothing past the check's bound, is named with the key's state (and so on the
    // screen) and in the log, not taken for a lost connection.
    void aHostThatRefusesOrAnswersNothingIsNamed_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("logged");
        QTest::newRow("refuses") << "refusing" << int(HttpFailure::Kind::hostRefused) << ""
                                 << "refused the connection";
        QTest::newRow("answers nothing") << "hanging up" << int(HttpFailure::Kind::noReply) << ""
                                         << "closed the connection without answering";
        QTest::newRow("says nothing") << "silent" << int(HttpFailure::Kind::silent) << "0.3"
                                      << "answered nothing within 0.3 s";
    }
    void aHostThatRefusesOrAnswersNothingIsNamed() {
        QFETCH(QString, host);
        QFETCH(int, kind);
        QFETCH(QString, reason);
        QFETCH(QString, logged);
        test::HangUpHost hangingUp;
        test::SilentHost silent;
        Stage s;
        s.store.save(QStringLiteral("sk-user"));
        s.idleMs = 300;
        s.base = host == QLatin1String("refusing")
                     ? QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(test::refusingPort()))
                     : QUrl(QString::fromStdString(host == QLatin1String("silent") ? silent.url() : hangingUp.url()) +
                            QStringLiteral("/api/v1"));
        test::LogWatch log;
        auto check = s.check();
        runTask(check->refresh());
        QCOMPARE(check->verdict(), V::unchecked);
        QCOMPARE(int(check->failure().kind), kind);
        QCOMPARE(check->failure().party, QStringLiteral("127.0.0.1"));
        QCOMPARE(check->failure().reason, reason);
        QCOMPARE(log.starting(QStringLiteral("ai key not checked: ")),
                 QStringList{QStringLiteral("ai key not checked: 127.0.0.1 ") + logged});
    }

    void modelsUrl_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("models");  // empty: the key is not sent there
        QTest::newRow("https") << "https://openrouter.ai/api/v1" << "https://openrouter.ai/api/v1/models";
        QTest::newRow("trailing slash") << "https://example.com/v1/" << "https://example.com/v1/models";
        QTest::newRow("loopback http") << "http://127.0.0.1:8080/v1" << "http://127.0.0.1:8080/v1/models";
        QTest::newRow("localhost http") << "http://localhost:8080" << "http://localhost:8080/models";
        QTest::newRow("plain http elsewhere") << "http://example.com/v1" << "";
        QTest::newRow("empty") << "" << "";
    }
    void modelsUrl() {
        QFETCH(QString, base);
        QFETCH(QString, models);
        QCOMPARE(AIKeyCheck::modelsUrl(QUrl(base)).toString(), models);
    }

    void keyState_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("path");
        QTest::addColumn<V>("verdict");
        QTest::addColumn<QString>("state");
        const QString keyring = QStringLiteral("secret-service:ai.velmo.openrouter/apiKey");
        QTest::newRow("keyring key refused") << "ok" << keyring << V::refused << "refused";
        QTest::newRow("keyring key works") << "ok" << keyring << V::works << "ok";
        QTest::newRow("keyring key not yet checked") << "ok" << keyring << V::unchecked << "unchecked";
        QTest::newRow("keyring not read yet") << "ok" << keyring << V::unknown << "ok";
        QTest::newRow("engine refused first") << "refused" << keyring << V::works << "refused";
        QTest::newRow("engine has none") << "missing" << "app:openrouter" << V::refused << "missing";
        QTest::newRow("the account's token") << "ok" << "app:openrouter" << V::refused << "ok";
        QTest::newRow("the account's token, key unchecked") << "ok" << "app:openrouter" << V::unchecked << "ok";
        QTest::newRow("a key file") << "ok" << "~/.config/velmo/openrouter.key" << V::refused << "refused";
        QTest::newRow("out of credit") << "credit" << keyring << V::refused << "credit";
        QTest::newRow("keyring key out of credit") << "ok" << keyring << V::spent << "credit";
        QTest::newRow("the account's token, key out of credit") << "ok" << "app:openrouter" << V::spent << "ok";
        QTest::newRow("address refused, keyring key") << "ok" << keyring << V::addressRefused << "address";
        QTest::newRow("address refused, no key") << "missing" << "app:openrouter" << V::addressRefused << "address";
        QTest::newRow("address refused, the account's token") << "ok" << "app:openrouter" << V::addressRefused << "ok";
    }
    void keyState() {
        QFETCH(QString, engine);
        QFETCH(QString, path);
        QFETCH(V, verdict);
        QFETCH(QString, state);
        QCOMPARE(AIKeyCheck::keyState(engine, path, verdict), state);
    }

    void remembered() {
        const QString print = AIKeyCheck::fingerprint(QStringLiteral("k"));
        QCOMPARE(print.size(), 64);
        QCOMPARE(AIKeyCheck::remembered(AIKeyCheck::record(print, V::refused), print), std::optional<V>(V::refused));
        QCOMPARE(AIKeyCheck::remembered(AIKeyCheck::record(print, V::works), print), std::optional<V>(V::works));
        QCOMPARE(AIKeyCheck::remembered(AIKeyCheck::record(print, V::spent), print), std::optional<V>(V::spent));
        QCOMPARE(AIKeyCheck::remembered(AIKeyCheck::record(print, V::refused), QStringLiteral("other")), std::nullopt);
        QCOMPARE(AIKeyCheck::remembered(QJsonValue(QStringLiteral("refused")), print), std::nullopt);
        QCOMPARE(AIKeyCheck::remembered(QJsonObject{{"fingerprint", print}, {"verdict", "maybe"}}, print), std::nullopt);
    }
};

VELMO_TEST_CLASS(AIKeyCheckTest)
#include "AIKeyCheckTest.moc"
