// A meeting the meetings folder still refuses at the quit (its disk turned read-only) is
// not dropped with the process: the quit keeps it in the state folder, and says where.
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>

#include "app/AppDelegate.h"
#include "archive/store/MeetingLibrary.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "support/SmallDiskFolder.h"
#include "support/TaskTestUtil.h"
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
        QStringList logged;
        const int observer = Log::addObserver([&](const QString& line) { logged.append(line); });
        const auto stopObserving = qScopeGuard([&] { Log::removeObserver(observer); });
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
            QVERIFY(library->isUnsaved(meeting.id));
            QVERIFY(!QFileInfo::exists(MeetingStore(keep).jsonPath(meeting.id)));
            delegate.applicationWillTerminate();
        }
        QVERIFY(small.disk.setReadOnly(false));
        QVERIFY2(logged.contains("quit: unsaved meetings kept in " + Paths::display(keep)), qPrintable(logged.join('\n')));
        QVERIFY(!logged.contains("quit: meetings left unsaved"));
        QString why;
        const std::optional<SavedMeeting> kept = MeetingStore::readMeeting(MeetingStore(keep).jsonPath(meeting.id), &why);
        QVERIFY2(kept, qPrintable(why));
        QCOMPARE(kept->transcript.size(), 1);
        QDir(keep).removeRecursively();
    }
};

VELMO_TEST_CLASS(QuitKeepsUnsavedTest)
#include "QuitKeepsUnsavedTest.moc"
