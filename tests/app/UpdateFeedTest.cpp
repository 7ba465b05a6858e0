// ctest-labels: serial
#include <QTest>
#include <QTimer>

#include "app/UpdateFeed.h"
#include "platform/Http.h"
#include "support/FakeHttpServer.h"
#include "support/PeakMemory.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::FakeHttpServer;
using velmo::test::runTask;

class UpdateFeedTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { Http::manager().clearConnectionCache(); }

    // A feed that never ends is cut near the cap while it arrives: the feed counts as
    // unreachable, little more than the cap is held, and the event loop keeps turning.
    void anEndlessFeedIsCutNearTheCap() {
        FakeHttpServer server;
        FakeHttpServer::Reply endless{200, "{\"version\":\"9.9.9\",\"notes\":\"새 판\"},"};
        endless.endless = true;
        server.on("GET", "/feed.json", endless);

        int turns = 0;
        QTimer turning;
        turning.setInterval(0);
        connect(&turning, &QTimer::timeout, this, [&turns] { ++turns; });
        turning.start();
        // The first exchange sets the network thread and its libraries up; not measured.
        runTask(UpdateFeed(server.url("/warm.json")).fetch());
        test::PeakMemory memory;
        const UpdateFeed::Result result = runTask(UpdateFeed(server.url("/feed.json")).fetch());
        QVERIFY(result.error);
        QCOMPARE(result.error->code, int(UpdateFeed::feedUnreachable));
        QVERIFY(result.items.isEmpty());
        QVERIFY2(memory.growth() < UpdateFeed::maxDocumentBytes + 8 * 1024 * 1024,
                 qPrintable(QStringLiteral("grew by %1 bytes").arg(memory.growth())));
        QVERIFY(turns > 0);
    }
};

VELMO_TEST_CLASS(UpdateFeedTest)
#include "UpdateFeedTest.moc"
