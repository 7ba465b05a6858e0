// ctest-labels: serial
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include "platform/Http.h"
#include "platform/HttpLimits.h"
#include "support/FakeHttpServer.h"
#include "support/PeakMemory.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::FakeHttpServer;
using velmo::test::PeakMemory;
using velmo::test::runTask;

class HttpTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { Http::manager().clearConnectionCache(); }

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
};

VELMO_TEST_CLASS(HttpTest)
#include "HttpTest.moc"
