// ctest-labels: serial
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "platform/DesktopProxy.h"
#include "platform/Http.h"
#include "platform/HttpLimits.h"
#include "support/FakeHttpServer.h"
#include "support/FakeProxy.h"
#include "support/LogWatch.h"
#include "support/Patience.h"
#include "support/PeakMemory.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::FakeHttpServer;
using velmo::test::FakeProxy;
using velmo::test::PeakMemory;
using velmo::test::runTask;

namespace {

// One thread spinning on each processor for as long as this lives: a loaded machine.
class Burners {
public:
    Burners() {
        const unsigned count = std::max(2u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i)
            threads_.emplace_back([this] {
                unsigned long long n = 0;
                while (!stop_.load(std::memory_order_relaxed))
                    n = n * 6364136223846793005ULL + 1;
                sink_ += n;
            });
    }
    ~Burners() {
        stop_ = true;
        for (auto& t : threads_)
            t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<unsigned long long> sink_{0};
    std::vector<std::thread> threads_;
};

// A manager that holds this thread right after it has made (and so, for a request without
// a body, started) a request: what a loaded machine does when it takes this thread off the
// processor just then.
class HoldingManager : public QNetworkAccessManager {
public:
    std::function<void()> hold;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override {
        QNetworkReply* reply = QNetworkAccessManager::createRequest(op, request, data);
        if (hold)
            hold();
        return reply;
    }
};

// The environment's proxy variables for as long as this lives, every one of them unset
// before and after.
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(const QList<std::pair<const char*, QByteArray>>& set) {
        clear();
        for (const auto& [name, value] : set)
            qputenv(name, value);
    }
    ~ProxyEnvironment() { clear(); }

private:
    static void clear() {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                                 "no_proxy", "NO_PROXY"})
            qunsetenv(name);
    }
};

// Whether this process holds an open socket connected to 127.0.0.1:`port`.
bool holdsConnectionTo(int port) {
    QSet<QByteArray> inodes;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine();  // the heading
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            if (fields.size() < 10)
                continue;
            const QByteArray remote = fields[2];
            const int colon = remote.lastIndexOf(':');
            bool ok = false;
            if (colon > 0 && remote.mid(colon + 1).toInt(&ok, 16) == port && ok && fields[9] != "0")
                inodes.insert(fields[9]);
        }
    }
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        const ssize_t n = ::readlink(fds.filePath(fd).toLocal8Bit().constData(), target, sizeof target - 1);
        const QByteArray link(target, n > 0 ? n : 0);  // "socket:[inode]"
        if (link.startsWith("socket:[") && inodes.contains(link.mid(8, link.size() - 9)))
            return true;
    }
    return false;
}

}  // namespace

class HttpTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { Http::manager().clearConnectionCache(); }

    // Every request takes the environment's proxy, with a body or without: each reaches a
    // name only the proxy knows of through it.
    void everyRequestGoesThroughTheEnvironmentsProxy_data() {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("requestLine");
        QTest::newRow("GET") << QByteArray("GET") << QByteArray() << "http://updates.example.invalid/feed.json"
                             << QByteArray("GET http://updates.example.invalid/feed.json HTTP/1.1");
        QTest::newRow("POST") << QByteArray("POST") << QByteArray("{}") << "http://account.example.invalid/refresh"
                              << QByteArray("POST http://account.example.invalid/refresh HTTP/1.1");
        QTest::newRow("GET https") << QByteArray("GET") << QByteArray() << "https://openrouter.example.invalid/models"
                                   << QByteArray("CONNECT openrouter.example.invalid:443 HTTP/1.1");
        QTest::newRow("POST https") << QByteArray("POST") << QByteArray("{}") << "https://api.example.invalid/ask"
                                    << QByteArray("CONNECT api.example.invalid:443 HTTP/1.1");
    }
    void everyRequestGoesThroughTheEnvironmentsProxy() {
        QFETCH(QByteArray, verb);
        QFETCH(QByteArray, body);
        QFETCH(QString, url);
        QFETCH(QByteArray, requestLine);
        FakeProxy proxy;
        ProxyEnvironment environment({{"http_proxy", proxy.address()}, {"https_proxy", proxy.address()}});
        QNetworkRequest request{QUrl(url)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        const HttpResponse response = runTask(Http::send(request, verb, body, {}, HttpLimits{1024, 0}));
        QCOMPARE(proxy.requestLines(), QList<QByteArray>{requestLine});
        if (QUrl(url).scheme() == QLatin1String("http")) {
            QCOMPARE(response.status, 200);
            QCOMPARE(response.body, QByteArray("proxied"));
        }
    }

    // A proxy of a kind libcurl takes carries every request, with a body or without; every
    // request for a proxy Velmo cannot use fails naming it: none goes direct in its place.
    void aProxyOfAnyKindIsTakenAndNoneIsGoneAround_data() {
        QTest::addColumn<QByteArray>("proxyScheme");
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QByteArray>("heard");  // what the proxy heard; "" for nothing
        QTest::newRow("socks4a, GET") << QByteArray("socks4a") << QByteArray("GET")
                                      << QByteArray("SOCKS4 models.example.invalid");
        QTest::newRow("https, GET") << QByteArray("https") << QByteArray("GET") << QByteArray("TLS");
        QTest::newRow("socks4a, POST") << QByteArray("socks4a") << QByteArray("POST")
                                       << QByteArray("SOCKS4 models.example.invalid");
        QTest::newRow("https, POST") << QByteArray("https") << QByteArray("POST") << QByteArray("TLS");
        QTest::newRow("another kind, GET") << QByteArray("gopher") << QByteArray("GET") << QByteArray();
        QTest::newRow("another kind, POST") << QByteArray("gopher") << QByteArray("POST") << QByteArray();
    }
    void aProxyOfAnyKindIsTakenAndNoneIsGoneAround() {
        QFETCH(QByteArray, proxyScheme);
        QFETCH(QByteArray, verb);
        QFETCH(QByteArray, heard);
        FakeProxy proxy;
        const QByteArray address = proxyScheme + "://127.0.0.1:" + QByteArray::number(proxy.port());
        ProxyEnvironment environment({{"https_proxy", address}});
        const QByteArray body = verb == "POST" ? QByteArray("{}") : QByteArray();
        QNetworkRequest request{QUrl(QStringLiteral("https://models.example.invalid/v1/models"))};
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        const HttpResponse response = runTask(Http::send(request, verb, body, {}, HttpLimits{1024, 0}));
        QCOMPARE(response.status, 0);
        QCOMPARE(proxy.requestLines(), heard.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{heard});
        // Never the name lookup of a request gone direct.
        QVERIFY2(response.error != QNetworkReply::HostNotFoundError, qPrintable(response.errorString));
        if (heard.isEmpty()) {
            QCOMPARE(response.error, QNetworkReply::UnknownProxyError);
            QVERIFY2(response.errorString.contains(QStringLiteral("127.0.0.1:%1").arg(proxy.port())),
                     qPrintable(response.errorString));
        }
    }

    // Where the environment names no proxy, the desktop's settings do (asked off this
    // thread): both transports take their proxy, and one they name that cannot be used fails
    // the request rather than sending it direct.
    void theDesktopsProxyIsTakenWhereTheEnvironmentNamesNone_data() {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<bool>("usable");
        QTest::newRow("GET") << QByteArray("GET") << true;
        QTest::newRow("POST") << QByteArray("POST") << true;
        QTest::newRow("GET, a proxy that cannot be used") << QByteArray("GET") << false;
        QTest::newRow("POST, a proxy that cannot be used") << QByteArray("POST") << false;
    }
    void theDesktopsProxyIsTakenWhereTheEnvironmentNamesNone() {
        QFETCH(QByteArray, verb);
        QFETCH(bool, usable);
        FakeProxy proxy;
        ProxyEnvironment environment({});
        const QString named = (usable ? QStringLiteral("http://127.0.0.1:%1") : QStringLiteral("pac+http://127.0.0.1:%1/wpad.dat"))
                                  .arg(proxy.port());
        QAtomicInt asked = 0;
        QAtomicInt askedHere = 0;
        QThread* const here = QThread::currentThread();
        DesktopProxy::standIn([&](const QUrl& url) {
            ++asked;
            if (QThread::currentThread() == here)
                ++askedHere;
            return url.host() == QLatin1String("desktop.example.invalid") ? named : QString();
        });
        const auto restore = qScopeGuard([] { DesktopProxy::standIn({}); });
        QNetworkRequest request{QUrl(QStringLiteral("http://desktop.example.invalid/feed.json"))};
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        const QByteArray body = verb == "POST" ? QByteArray("{}") : QByteArray();
        const HttpResponse response = runTask(Http::send(request, verb, body, {}, HttpLimits{1024, 0}));
        QVERIFY(asked.loadRelaxed() > 0);
        QCOMPARE(askedHere.loadRelaxed(), 0);
        if (usable) {
            QCOMPARE(proxy.requestLines(), QList<QByteArray>{verb + " http://desktop.example.invalid/feed.json HTTP/1.1"});
            QCOMPARE(response.status, 200);
            QCOMPARE(response.body, QByteArray("proxied"));
        } else {
            QVERIFY(proxy.requestLines().isEmpty());
            QCOMPARE(response.error, QNetworkReply::UnknownProxyError);
            QVERIFY2(response.errorString.contains(named), qPrintable(response.errorString));
        }
    }

    // A redirect that would carry a key or a body to another host (here another name of this
    // computer), or to plain http on another computer, is not followed by either transport:
    // the 3xx is the answer. The same host is followed; a request carrying nothing of this
    // host's may go on elsewhere.
    void redirectsKeepWhatTheyCarryOnTheirHost_data() {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<bool>("key");
        QTest::addColumn<QString>("location");  // %1: the server's port
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("reached");  // requests that reached the redirect's target
        QTest::newRow("GET with the key, another host") << QByteArray("GET") << true << "http://localhost:%1/b" << 307 << 0;
        QTest::newRow("GET with the key, plain http elsewhere")
            << QByteArray("GET") << true << "http://ai.example.invalid/b" << 307 << 0;
        QTest::newRow("GET with the key, same host") << QByteArray("GET") << true << "http://127.0.0.1:%1/b" << 200 << 1;
        QTest::newRow("GET with nothing, another host") << QByteArray("GET") << false << "http://localhost:%1/b" << 200 << 1;
        QTest::newRow("GET with the key in its query, another host")
            << QByteArray("GET") << false << "http://localhost:%1/b?key" << 307 << 0;
        QTest::newRow("GET with a token in its query, another host")
            << QByteArray("GET") << false << "http://localhost:%1/b?access_token" << 307 << 0;
        QTest::newRow("POST, another host") << QByteArray("POST") << false << "http://localhost:%1/b" << 307 << 0;
        QTest::newRow("POST, plain http elsewhere") << QByteArray("POST") << false << "http://ai.example.invalid/b" << 307
                                                    << 0;
        QTest::newRow("POST, same host") << QByteArray("POST") << true << "http://127.0.0.1:%1/b" << 200 << 1;
    }
    void redirectsKeepWhatTheyCarryOnTheirHost() {
        QFETCH(QByteArray, verb);
        QFETCH(bool, key);
        QFETCH(QString, location);
        QFETCH(int, status);
        QFETCH(int, reached);
        ProxyEnvironment environment({});
        FakeHttpServer server;
        // A location ending in "?name" asks for the key under that name in the request's query.
        QUrl from = server.url(QStringLiteral("/a"));
        if (const qsizetype q = location.indexOf(QLatin1Char('?')); q >= 0) {
            from.setQuery(location.mid(q + 1) + QStringLiteral("=sk-user&alt=json"));
            location = location.left(q);
        }
        FakeHttpServer::Reply moved{307, "{}"};
        moved.headers["Location"] = location.arg(server.url().port()).toStdString();
        server.on(verb.toStdString(), "/a", moved);
        server.on(verb.toStdString(), "/b", FakeHttpServer::Reply{200, R"({"at":"b"})"});
        QNetworkRequest request(from);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        if (key)
            request.setRawHeader("Authorization", "Bearer sk-user");
        const QByteArray body = verb == "POST" ? QByteArray(R"({"q":"회의"})") : QByteArray();
        const HttpResponse response = runTask(Http::send(request, verb, body, {}, HttpLimits{1024, 0}));
        QCOMPARE(response.status, status);
        QCOMPARE(int(server.requests(verb.toStdString(), "/b").size()), reached);
        for (const auto& r : server.requests(verb.toStdString(), "/b")) {
            QCOMPARE(r.header("Authorization"), key ? std::string("Bearer sk-user") : std::string());
            if (verb == "POST")
                QCOMPARE(r.body, std::string(R"({"q":"회의"})"));
        }
    }

    // A redirect that would send the request again as a GET without its body (301, 302 and
    // 303 after anything but a GET) is not followed by either transport, even on its own
    // host: the 3xx is the answer, and the place it leads to hears nothing. 307 and 308 keep
    // the request as it was; a GET follows every one.
    void aRedirectThatWouldDropTheBodyIsTheAnswer_data() {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<bool>("withBody");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("followed");
        for (const int code : {301, 302, 303, 307, 308}) {
            const bool keeps = code == 307 || code == 308;
            QTest::newRow(qPrintable(QStringLiteral("GET, %1").arg(code))) << QByteArray("GET") << false << code << true;
            QTest::newRow(qPrintable(QStringLiteral("POST with a body, %1").arg(code)))
                << QByteArray("POST") << true << code << keeps;
            QTest::newRow(qPrintable(QStringLiteral("POST without a body, %1").arg(code)))
                << QByteArray("POST") << false << code << keeps;
        }
    }
    void aRedirectThatWouldDropTheBodyIsTheAnswer() {
        QFETCH(QByteArray, verb);
        QFETCH(bool, withBody);
        QFETCH(int, code);
        QFETCH(bool, followed);
        ProxyEnvironment environment({});
        FakeHttpServer server;
        FakeHttpServer::Reply moved{code, "{}"};
        moved.headers["Location"] = server.url(QStringLiteral("/b")).toString().toStdString();
        server.on(verb.toStdString(), "/a", moved);
        for (const char* method : {"GET", "POST"})
            server.on(method, "/b", FakeHttpServer::Reply{200, R"({"at":"b"})"});
        QNetworkRequest request(server.url(QStringLiteral("/a")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setRawHeader("Authorization", "Bearer sk-user");
        const QByteArray body = withBody ? QByteArray(R"({"q":"회의"})") : QByteArray();
        test::LogWatch log;
        const HttpResponse response = runTask(Http::send(request, verb, body, {}, HttpLimits{1024, 0}));
        const size_t reached = server.requests("GET", "/b").size() + server.requests("POST", "/b").size();
        QCOMPARE(response.status, followed ? 200 : code);
        QCOMPARE(reached, size_t(followed ? 1 : 0));
        QCOMPARE(log.starting(QStringLiteral("redirect not followed")).size(), followed ? 0 : 1);
        if (followed && withBody)
            QCOMPARE(server.requests("POST", "/b").front().body, std::string(R"({"q":"회의"})"));
    }

    // The engine on this computer is never reached through a proxy, whatever the
    // environment names.
    void theEngineOnThisComputerIsNeverProxied_data() {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("GET") << QByteArray("GET") << QByteArray();
        QTest::newRow("POST") << QByteArray("POST") << QByteArray("{}");
    }
    void theEngineOnThisComputerIsNeverProxied() {
        QFETCH(QByteArray, verb);
        QFETCH(QByteArray, body);
        FakeHttpServer engine;
        engine.on(verb.toStdString(), "/status", FakeHttpServer::Reply{200, R"({"ok":true})"});
        FakeProxy proxy;
        ProxyEnvironment environment(
            {{"http_proxy", proxy.address()}, {"https_proxy", proxy.address()}, {"all_proxy", proxy.address()}});
        QNetworkAccessManager engineManager;  // the engine's client has a manager of its own
        QNetworkRequest request(engine.url(QStringLiteral("/status")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        const HttpResponse response = runTask(Http::send(engineManager, request, verb, body, {}, HttpLimits{1024, 0}));
        QCOMPARE(response.status, 200);
        QCOMPARE(engine.requests(verb.toStdString(), "/status").size(), size_t(1));
        QVERIFY(proxy.requestLines().isEmpty());
    }

    // A body that never ends is cut at the cap, and what the process holds meanwhile stays
    // near the cap even while this thread is too busy to take what arrives: the network
    // thread must not keep reading on its behalf. A request with a body (POST) starts later
    // inside Qt than one without, and the second capped exchange of a process must keep to
    // the bound as the first did.
    void anEndlessBodyIsHeldNoFurtherThanTheCap_data() {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("GET") << QByteArray("GET") << QByteArray();
        QTest::newRow("POST with a body") << QByteArray("POST") << QByteArray(R"({"q":"회의"})");
    }
    void anEndlessBodyIsHeldNoFurtherThanTheCap() {
        QFETCH(QByteArray, verb);
        QFETCH(QByteArray, body);
        constexpr qint64 cap = 4 * 1024 * 1024;
        FakeHttpServer server;
        FakeHttpServer::Reply endless;
        endless.body = std::string(64 * 1024, 'x');
        endless.endless = true;
        server.on(verb.toStdString(), "/feed", endless);

        // The first exchange sets the network thread and its libraries up; that is not what is
        // measured.
        runTask(Http::send(QNetworkRequest(server.url("/warm")), "GET", {}, {}, HttpLimits{cap, 0}));
        for (int round = 1; round <= 2; ++round) {
            PeakMemory memory;
            const qint64 before = server.streamed();
            auto sending = Http::send(QNetworkRequest(server.url("/feed")), verb, body, {}, HttpLimits{cap, 0});
            // This thread is held until the server has written far more than the cap, or (when
            // the reader keeps to its bound, so the server cannot) for a while.
            QElapsedTimer held;
            held.start();
            while (server.streamed() - before < cap + 128 * 1024 * 1024 && held.elapsed() < 1500)
                QThread::msleep(5);
            const HttpResponse response = runTask(std::move(sending));

            QCOMPARE(response.status, 0);
            QCOMPARE(response.error, QNetworkReply::UnknownContentError);
            QVERIFY(response.body.isEmpty());
            QVERIFY2(memory.growth() < cap + 8 * 1024 * 1024,
                     qPrintable(QStringLiteral("round %1 grew by %2 bytes").arg(round).arg(memory.growth())));
        }
    }

    // A cut exchange ends at once, whatever the load: its connection is closed and nothing
    // more of the answer is read. Beside processor burners, this thread is held right after
    // the request is made and again while the answer streams in, each time until the
    // server has written far more than the cap (or, when the reader keeps to the cap, so the
    // server cannot, for a while); the server counts what it managed to write before the
    // connection closed under it.
    void aCutExchangeClosesItsConnectionAtOnce_data() {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("GET") << QByteArray("GET") << QByteArray();
        QTest::newRow("DELETE") << QByteArray("DELETE") << QByteArray();
        QTest::newRow("POST without a body") << QByteArray("POST") << QByteArray();
        QTest::newRow("POST with a body") << QByteArray("POST") << QByteArray(R"({"q":"회의"})");
    }
    void aCutExchangeClosesItsConnectionAtOnce() {
        QFETCH(QByteArray, verb);
        QFETCH(QByteArray, body);
        constexpr qint64 cap = 1024 * 1024;
        // The socket buffers of both ends, and a piece in flight, come on top of the cap.
        constexpr qint64 bound = cap + 64 * 1024 * 1024;
        FakeHttpServer server;
        FakeHttpServer::Reply endless;
        endless.body = std::string(64 * 1024, 'x');
        endless.endless = true;
        server.on(verb.toStdString(), "/feed", endless);
        HoldingManager nam;
        Burners burners;

        for (int round = 1; round <= 2; ++round) {
            const qint64 before = server.streamed();
            const int cutBefore = server.endlessCutOff();
            auto holdWhileItFloods = [&] {
                QElapsedTimer held;
                held.start();
                while (server.streamed() - before < cap + 256 * 1024 * 1024 && held.elapsed() < 1000)
                    QThread::msleep(5);
            };
            nam.hold = holdWhileItFloods;
            auto sending = Http::send(nam, QNetworkRequest(server.url("/feed")), verb, body, {}, HttpLimits{cap, 0});
            nam.hold = nullptr;
            holdWhileItFloods();
            const HttpResponse response = runTask(std::move(sending));
            QCOMPARE(response.status, 0);
            QCOMPARE(response.error, QNetworkReply::UnknownContentError);

            // The server's next write fails once the connection is closed.
            QTRY_VERIFY2(server.endlessCutOff() > cutBefore, qPrintable(QStringLiteral("round %1").arg(round)));
            const qint64 written = server.streamed() - before;
            QVERIFY2(written < bound, qPrintable(QStringLiteral("round %1: the server wrote %2 bytes before the "
                                                                "connection closed").arg(round).arg(written)));
            QVERIFY2(!holdsConnectionTo(server.port()), qPrintable(QStringLiteral("round %1").arg(round)));
        }
    }
};

VELMO_TEST_CLASS(HttpTest)
#include "HttpTest.moc"
