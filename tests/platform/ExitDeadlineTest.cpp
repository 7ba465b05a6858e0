// The bound on the process's end: once armed, the process ends at the deadline whatever
// holds it (here the main thread waits on something that never comes, as a sync a disk
// no longer answers), with its status and its reason in the log; a re-arm moves the
// deadline.
#include <QTest>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/ExitDeadline.h"
#include "support/LogWatch.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

// The end, as the deadline calls it: the status, once.
struct Ended {
    std::mutex lock;
    std::condition_variable changed;
    std::optional<int> status;
    // The main thread held until the end comes (a disk that never answers); no bound of
    // its own, so that only the deadline lets it go.
    int waitForIt() {
        std::unique_lock<std::mutex> held(lock);
        changed.wait(held, [&] { return status.has_value(); });
        return *status;
    }
};

}  // namespace

class ExitDeadlineTest : public QObject {
    Q_OBJECT
private slots:
    void aHeldQuitEndsAtTheDeadline_data() {
        QTest::addColumn<bool>("rearmed");
        QTest::newRow("armed") << false;
        QTest::newRow("armed again, sooner") << true;
    }
    void aHeldQuitEndsAtTheDeadline() {
        QFETCH(bool, rearmed);
        velmo::test::LogWatch log;
        Ended ended;
        const ExitDeadline::Replacement end([&ended](int status) {
            const std::lock_guard<std::mutex> held(ended.lock);
            ended.status = status;
            ended.changed.notify_all();
        });
        if (rearmed) {
            ExitDeadline::arm(3'600'000, QStringLiteral("never"), 1);
            ExitDeadline::arm(20, QStringLiteral("quit: cut short"), 7);
        } else {
            ExitDeadline::arm(20, QStringLiteral("quit: cut short"), 7);
        }
        QCOMPARE(ended.waitForIt(), 7);
        QVERIFY(log.lines().contains(QStringLiteral("quit: cut short")));
        QVERIFY(!log.lines().contains(QStringLiteral("never")));
    }
};

VELMO_TEST_CLASS(ExitDeadlineTest)
#include "ExitDeadlineTest.moc"
