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
    }
    void theOwnFolderWhoseDiskDoesNotAnswerIsNamed() {
        QFETCH(QString, silent);
        QTemporaryDir tmp;
        const LaunchFolders::OwnFolders folders{tmp.filePath("config"), tmp.filePath("state"), tmp.filePath("runtime")};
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
        for (const QString& made : {folders.config, folders.state}) {
            QVERIFY2(QFileInfo(made).isDir(), qPrintable(made));
            QVERIFY(!(QFileInfo(made).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther)));
        }
        QVERIFY(!QFileInfo::exists(folders.runtime));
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
