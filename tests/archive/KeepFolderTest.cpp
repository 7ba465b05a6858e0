// The keep of meetings that could not be written is Velmo's own folder: each of its folders
// is opened from its parent without following a link, and every file in it is reached
// through what was opened. A link, a file or another account's folder in the place of any
// of them is refused (nothing where it points is read, written or removed), and a link
// swapped in while the keep is written is never followed. What a keep's journal takes is
// on the disk before it counts as kept, and a sync that fails counts as a write that failed.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "archive/records/MeetingJournal.h"
#include "archive/store/KeepFolder.h"
#include "archive/store/MeetingStore.h"
#include "platform/DiskSync.h"
#include "ArchiveTestUtil.h"
#include "support/TestMain.h"

#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

using namespace velmo;
using namespace velmo::test;

namespace {

const QString kKeepId = QStringLiteral("20260301-090000");

SavedMeeting keptUpTo(int lines) {
    SavedMeeting m = meeting(kKeepId, utc(2026, 3, 1, 9));
    for (int i = 1; i <= lines; ++i)
        m.addLine(line(QStringLiteral("e0:%1").arg(i), utc(2026, 3, 1, 9, 0, i), QStringLiteral("줄 %1").arg(i)));
    return m;
}

// Every file under `folder` with its bytes (links as their targets), to see that nothing
// there changed.
QMap<QString, QByteArray> keptTree(const QString& folder) {
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString name = QDir(folder).relativeFilePath(path);
        if (info.isSymLink())
            out.insert(name, "-> " + QFile::encodeName(info.symLinkTarget()));
        else if (info.isFile())
            out.insert(name, readFile(path));
        else
            out.insert(name, "folder");
    }
    return out;
}

QString keptPathOf(int fd) {
    return QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget();
}

}  // namespace

class KeepFolderTest : public QObject {
    Q_OBJECT
private slots:
    // A keep laid out as the runtime folder's: "velmo/kept-meetings/<hash>", all three
    // Velmo's own. Elsewhere, what a link would lead to: a folder of meetings (or anything
    // of the user's) that must stay as it is.
    void aFolderThatIsNotVelmosOwnIsRefused_data() {
        QTest::addColumn<QString>("place");   // which of the keep's folders is replaced
        QTest::addColumn<QString>("by");      // link, file or foreign
        QTest::addColumn<bool>("kept");
        QTest::newRow("all Velmo's own") << "" << "" << true;
        QTest::newRow("velmo a link") << "velmo" << "link" << false;
        QTest::newRow("kept-meetings a link") << "velmo/kept-meetings" << "link" << false;
        QTest::newRow("the keep a link") << "velmo/kept-meetings/0123456789abcdef" << "link" << false;
        QTest::newRow("velmo a file") << "velmo" << "file" << false;
        QTest::newRow("the keep a file") << "velmo/kept-meetings/0123456789abcdef" << "file" << false;
        QTest::newRow("velmo another account's") << "velmo" << "foreign" << false;
        QTest::newRow("the keep another account's") << "velmo/kept-meetings/0123456789abcdef" << "foreign" << false;
    }
    void aFolderThatIsNotVelmosOwnIsRefused() {
        QFETCH(QString, place);
        QFETCH(QString, by);
        QFETCH(bool, kept);
        if (by == "foreign" && ::geteuid() != 0)
            QSKIP("giving a folder to another account needs root");
        QTemporaryDir runtime;
        QTemporaryDir elsewhere;
        const QString keep = runtime.filePath("velmo/kept-meetings/0123456789abcdef");
        const SavedMeeting planted = keptUpTo(1);
        // What a link points at: a tree laid out as the rest of the keep's path, holding a
        // meeting and its journal.
        if (by == "link") {
            const QString rest = QDir(runtime.filePath(place)).relativeFilePath(keep);
            const QString target = QDir::cleanPath(elsewhere.filePath(rest));
            QVERIFY(QDir().mkpath(target));
            writeFile(target + "/" + kKeepId + ".json", planted.encode());
            writeFile(target + "/" + kKeepId + ".journal", MeetingJournal::header(kKeepId));
            QVERIFY(QDir().mkpath(QFileInfo(runtime.filePath(place)).path()));
            QVERIFY(QFile::link(elsewhere.path(), runtime.filePath(place)));
        } else if (by == "file") {
            QVERIFY(QDir().mkpath(QFileInfo(runtime.filePath(place)).path()));
            writeFile(runtime.filePath(place), "not a folder");
        } else if (by == "foreign") {
            QVERIFY(QDir().mkpath(keep));
            writeFile(keep + "/" + kKeepId + ".json", planted.encode());
            QCOMPARE(::chown(QFile::encodeName(runtime.filePath(place)).constData(), 65534, 65534), 0);
        }
        const QMap<QString, QByteArray> before = keptTree(elsewhere.path());

        KeepFolder folder(keep, 3);
        const bool took = folder.keep(keptUpTo(2));
        QCOMPARE(took, kept);
        if (!kept) {
            // Nothing is read from it, written in it or removed from it.
            QCOMPARE(folder.copies().size(), 0);
            folder.drop(kKeepId, true);
            folder.dropAll();
            QCOMPARE(keptTree(elsewhere.path()), before);
            if (by == "foreign")
                QVERIFY(QFileInfo::exists(keep + "/" + kKeepId + ".json"));
        } else {
            QCOMPARE(folder.copies().size(), 1);
            QCOMPARE(folder.copies().first().meeting.transcript.size(), 2);
        }
    }

