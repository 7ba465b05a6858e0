// ctest-labels: keyring, notion-keychain
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include "account/KeychainTokenStore.h"
#include "connectors/notion/NotionStore.h"
#include "platform/Cancellation.h"
#include "platform/ContinuousClock.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

// The items of the Notion connection as the Secret Service lists them.
QString listing() {
    QProcess p;
    p.start(QStringLiteral("secret-tool"), {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("service"),
                                            QStringLiteral("ai.velmo.notion"), QStringLiteral("account"),
                                            QStringLiteral("connection")});
    // At most ten seconds, so a service that hangs gives a short listing and a failed comparison
    // instead of a stuck test.
    p.waitForFinished(10'000);
    // Both streams are joined, so the label is found whichever of them the tool prints it to.
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

}  // namespace

class NotionKeychainTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // A skip in initTestCase skips the whole class, the sleep test included.
        if (!KeychainTokenStore::serviceAvailable())
            QSKIP("no Secret Service answers in this session");
    }

    void oneItemLabelledOnCreation() {
        // Clears an item left by an earlier run, which could carry another label or be counted as
        // a second one.
        NotionStore::remove();
        NotionStore::save(NotionConnection{"t1", "r", "Acme"});
        // The second save must replace the first item whole: one label remains, and neither "r"
        // nor "Acme" survives in it.
        NotionStore::save(NotionConnection{"t2", {}, {}});
        const QString items = listing();
        QCOMPARE(items.count(QStringLiteral("label = ")), 1);
        QVERIFY2(items.contains(QStringLiteral("label = Velmo 노션 연결")), qPrintable(items));
        QCOMPARE(NotionStore::load(), std::optional(NotionConnection{"t2", {}, {}}));
        NotionStore::remove();
        QVERIFY(!NotionStore::load());
    }

    // The continuous clock waits in real time and stops at once when cancelled.
    void continuousSleepWaitsAndStops() {
        QElapsedTimer timer;
        timer.start();
        test::runTask(continuousSleep(0.2));
        // Ten milliseconds of slack for rounding in the timer.
        QVERIFY(timer.elapsed() >= 190);

        std::stop_source stop;
        QTimer::singleShot(50, [&] { stop.request_stop(); });
        timer.restart();
        bool cancelled = false;
        try {
            // The stop comes after 50 ms from this thread's own event loop, which runTask has to
            // keep running.
            test::runTask(continuousSleep(30, stop.get_token()));
        } catch (const Cancelled&) {
            cancelled = true;
        }
        QVERIFY(cancelled);
        // A wide bound, so a slow machine passes while a sleep that ignored the stop would not.
        QVERIFY2(timer.elapsed() < 20000, qPrintable(QString::number(timer.elapsed())));  // not the 30 s
    }
};

VELMO_TEST_CLASS(NotionKeychainTest)
#include "NotionKeychainTest.moc"
