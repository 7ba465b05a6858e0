// A meeting the meetings folder still refuses at the quit (its disk turned read-only) is
// not dropped with the process: the quit keeps it in the state folder, and says where.
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <thread>

#include "app/AppDelegate.h"
#include "archive/store/MeetingLibrary.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "support/HeldDisk.h"
#include "support/MeetingFiles.h"
#include "support/SmallDiskFolder.h"
#include "support/TaskTestUtil.h"
#include "support/LogWatch.h"
#include "support/TestMain.h"

using namespace velmo;

class QuitKeepsUnsavedTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() {
        Paths::setMeetingsDirOverride({});
        Paths::setPeopleDirOverride({});
    }

    void theQuitKeepsWhatTheFolderRefuses() {
        test::SmallDiskFolder small("meetings", 512);
        if (!small.disk.mounted())
            QSKIP("mounting a tmpfs needs root");
        // The writers log on their own threads, still holding the disk after the quit.
        const test::LogWatch log;
        VirtualClock clock;
        SavedMeeting meeting;
        meeting.id = QStringLiteral("20260105-090000");
        meeting.mode = QStringLiteral("inperson");
        meeting.start = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
        meeting.end = meeting.start.addSecs(600);
        TranscriptLine line;
        line.key = QStringLiteral("1");
        line.at = meeting.start.addSecs(5);
        line.text = QStringLiteral("첫째 줄");
        meeting.addLine(line);
        QString keep;
        {
            AppDelegate delegate({"velmo", "--meetings-dir", small.path, "--people-dir", small.dir.filePath("people")},
                                 &clock);
            MeetingLibrary* library = delegate.library();
            QVERIFY(test::waitUntil([&] { return library->isLoaded(); }));
            keep = library->keep();
            QCOMPARE(keep, MeetingLibrary::standardKeep(small.path));
            QVERIFY(!keep.startsWith(small.path));
            QVERIFY(test::waitUntil([&] { return small.disk.setReadOnly(true); }, 10000));
            // A meeting still running keeps no copy yet: the quit's is the one that counts.
            SavedMeeting running = meeting;
            running.end.reset();
            library->put(running);
            QVERIFY(test::waitUntil([&] { return library->writesPending() == 0; }));
            QVERIFY(library->isUnsaved(meeting.id));
            QVERIFY(!QFileInfo::exists(MeetingStore(keep).jsonPath(meeting.id)));
            delegate.applicationWillTerminate();
        }
        QVERIFY(small.disk.setReadOnly(false));
        QVERIFY2(log.lines().contains("quit: unsaved meetings kept in " + Paths::display(keep)), qPrintable(log.lines().join('\n')));
        QVERIFY(!log.lines().contains("quit: meetings left unsaved"));
        QString why;
        const std::optional<SavedMeeting> kept = MeetingStore::readMeeting(MeetingStore(keep).jsonPath(meeting.id), &why);
        QVERIFY2(kept, qPrintable(why));
        QCOMPARE(kept->transcript.size(), 1);
        QDir(keep).removeRecursively();
    }

    // The quit's retry of a record the disk refused takes its turn on the meetings
    // folder's writer, and the quit waits for it within its one bound for the meetings'
    // writes: the main thread makes no sync of its own. A disk that lets go in time takes
    // the record; one that holds it past the bound is named in the log, and the record
    // goes to the keep.
    void theQuitsRetryWaitsOnTheWriterWithinItsBound_data() {
        QTest::addColumn<bool>("diskLetsGo");
        QTest::newRow("the disk lets go") << true;
        QTest::newRow("the disk holds it") << false;
    }
    void theQuitsRetryWaitsOnTheWriterWithinItsBound() {
        QFETCH(bool, diskLetsGo);
        QTemporaryDir dir;
        const QString meetings = dir.filePath("meetings");
        test::HeldDisk disk(meetings);
        // The writers log on their own threads, still holding the disk after the quit.
        const test::LogWatch log;
        VirtualClock clock;
        SavedMeeting running;
        running.id = QStringLiteral("20260105-090000");
        running.mode = QStringLiteral("inperson");
        running.start = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
        TranscriptLine line;
        line.key = QStringLiteral("1");
        line.at = running.start.addSecs(5);
        line.text = QStringLiteral("첫째 줄");
        running.addLine(line);
        QString keep;
        {
            AppDelegate delegate({"velmo", "--meetings-dir", meetings, "--people-dir", dir.filePath("people")}, &clock);
            MeetingLibrary* library = delegate.library();
            QVERIFY(test::waitUntil([&] { return library->isLoaded(); }));
            keep = library->keep();
            disk.fail(EIO);
            library->put(running);
            QVERIFY(test::waitUntil([&] { return library->writesPending() == 0; }));
            QVERIFY(library->isUnsaved(running.id));

            disk.fail(0);
            disk.hold();
            const int syncsOnMain = disk.onMainThread();
            std::thread letGo;
            if (diskLetsGo)
                letGo = std::thread([&disk] {
                    for (int i = 0; i < 2000 && disk.holding() == 0; ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    disk.release();
                });
            delegate.applicationWillTerminate();
            if (letGo.joinable())
                letGo.join();
            QCOMPARE(disk.onMainThread() - syncsOnMain, 0);
            QVERIFY(disk.held() > 0);
            QCOMPARE(library->isUnsaved(running.id), !diskLetsGo);
            // What the disk still held is let go before the library ends.
            disk.release();
        }
        const QString file = MeetingStore(meetings).jsonPath(running.id);
        const QString kept = MeetingStore(keep).jsonPath(running.id);
        if (diskLetsGo) {
            QVERIFY2(log.lines().contains("quit: unsaved meetings written"), qPrintable(log.lines().join('\n')));
            QCOMPARE(SavedMeeting::decode(test::fileBytes(file)).transcript.size(), 1);
            QVERIFY(!QFileInfo::exists(kept));
        } else {
            QVERIFY2(log.lines().contains(QStringLiteral("quit: meeting writes not finished: %1 (1 waiting for the disk)").arg(running.id)),
                     qPrintable(log.lines().join('\n')));
            QVERIFY2(log.lines().contains("quit: unsaved meetings kept in " + Paths::display(keep)), qPrintable(log.lines().join('\n')));
            QString why;
            const std::optional<SavedMeeting> copy = MeetingStore::readMeeting(kept, &why);
            QVERIFY2(copy, qPrintable(why));
            QCOMPARE(copy->transcript.size(), 1);
        }
        QDir(keep).removeRecursively();
    }
};

VELMO_TEST_CLASS(QuitKeepsUnsavedTest)
#include "QuitKeepsUnsavedTest.moc"