    // Another program swaps the keep for a link to another folder (renameat2 with
    // RENAME_EXCHANGE), over and over, while the keep is written: the copy and its journal
    // go only where the folder that was checked is, never into the link's target.
    void aLinkSwappedInWhileTheKeepIsWrittenIsNotFollowed() {
        QTemporaryDir state;
        QTemporaryDir elsewhere;
        const QString keep = state.filePath("kept-meetings/0123456789abcdef");
        const QString decoy = state.filePath("kept-meetings/decoy");
        KeepFolder folder(keep);
        SavedMeeting m = keptUpTo(1);
        QVERIFY(folder.keep(m));
        QVERIFY(QFile::link(elsewhere.path(), decoy));
        const QByteArray a = QFile::encodeName(keep);
        const QByteArray b = QFile::encodeName(decoy);
        std::atomic<bool> done{false};
        std::atomic<int> swaps{0};
        std::thread swapper([&] {
            for (int i = 0; i < 2'000'000 && !done.load(); ++i)
                if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0)
                    ++swaps;
        });
        int kept = 0;
        for (int i = 2; i < 400; ++i) {
            m.addLine(line(QStringLiteral("e0:%1").arg(i), utc(2026, 3, 1, 9, 0, i % 60).addSecs(i / 60 * 60),
                           QStringLiteral("줄 %1").arg(i)));
            // Every tenth change is written whole, the rest appended to the journal.
            if (i % 10 == 0)
                m.title = QStringLiteral("회의 %1").arg(i);
            if (folder.keep(m))
                ++kept;
        }
        done = true;
        swapper.join();
        QVERIFY(swaps.load() > 0);
        QVERIFY(kept > 0);
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // The keep's journal: each append reaches the disk (fdatasync) before keep() says the
    // meeting is kept; a sync that fails is a write that failed, and the copy is written
    // whole instead, so it still holds every line.
    void aKeepsJournalIsOnTheDiskBeforeItCounts_data() {
        QTest::addColumn<int>("failure");
        QTest::newRow("synced") << 0;
        QTest::newRow("the disk lost the write") << EIO;
        QTest::newRow("the disk turned read-only") << EROFS;
    }
    void aKeepsJournalIsOnTheDiskBeforeItCounts() {
        QFETCH(int, failure);
        QTemporaryDir state;
        const QString keep = state.filePath("kept-meetings/0123456789abcdef");
        KeepFolder folder(keep);
        QVERIFY(folder.keep(keptUpTo(1)));
        const QString journal = keep + "/" + kKeepId + ".journal";
        QStringList synced;
        qint64 sizeAtSync = -1;
        {
            // Only the journal's disk fails: the copy written whole is synced as always.
            const DiskSync::Replacement replacement([&](int fd, bool isFolder) {
                if (isFolder || !keptPathOf(fd).endsWith(".journal"))
                    return 0;
                synced.append(keptPathOf(fd));
                struct stat info {};
                ::fstat(fd, &info);
                sizeAtSync = info.st_size;
                return failure;
            });
            QVERIFY(folder.keep(keptUpTo(2)));
        }
        QCOMPARE(synced, QStringList{journal});
        QString why;
        if (failure == 0) {
            // Synced with the line in it, and the line is the journal's.
            QCOMPARE(sizeAtSync, QFileInfo(journal).size());
            QVERIFY(readFile(journal).contains("줄 2"));
            QVERIFY(MeetingStore::readMeeting(keep + "/" + kKeepId + ".json", &why)->transcript.size() == 1);
        } else {
            // Not kept by the journal: the copy was written whole, and the journal goes.
            QVERIFY(!QFileInfo::exists(journal));
            QCOMPARE(MeetingStore::readMeeting(keep + "/" + kKeepId + ".json", &why)->transcript.size(), 2);
        }
        QCOMPARE(folder.copies().first().meeting.transcript.size(), 2);
    }

