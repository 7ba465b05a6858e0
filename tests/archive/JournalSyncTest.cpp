// A line appended to a running meeting's journal counts as kept only once the disk has it:
// the append is synced (fdatasync, and the folder when the append began the journal)
// before it returns. A sync that fails (a disk that lost the write, one the system turned
// read-only) is a write that failed: the entries are taken back, the library says the
// journal did not take them, and the meeting goes the way of a record that cannot be
// written, to the keep, where the line is synced in its turn. The syncs are seen and made
// to fail through the write layer's seam (DiskSync).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

#include "archive/records/MeetingJournal.h"
#include "archive/store/MeetingLibrary.h"
#include "archive/store/MeetingStore.h"
#include "platform/DiskSync.h"
#include "platform/PlatformError.h"
#include "ArchiveTestUtil.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

const QString kSyncId = QStringLiteral("20260301-090000");

SavedMeeting syncedUpTo(int lines) {
    SavedMeeting m = meeting(kSyncId, utc(2026, 3, 1, 9));
    for (int i = 1; i <= lines; ++i)
        m.addLine(line(QStringLiteral("e0:%1").arg(i), utc(2026, 3, 1, 9, 0, i), QStringLiteral("줄 %1").arg(i)));
    return m;
}

QString syncedPathOf(int fd) { return QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget(); }

// One sync as the seam saw it: what was synced, and how long the file was then.
struct SeenSync {
    QString path;
    bool folder = false;
    qint64 size = -1;
};

}  // namespace

class JournalSyncTest : public QObject {
    Q_OBJECT
private slots:
    // Each append is on the disk when it returns: the journal synced with the entries in it,
    // and the folder synced once, when the append made the journal.
    void anAppendIsSyncedBeforeItReturns() {
        QTemporaryDir dir;
        const MeetingStore store(dir.path());
        store.write(syncedUpTo(1));
        QList<SeenSync> syncs;
        const DiskSync::Replacement replacement([&](int fd, bool folder) {
            struct stat info {};
            ::fstat(fd, &info);
            syncs.append(SeenSync{syncedPathOf(fd), folder, qint64(info.st_size)});
            return 0;
        });
        const QByteArray first = *MeetingJournal::entries(syncedUpTo(1), syncedUpTo(2));
        store.appendJournal(kSyncId, first);
        const QString journal = store.journalPath(kSyncId);
        QCOMPARE(syncs.size(), 2);
        QCOMPARE(syncs[0].path, journal);
        QVERIFY(!syncs[0].folder);
        QCOMPARE(syncs[0].size, qint64(MeetingJournal::header(kSyncId).size() + first.size()));
        QCOMPARE(syncs[1].path, QDir(dir.path()).canonicalPath());
        QVERIFY(syncs[1].folder);

        const QByteArray second = *MeetingJournal::entries(syncedUpTo(2), syncedUpTo(3));
        store.appendJournal(kSyncId, second, false);
        QCOMPARE(syncs.size(), 3);
        QCOMPARE(syncs[2].path, journal);
        QCOMPARE(syncs[2].size, QFileInfo(journal).size());
    }

    // A sync that fails is no append: the entries are taken back (the journal as it was
    // before, or none when this append would have begun it) and the failure is thrown with
    // the system's code, as a write that failed is.
    void aSyncThatFailsTakesTheEntriesBack_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("begun");  // the journal held entries before
        QTest::newRow("lost write, journal begun") << EIO << true;
        QTest::newRow("read-only, journal begun") << EROFS << true;
        QTest::newRow("lost write, first append") << EIO << false;
    }
    void aSyncThatFailsTakesTheEntriesBack() {
        QFETCH(int, error);
        QFETCH(bool, begun);
        QTemporaryDir dir;
        const MeetingStore store(dir.path());
        store.write(syncedUpTo(1));
        if (begun)
            store.appendJournal(kSyncId, *MeetingJournal::entries(syncedUpTo(1), syncedUpTo(2)));
        const QByteArray before = begun ? readFile(store.journalPath(kSyncId)) : QByteArray();
        const SavedMeeting from = syncedUpTo(begun ? 2 : 1);
        const DiskSync::Replacement replacement([&](int, bool folder) { return folder ? 0 : error; });
        try {
            store.appendJournal(kSyncId, *MeetingJournal::entries(from, syncedUpTo(3)));
            QFAIL("an append whose sync failed went through");
        } catch (const PlatformError& e) {
            QCOMPARE(e.code, error);
        }
        QCOMPARE(QFileInfo::exists(store.journalPath(kSyncId)), begun);
        if (begun)
            QCOMPARE(readFile(store.journalPath(kSyncId)), before);
    }

    // The library: a journal whose sync fails did not take the line, and the meeting goes
    // the way a record that cannot be written goes. Here the meetings disk fails every sync
    // (the record's too), so the line reaches the keep, on another disk, synced there.
    void aMeetingWhoseDiskCannotSyncGoesToTheKeep() {
        QTemporaryDir dir;
        QTemporaryDir state;
        const MeetingStore store(dir.filePath("meetings"));
        MeetingLibrary library(store, nullptr, QList<SavedMeeting>{});
        const QString keep = state.filePath("kept-meetings/0123456789abcdef");
        library.setKeep(keep);
        library.putFolded(syncedUpTo(1));
        QVERIFY(waitUntil([&] { return library.writesPending() == 0; }));
        QVERIFY(library.journal(kSyncId, QByteArray()));

        const QString meetings = QDir(dir.filePath("meetings")).canonicalPath();
        QStringList keptSyncs;
        const DiskSync::Replacement replacement([&](int fd, bool) {
            const QString path = syncedPathOf(fd);
            if (path.startsWith(meetings))
                return EIO;
            keptSyncs.append(path);
            return 0;
        });
        // Not kept by the journal: the caller writes the record whole, which fails too.
        QVERIFY(!library.journal(kSyncId, *MeetingJournal::entries(syncedUpTo(1), syncedUpTo(2))));
        QCOMPARE(readFile(store.journalPath(kSyncId)), MeetingJournal::header(kSyncId));
        library.putFolded(syncedUpTo(2));
        QVERIFY(waitUntil([&] { return library.writesPending() == 0; }));
        QVERIFY(library.isUnsaved(kSyncId));
        library.keepRunning(syncedUpTo(2));
        QVERIFY(waitUntil([&] { return library.keepsPending() == 0; }));
        QVERIFY(!keptSyncs.isEmpty());
        QString why;
        const std::optional<SavedMeeting> kept = MeetingStore::readMeeting(keep + "/" + kSyncId + ".json", &why);
        QVERIFY2(kept, qPrintable(why));
        QCOMPARE(kept->transcript.size(), 2);
        // The copy was synced where it is kept.
        const QString keptAt = QFileInfo(keep).canonicalFilePath();
        QVERIFY2(std::any_of(keptSyncs.cbegin(), keptSyncs.cend(), [&](const QString& p) { return p.startsWith(keptAt + "/"); }),
                 qPrintable(keptSyncs.join(", ")));
    }
};

VELMO_TEST_CLASS(JournalSyncTest)
#include "JournalSyncTest.moc"
