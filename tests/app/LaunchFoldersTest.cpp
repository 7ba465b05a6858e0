// The launch's first touches of its folders, with the disk of one of them not answering:
// a stand-in for the first touch (FolderLock's seam) holds the thread that touches that
// folder as such a disk holds the system's call. The launch's wait ends at its bound with
// that folder named, whichever it is; once the disks answer, the locks are taken.
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "app/LaunchFolders.h"
#include "platform/FolderLock.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace std::chrono_literals;

namespace {

// Holds every touch of one folder until let go (or the test ends).
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    bool peopleTouched = false;  // since the gate opened: the last touch the launch makes
    void release() {
        const std::lock_guard<std::mutex> held(lock);
        open = true;
        changed.notify_all();
    }
};

}  // namespace

class LaunchFoldersTest : public QObject {
    Q_OBJECT
private slots:
    void theFolderWhoseDiskDoesNotAnswerIsNamed_data() {
        QTest::addColumn<QString>("silent");
        QTest::newRow("meetings") << "meetings";
        QTest::newRow("engine") << "engine";
        QTest::newRow("people") << "people";
    }
    void theFolderWhoseDiskDoesNotAnswerIsNamed() {
        QFETCH(QString, silent);
        QTemporaryDir tmp;
        const LaunchFolders::Folders folders{tmp.filePath("meetings"), tmp.filePath("engine"), tmp.filePath("people")};
        auto gate = std::make_shared<Gate>();
        const QString held = tmp.filePath(silent);
        LaunchFolders::Outcome outcome;
        {
            FolderLock::TouchReplacement disk([gate, held, people = folders.people](const QString& folder) {
                std::unique_lock<std::mutex> waiting(gate->lock);
                if (folder == held)
                    gate->changed.wait(waiting, [&] { return gate->open; });
                if (gate->open && folder == people)
                    gate->peopleTouched = true;
            });
            // The bound is the test's: the touch of the held folder never comes back before it.
            outcome = LaunchFolders::touch(folders, 50ms);
            QVERIFY(!outcome.touched);
            QCOMPARE(outcome.silent, held);
            gate->release();
            // The touches given up on go on once the disk answers, and let their locks go
            // when done: waited for, so that they hold nothing below.
            QVERIFY(test::waitUntil(
                [&] {
                    {
                        const std::lock_guard<std::mutex> seen(gate->lock);
                        if (!gate->peopleTouched)
                            return false;
                    }
                    FolderLock meetings, engine;
                    return meetings.acquire(folders.meetings) && engine.acquire(folders.engine);
                },
                60000));
        }
        // The disks answer: the locks are taken, and held.
        LaunchFolders::Outcome again = LaunchFolders::touch(folders, 60s);
        QVERIFY(again.touched);
        QVERIFY(again.touched->meetingsLock->held());
        QVERIFY(again.touched->engineLock->held());
        QCOMPARE(again.touched->peopleFailure, FolderLock::Failure::none);
        QVERIFY(again.touched->meetingsReadable);
        FolderLock other;
        QVERIFY(!other.acquire(folders.meetings));
        QCOMPARE(other.failure(), FolderLock::Failure::inUse);
    }

