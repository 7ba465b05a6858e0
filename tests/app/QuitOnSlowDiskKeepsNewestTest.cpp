// A quit on a disk slower than every bound of the quit: the meetings folder's write of a
// change is cut off, a later change waits behind it, and the lasting keep's copy of the
// newest state and the keep for now's (when there is one and it is on the slow disk too)
// are left cut off too, each a whole copy beside the older file it was to replace. The next launch weighs every copy by its revision and
// takes the newest before removing any: the change is there, and nothing is named lost.
// The mark that names a state no keep took is made at once, never behind a copy the slow
// disk holds.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "app/AppDelegate.h"
#include "archive/store/KeepFolder.h"
#include "archive/store/MeetingLibrary.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "support/HeldDisk.h"
#include "support/LogWatch.h"
#include "support/MeetingFiles.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"
#include "support/TreeCopy.h"

using namespace velmo;

namespace {

// The state and runtime folders a test sets (and the private folder on the memory file
// system), put back as they were when it ends.
class SessionFolders {
public:
    SessionFolders()
        : state_(qgetenv("XDG_STATE_HOME")), runtime_(qgetenv("XDG_RUNTIME_DIR")),
          hadRuntime_(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {}
    ~SessionFolders() {
        qputenv("XDG_STATE_HOME", state_);
        if (hadRuntime_)
            qputenv("XDG_RUNTIME_DIR", runtime_);
        else
            qunsetenv("XDG_RUNTIME_DIR");
        Paths::setPrivateMemoryDirOverride({});
    }
    SessionFolders(const SessionFolders&) = delete;
    SessionFolders& operator=(const SessionFolders&) = delete;

private:
    QByteArray state_;
    QByteArray runtime_;
    bool hadRuntime_;
};

SavedMeeting endedMeeting() {
    SavedMeeting m;
    m.id = QStringLiteral("20260105-090000");
    m.mode = QStringLiteral("inperson");
    m.start = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
    m.end = m.start.addSecs(600);
    m.notes = SavedMeeting::Notes::off;
    TranscriptLine line;
    line.key = QStringLiteral("1");
    line.at = m.start.addSecs(5);
    line.text = QStringLiteral("첫째 줄");
    m.addLine(line);
    return m;
}

}  // namespace

class QuitOnSlowDiskKeepsNewestTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() {
        Paths::setMeetingsDirOverride({});
        Paths::setPeopleDirOverride({});
    }

