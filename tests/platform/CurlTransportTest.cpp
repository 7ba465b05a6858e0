#include <QTest>
#include <dlfcn.h>
#include <netdb.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stop_token>

#include "platform/CurlTransport.h"
#include "support/FakeHttpServer.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::FakeHttpServer;
using velmo::test::runTask;

namespace {

// A name server that does not answer, for one name: libcurl's resolver thread looks names
// up with getaddrinfo, and this program's getaddrinfo holds a lookup of this name until the
// test lets it go. Every other name is looked up as usual.
constexpr const char* kSilentName = "silent.example.invalid";
std::mutex silentMutex;
std::condition_variable silentReleased;
bool silentOpen = true;
std::atomic<int> silentLookups{0};  // lookups of the name waiting now

void holdSilentLookups() {
    std::lock_guard lock(silentMutex);
    silentOpen = false;
}

void releaseSilentLookups() {
    {
        std::lock_guard lock(silentMutex);
        silentOpen = true;
    }
    silentReleased.notify_all();
}

CurlTransport::Exchange getOf(const QUrl& url) {
    CurlTransport::Exchange exchange;
    exchange.url = url;
    exchange.verb = "GET";
    exchange.maxBodyBytes = 1024;
    return exchange;
}

}  // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result) noexcept {
    using Lookup = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const auto system = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    if (node && std::strcmp(node, kSilentName) == 0) {
        ++silentLookups;
        std::unique_lock lock(silentMutex);
        silentReleased.wait(lock, [] { return silentOpen; });
        --silentLookups;
        return EAI_AGAIN;
    }
    return system(node, service, hints, result);
}

class CurlTransportTest : public QObject {
    Q_OBJECT

    const QUrl silent{QStringLiteral("http://") + QString::fromLatin1(kSilentName) + QStringLiteral("/feed.json")};

private slots:
    void initTestCase() {
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            qunsetenv(name);
    }
    void init() { holdSilentLookups(); }
    void cleanup() {
        releaseSilentLookups();
        QTRY_COMPARE(silentLookups.load(), 0);
    }

    // The quit's last step ends a request that waits on a name server that does not
    // answer, and returns while the lookup still waits.
    void aShutdownEndsARequestWaitingOnItsNameLookup() {
        auto sending = CurlTransport::send(getOf(silent), {});
        QTRY_COMPARE(silentLookups.load(), 1);
        CurlTransport::shutdown();
        QCOMPARE(silentLookups.load(), 1);  // still waiting: shutdown did not wait for it
        const CurlTransport::Result result = runTask(std::move(sending));
        QVERIFY(result.cancelled);
        QCOMPARE(result.response.status, 0);

        // The transport carries requests again afterwards.
        FakeHttpServer server;
        server.on("GET", "/ok", FakeHttpServer::Reply{200, "{}"});
        QCOMPARE(runTask(CurlTransport::send(getOf(server.url(QStringLiteral("/ok"))), {})).response.status, 200);
    }

    // A request stopped while its name lookup waits ends at once, and holds up no other.
    void aStoppedRequestWaitingOnItsNameLookupHoldsUpNoOther() {
        std::stop_source stop;
        auto stuck = CurlTransport::send(getOf(silent), stop.get_token());
        QTRY_COMPARE(silentLookups.load(), 1);
        stop.request_stop();
        QVERIFY(runTask(std::move(stuck)).cancelled);

        FakeHttpServer server;
        server.on("GET", "/ok", FakeHttpServer::Reply{200, "{}"});
        const CurlTransport::Result other = runTask(CurlTransport::send(getOf(server.url(QStringLiteral("/ok"))), {}));
        QCOMPARE(other.response.status, 200);
        QCOMPARE(silentLookups.load(), 1);
    }

    // With nothing to carry, the transport's thread sleeps until there is.
    void theThreadSleepsWhileNothingIsSent() {
        FakeHttpServer server;
        server.on("GET", "/ok", FakeHttpServer::Reply{200, "{}"});
        QCOMPARE(runTask(CurlTransport::send(getOf(server.url(QStringLiteral("/ok"))), {})).response.status, 200);
        const int before = CurlTransport::idleWakeups();
        QTest::qWait(2500);  // more than one turn of a thread that looks every second
        QCOMPARE(CurlTransport::idleWakeups(), before);
    }
};

VELMO_TEST_CLASS(CurlTransportTest)
#include "CurlTransportTest.moc"