    // Velmo's own folders beside the data, touched before the toolkit starts, the same way.
    void theOwnFolderWhoseDiskDoesNotAnswerIsNamed_data() {
        QTest::addColumn<QString>("silent");
        QTest::newRow("settings") << "config";
        QTest::newRow("log") << "state";
        QTest::newRow("keeps for now") << "runtime";
        QTest::newRow("compiled views") << "cache";
    }
    void theOwnFolderWhoseDiskDoesNotAnswerIsNamed() {
        QFETCH(QString, silent);
        QTemporaryDir tmp;
        const LaunchFolders::OwnFolders folders{tmp.filePath("config"), tmp.filePath("state"), tmp.filePath("runtime"),
                                                tmp.filePath("cache")};
        auto gate = std::make_shared<Gate>();
        const QString held = tmp.filePath(silent);
        {
            FolderLock::TouchReplacement disk([gate, held](const QString& folder) {
                if (folder != held)
                    return;
                std::unique_lock<std::mutex> waiting(gate->lock);
                gate->changed.wait(waiting, [&] { return gate->open; });
            });
            QCOMPARE(LaunchFolders::touchOwn(folders, 50ms), held);
            gate->release();
        }
        // Each disk answers: nothing is named, and the folders Velmo keeps its settings and
        // its log in are there, for the user alone; the session's is only looked at.
        QVERIFY(LaunchFolders::touchOwn(folders, 60s).isEmpty());
        for (const QString& made : {folders.config, folders.state, folders.cache}) {
            QVERIFY2(QFileInfo(made).isDir(), qPrintable(made));
            QVERIFY(!(QFileInfo(made).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther)));
        }
        QVERIFY(!QFileInfo::exists(folders.runtime));
    }

    // A disk whose calls come back, however slowly, is no silent one: the launch waits on
    // for it, up to its whole bound; past that the folder is named as too slow, not silent.
    // Each of the stand-in's naps is one call of a slow disk coming back.
    void aSlowDiskIsWaitedForWithinTheWholeBound_data() {
        QTest::addColumn<int>("calls");   // how many slow calls the touch of the meetings folder takes; -1: no end
        QTest::addColumn<int>("wholeMs");
        QTest::newRow("slow") << 60 << 60000;
        QTest::newRow("too slow") << -1 << 1500;
    }
    void aSlowDiskIsWaitedForWithinTheWholeBound() {
        QFETCH(int, calls);
        QFETCH(int, wholeMs);
        QTemporaryDir tmp;
        const LaunchFolders::Folders folders{tmp.filePath("meetings"), tmp.filePath("engine"), tmp.filePath("people")};
        auto gate = std::make_shared<Gate>();
        LaunchFolders::Outcome outcome;
        {
            FolderLock::TouchReplacement disk([gate, calls, held = folders.meetings](const QString& folder) {
                if (folder != held)
                    return;
                for (int call = 0; calls < 0 || call < calls; ++call) {
                    {
                        const std::lock_guard<std::mutex> seen(gate->lock);
                        if (gate->open)
                            return;
                    }
                    std::this_thread::sleep_for(20ms);
                }
            });
            // A silence of 500 ms is the bound's: every call comes back well within it, and
            // all of them together take longer.
            outcome = LaunchFolders::touch(folders, 500ms, std::chrono::milliseconds(wholeMs));
            gate->release();
        }
        if (calls >= 0) {
            QVERIFY2(outcome.touched, qPrintable(outcome.silent));
            QVERIFY(outcome.touched->meetingsLock->held());
            return;
        }
        QVERIFY(!outcome.touched);
        QCOMPARE(outcome.silent, folders.meetings);
        QVERIFY(outcome.slow);
        // The touch given up on goes on once let go, and lets its locks go when done.
        QVERIFY(test::waitUntil([&] {
            FolderLock meetings, engine;
            return meetings.acquire(folders.meetings) && engine.acquire(folders.engine);
        }));
    }

    // The lock files of a Velmo that did not answer on the bus are read the same way.
    void theEndingsAreReadWithinTheBound() {
        QTemporaryDir tmp;
        const LaunchFolders::Folders folders{tmp.filePath("meetings"), tmp.filePath("engine"), {}};
        auto gate = std::make_shared<Gate>();
        {
            FolderLock::TouchReplacement disk([gate, held = folders.engine](const QString& folder) {
                if (folder != held)
                    return;
                std::unique_lock<std::mutex> waiting(gate->lock);
                gate->changed.wait(waiting, [&] { return gate->open; });
            });
            const LaunchFolders::Endings endings = LaunchFolders::endings(folders, 50ms);
            QCOMPARE(endings.silent, folders.engine);
            gate->release();
        }
        const LaunchFolders::Endings endings = LaunchFolders::endings(folders, 60s);
        QVERIFY(endings.silent.isEmpty());
        QVERIFY(!endings.meetings && !endings.engine);
    }
};

VELMO_TEST_CLASS(LaunchFoldersTest)
#include "LaunchFoldersTest.moc"