    void theNextLaunchTakesTheNewestCopyTheQuitLeft_data() {
        QTest::addColumn<bool>("forNow");  // a keep for now, on the slow disk too
        // No runtime folder, and the private folder on the memory file system refused.
        QTest::newRow("no keep for now") << false;
        QTest::newRow("a slow keep for now") << true;
    }
    void theNextLaunchTakesTheNewestCopyTheQuitLeft() {
        QFETCH(bool, forNow);
        QTemporaryDir dir;
        const SessionFolders restore;
        // The whole home on the slow disk: the meetings, the state folder (the lasting
        // keep) and, when there is one, the runtime folder (the keep for now).
        const QString meetings = dir.filePath("home/meetings");
        qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath("home/state")));
        if (forNow) {
            QVERIFY(QDir().mkpath(dir.filePath("home/runtime")));
            QVERIFY(QFile::setPermissions(dir.filePath("home/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.filePath("home/runtime")));
        } else {
            qunsetenv("XDG_RUNTIME_DIR");
            // The private folder on the memory file system cannot be made either: a plain
            // file stands where it would go.
            QFile plain(dir.filePath("no-memory"));
            QVERIFY(plain.open(QIODevice::WriteOnly));
            Paths::setPrivateMemoryDirOverride(dir.filePath("no-memory/velmo"));
        }
        const QStringList arguments{"velmo", "--meetings-dir", meetings, "--people-dir", dir.filePath("home/people")};
        test::HeldDisk disk(dir.filePath("home"));
        VirtualClock clock;
        const SavedMeeting ended = endedMeeting();
        QString keep;
        QString keepForNow;
        {
            AppDelegate delegate(arguments, &clock);
            MeetingLibrary* library = delegate.library();
            QVERIFY(test::waitUntil([&] { return library->isLoaded(); }));
            keep = library->keep();
            keepForNow = MeetingLibrary::standardKeepForNow(library->store().directory());
            QVERIFY(!keepForNow.isEmpty());
            library->put(ended);
            QVERIFY(test::waitUntil([&] { return library->writesPending() == 0; }));
            QVERIFY(!library->isUnsaved(ended.id));

            // The user renames the meeting twice; the disk holds every sync from now on: the
            // first rename's write is cut off in the meetings folder, the second waits
            // behind it and reaches only the keeps' copies, cut off in turn.
            disk.hold();
            QVERIFY(library->edit(ended.id, [](SavedMeeting& m) { m = m.renamed(QStringLiteral("첫 제목")); }));
            QVERIFY(test::waitUntil([&] { return disk.holding() > 0; }));
            QVERIFY(library->edit(ended.id, [](SavedMeeting& m) { m = m.renamed(QStringLiteral("고친 제목")); }));
            const qint64 revision = library->find(ended.id)->revision.value;
            delegate.applicationWillTerminate();
            QVERIFY(library->isUnsaved(ended.id));
            // No keep took it in time: the mark says so at once, held copies or not.
            const QList<KeepFolder::NotKept> marked{{ended.id, revision}};
            QVERIFY(test::waitUntil([&] { return KeepFolder(keep).notKept() == marked; }));
            if (forNow)
                QVERIFY(test::waitUntil([&] { return KeepFolder(keepForNow, MeetingLibrary::kKeepForNowOwn).notKept() == marked; }));
            // What the process's end leaves, the disk still holding the writes.
            QVERIFY(test::copyTree(dir.filePath("home"), dir.filePath("left")));
            disk.release();
        }
        // The copies as they were left, in their places.
        QVERIFY(QDir(dir.filePath("home")).removeRecursively());
        QVERIFY(QDir().rename(dir.filePath("left"), dir.filePath("home")));
        int cut = 0;
        for (QDirIterator it(dir.filePath("home"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
            if (it.next().contains(".velmo-save-"))
                ++cut;
        QVERIFY2(cut >= (forNow ? 3 : 2), "the quit left the cut copies");

        AppDelegate delegate(arguments, &clock);
        MeetingLibrary* library = delegate.library();
        QVERIFY(test::waitUntil([&] { return library->isLoaded(); }));
        library->recoverUnfinished(180, clock.now());
        QVERIFY(test::waitUntil([&] { return !library->isRecovering() && library->writesPending() == 0; }));
        QCOMPARE(library->find(ended.id)->title, std::optional<QString>(QStringLiteral("고친 제목")));
        QVERIFY(!library->isUnsaved(ended.id));
        QVERIFY(library->lostAtRestart().isEmpty());
        QCOMPARE(SavedMeeting::decode(test::fileBytes(MeetingStore(meetings).jsonPath(ended.id))).title,
                 std::optional<QString>(QStringLiteral("고친 제목")));
        // The mark has served, and the keeps' copies go once the record holds them.
        QVERIFY(test::waitUntil([&] { return KeepFolder(keep).notKept().isEmpty(); }));
        QVERIFY(test::waitUntil([&] { return KeepFolder(keep).copies().isEmpty(); }));
    }

    // The meetings' and the state folder's disks stop answering (nothing lands on them
    // from then on) and the session has no usable runtime folder (none named, or a plain
    // file in its place): the change shown at once is kept in the user's private folder on
    // the memory file system, closed to others, and the next launch has it.
    void aChangeNoDiskTookIsKeptInPrivateMemory_data() {
        QTest::addColumn<bool>("runtimeAFile");
        QTest::newRow("no runtime folder named") << false;
        QTest::newRow("a plain file as the runtime folder") << true;
    }
    void aChangeNoDiskTookIsKeptInPrivateMemory() {
        QFETCH(bool, runtimeAFile);
        QTemporaryDir dir;
        const SessionFolders restore;
        const QString memory = dir.filePath("shm/velmo-test");
        Paths::setPrivateMemoryDirOverride(memory);
        const QString meetings = dir.filePath("home/meetings");
        qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath("home/state")));
        if (runtimeAFile) {
            QFile plain(dir.filePath("run"));
            QVERIFY(plain.open(QIODevice::WriteOnly));
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(plain.fileName()));
        } else {
            qunsetenv("XDG_RUNTIME_DIR");
        }
        const QStringList arguments{"velmo", "--meetings-dir", meetings, "--people-dir", dir.filePath("home/people")};
        test::HeldDisk disk(dir.filePath("home"));
        VirtualClock clock;
        const SavedMeeting ended = endedMeeting();
        {
            AppDelegate delegate(arguments, &clock);
            MeetingLibrary* library = delegate.library();
            QVERIFY(test::waitUntil([&] { return library->isLoaded(); }));
            library->put(ended);
            QVERIFY(test::waitUntil([&] { return library->writesPending() == 0; }));
            QVERIFY(!library->isUnsaved(ended.id));

            // From here the disks answer nothing: what they hold at the process's end is
            // what they hold now.
            QVERIFY(test::copyTree(dir.filePath("home"), dir.filePath("left")));
            disk.hold();
            QVERIFY(library->edit(ended.id, [](SavedMeeting& m) { m = m.renamed(QStringLiteral("고친 제목")); }));
            QCOMPARE(library->find(ended.id)->title, std::optional<QString>(QStringLiteral("고친 제목")));
            delegate.applicationWillTerminate();
            disk.release();
        }
        QVERIFY(QDir(dir.filePath("home")).removeRecursively());
        QVERIFY(QDir().rename(dir.filePath("left"), dir.filePath("home")));
        // The private folder is the user's alone.
        QCOMPARE(QFileInfo(memory).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFileDevice::Permissions());

        AppDelegate delegate(arguments, &clock);
        MeetingLibrary* library = delegate.library();
        QVERIFY(test::waitUntil([&] { return library->isLoaded(); }));
        library->recoverUnfinished(180, clock.now());
        QVERIFY(test::waitUntil([&] { return !library->isRecovering() && library->writesPending() == 0; }));
        QCOMPARE(library->find(ended.id)->title, std::optional<QString>(QStringLiteral("고친 제목")));
        QCOMPARE(SavedMeeting::decode(test::fileBytes(MeetingStore(meetings).jsonPath(ended.id))).title,
                 std::optional<QString>(QStringLiteral("고친 제목")));
    }

    // The private folder lies where every account may make folders: one that is a link,
    // another account's or open to others is never used, and says why.
    void thePrivateFolderIsUsedOnlyWhenItIsTheUsersAlone_data() {
        QTest::addColumn<QString>("made");
        QTest::newRow("open to others") << "0755";
        QTest::newRow("a link") << "link";
    }
    void thePrivateFolderIsUsedOnlyWhenItIsTheUsersAlone() {
        QFETCH(QString, made);
        QTemporaryDir dir;
        const QString memory = dir.filePath("shm/velmo-test");
        const SessionFolders restore;
        Paths::setPrivateMemoryDirOverride(memory);
        QVERIFY(QDir().mkpath(dir.filePath("shm")));
        if (made == "link") {
            QVERIFY(QDir().mkpath(dir.filePath("elsewhere")));
            QVERIFY(QFile::link(dir.filePath("elsewhere"), memory));
        } else {
            QVERIFY(QDir().mkpath(memory));
            QVERIFY(QFile::setPermissions(memory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        }
        const test::LogWatch log;
        KeepFolder keep(memory + "/kept-meetings/0123456789abcdef", MeetingLibrary::kKeepForNowOwn);
        QVERIFY(!keep.keep(endedMeeting()));
        QVERIFY(QDir(dir.filePath("elsewhere")).isEmpty());
        QVERIFY(!QFileInfo::exists(memory + "/kept-meetings"));
        bool said = false;
        for (const QString& line : log.lines())
            said = said || line.startsWith("meeting keep refused: ");
        QVERIFY2(said, qPrintable(log.lines().join('\n')));
    }
};

VELMO_TEST_CLASS(QuitOnSlowDiskKeepsNewestTest)
#include "QuitOnSlowDiskKeepsNewestTest.moc"
