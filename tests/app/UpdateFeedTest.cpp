// ctest-labels: serial
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/UpdateFeed.h"
#include "platform/Endpoints.h"
#include "platform/Http.h"
#include "platform/Log.h"
#include "support/FakeHttpServer.h"
#include "support/PeakMemory.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"
#include "support/TrickleHost.h"

using namespace velmo;
using velmo::test::FakeHttpServer;
using velmo::test::runTask;

class UpdateFeedTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { Http::manager().clearConnectionCache(); }

    // The feed decides which download pages open, so it is read only over https or from a
    // stand-in on this computer; any other address leaves updates off, with one log line.
    void theFeedAddressIsHeldToTheBundleRule_data() {
        QTest::addColumn<QString>("overridden");  // VELMO_UPDATE_FEED_URL
        QTest::addColumn<QString>("inBundle");    // "updateFeed"
        QTest::addColumn<QString>("expected");
        QTest::newRow("https in the bundle") << "" << "https://updates.example.org/feed.json"
                                             << "https://updates.example.org/feed.json";
        QTest::newRow("a local stand-in") << "http://127.0.0.1:8123/feed.json" << ""
                                          << "http://127.0.0.1:8123/feed.json";
        QTest::newRow("http in the bundle") << "" << "http://updates.example.org/feed.json" << "";
        QTest::newRow("http for one run") << "http://updates.example.org/feed.json" << "" << "";
        QTest::newRow("http to another local name") << "" << "http://localhost:8123/feed.json" << "";
        QTest::newRow("none") << "" << "" << "";
    }
    void theFeedAddressIsHeldToTheBundleRule() {
        QFETCH(QString, overridden);
        QFETCH(QString, inBundle);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QFile bundle(dir.filePath("bundle.json"));
        QVERIFY(bundle.open(QIODevice::WriteOnly));
        bundle.write(QJsonDocument(QJsonObject{{"updateFeed", inBundle}}).toJson());
        bundle.close();
        qputenv("VELMO_BUNDLE_INFO", bundle.fileName().toUtf8());
        if (overridden.isEmpty())
            qunsetenv("VELMO_UPDATE_FEED_URL");
        else
            qputenv("VELMO_UPDATE_FEED_URL", overridden.toUtf8());
        Endpoints::reload();
        QStringList logged;
        const int observer = Log::addObserver([&](const QString& line) { logged << line; });
        const QUrl address = UpdateFeed::configuredAddress();
        Log::removeObserver(observer);
        qunsetenv("VELMO_UPDATE_FEED_URL");
        qunsetenv("VELMO_BUNDLE_INFO");
        Endpoints::reload();
        QCOMPARE(address, QUrl(expected));
        const QString given = overridden.isEmpty() ? inBundle : overridden;
        const QStringList refusals = logged.filter("update feed");
        if (expected.isEmpty() && !given.isEmpty()) {
            QCOMPARE(refusals.size(), 1);
            QVERIFY2(refusals.first().contains(given) && refusals.first().contains("updates are off"),
                     qPrintable(refusals.first()));
        } else {
            QVERIFY2(refusals.isEmpty(), qPrintable(refusals.join('\n')));
        }
    }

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

    // A feed that sends its answer a byte at a time never goes silent: the bound on the whole
    // check (three times its bound on silence) ends it, naming the feed's host and that it
    // sent too slowly, so that the check ends and later checks run.
    void aTrickledFeedEndsNamingItsHost() {
        test::TrickleHost trickle(R"({"items": []})" + std::string(200, ' '), 50);
        const QUrl feed(QString::fromStdString(trickle.url()) + QStringLiteral("/feed.json"));
        const UpdateFeed::Result result = runTask(UpdateFeed(feed, 1000).fetch());
        QVERIFY(result.error);
        QCOMPARE(result.error->code, int(UpdateFeed::feedUnreachable));
        QCOMPARE(result.error->description,
                 QStringLiteral("the update feed: 127.0.0.1 sent too slowly: not its whole answer within 3 s"));
    }
};

VELMO_TEST_CLASS(UpdateFeedTest)
#include "UpdateFeedTest.moc"