    // The mark of a meeting's state no keep took names the meeting and the revision;
    // of two marks of one meeting the higher revision counts. A deletion of the meeting
    // takes its marks, a drop of its copy does not, and so does a drop of every meeting.
    void aNotKeptMarkNamesTheMeetingAndTheRevision() {
        QTemporaryDir tmp;
        KeepFolder keep(tmp.filePath("state/kept"));
        QVERIFY(keep.markNotKept(kKeepId, 5));
        QVERIFY(keep.markNotKept(kKeepId, 12));
        QVERIFY(keep.markNotKept("20260302-090000", 0));
        QVERIFY(!keep.markNotKept("../20260302-090000", 1));
        QCOMPARE(keep.notKept(), (QList<KeepFolder::NotKept>{{kKeepId, 12}, {"20260302-090000", 0}}));
        keep.drop(kKeepId);
        QCOMPARE(keep.notKept().size(), 2);
        keep.drop(kKeepId, true);
        QCOMPARE(keep.notKept(), (QList<KeepFolder::NotKept>{{"20260302-090000", 0}}));
        keep.forgetNotKept("20260302-090000");
        QVERIFY(keep.notKept().isEmpty());
        QVERIFY(keep.markNotKept(kKeepId, 7));
        keep.dropAll();
        QVERIFY(keep.notKept().isEmpty());
    }

    // Only a name of the mark's own form counts as a mark, and only such a file is taken
    // away: "<id>.<revision>.not-kept", the revision in decimal without a leading zero.
    void onlyANotKeptMarksOwnFormIsReadOrRemoved_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("mark");
        QTest::newRow("a mark") << "20260301-090000.7.not-kept" << true;
        QTest::newRow("a mark of a second meeting that minute") << "20260301-090000-2.0.not-kept" << true;
        QTest::newRow("no revision") << "20260301-090000.not-kept" << false;
        QTest::newRow("a leading zero") << "20260301-090000.07.not-kept" << false;
        QTest::newRow("a sign") << "20260301-090000.-7.not-kept" << false;
        QTest::newRow("not a number") << "20260301-090000.7x.not-kept" << false;
        QTest::newRow("too long a number") << "20260301-090000.12345678901234567890.not-kept" << false;
        QTest::newRow("not an identifier") << "notes.7.not-kept" << false;
        QTest::newRow("another ending") << "20260301-090000.7.not-kept.txt" << false;
    }
    void onlyANotKeptMarksOwnFormIsReadOrRemoved() {
        QFETCH(QString, name);
        QFETCH(bool, mark);
        QTemporaryDir tmp;
        const QString folder = tmp.filePath("state/kept");
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/" + name;
        for (const QString road : {"forget", "drop all"}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            KeepFolder keep(folder);
            QCOMPARE(keep.notKept().size(), mark ? 1 : 0);
            if (road == QStringLiteral("forget")) {
                keep.forgetNotKept(kKeepId);
                keep.forgetNotKept("20260301-090000-2");
            } else {
                keep.dropAll();
            }
            QVERIFY2(QFileInfo::exists(path) != mark, qPrintable(road));
        }
    }
};

VELMO_TEST_CLASS(KeepFolderTest)
#include "KeepFolderTest.moc"
