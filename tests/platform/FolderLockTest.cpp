// A lock that is not taken says why: another process holds it, or the folder cannot be
// written at all (a disk the system remounted read-only after errors), which no quitting
// of another Velmo would mend. Read-only disks here are real ones (a tmpfs remounted);
// folders whose permissions forbid a new file are met as a user without root meets them.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FolderLock.h"
#include "support/SmallDisk.h"
#include "support/TestMain.h"
#include "support/Unprivileged.h"

using namespace velmo;
using velmo::test::SmallDisk;

Q_DECLARE_METATYPE(velmo::FolderLock::Failure)

class FolderLockTest : public QObject {
    Q_OBJECT
private slots:
    void aRefusalSaysWhy_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<FolderLock::Failure>("failure");
        QTest::newRow("free") << "free" << FolderLock::Failure::none;
        QTest::newRow("held by another") << "held" << FolderLock::Failure::inUse;
        QTest::newRow("read-only, lock file there") << "read-only with lock file" << FolderLock::Failure::notWritable;
        QTest::newRow("read-only, no lock file yet") << "read-only" << FolderLock::Failure::notWritable;
        QTest::newRow("read-only, folder missing") << "read-only missing" << FolderLock::Failure::notWritable;
        QTest::newRow("a file in the folder's place") << "file" << FolderLock::Failure::notFolder;
        QTest::newRow("a file in the place of the folder above") << "file above" << FolderLock::Failure::notFolder;
    }
    void aRefusalSaysWhy() {
        QFETCH(QString, situation);
        QFETCH(FolderLock::Failure, failure);
        QTemporaryDir dir;
        SmallDisk disk(dir.path(), 256);
        const bool readOnly = situation.startsWith("read-only");
        if (readOnly && !disk.mounted())
            QSKIP("mounting a tmpfs needs root");
        const QString folder = situation == "file above" ? dir.filePath("Velmo/meetings") : dir.filePath("meetings");
        if (situation == "file above") {
            QFile file(dir.filePath("Velmo"));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        if (situation != "read-only missing" && !situation.startsWith("file"))
            QVERIFY(QDir().mkpath(folder));
        if (situation == "read-only with lock file") {
            QFile lockFile(folder + "/" + FolderLock::fileName);
            QVERIFY(lockFile.open(QIODevice::WriteOnly));
        }
        if (situation == "file") {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        FolderLock other;
        if (situation == "held")
            QVERIFY(other.acquire(folder));
        if (readOnly)
            QVERIFY(disk.setReadOnly(true));

        FolderLock lock;
        QCOMPARE(lock.acquire(folder), failure == FolderLock::Failure::none);
        QCOMPARE(lock.failure(), failure);
        QCOMPARE(lock.held(), failure == FolderLock::Failure::none);
        QCOMPARE(lock.error().isEmpty(), failure == FolderLock::Failure::none);
        if (failure == FolderLock::Failure::notFolder) {
            const QString file = situation == "file" ? folder : dir.filePath("Velmo");
            QCOMPARE(FolderLock::notAFolder(folder), std::optional<QString>(file));
            QCOMPARE(lock.error(), file + " is not a folder");
            QString why;
            QCOMPARE(FolderLock::probe(folder, &why), FolderLock::Failure::notFolder);
            QCOMPARE(why, file);
            QVERIFY(QFileInfo(file).isFile());
        }
        if (readOnly)
            QVERIFY(disk.setReadOnly(false));
    }

    // A folder of mode 0500 (the user's own chmod, a restore from a backup, a folder left by
    // another account) takes no new file, so no meeting can be saved in it, even while the
    // lock file inside can still be opened for writing: it is read-only all the same.
    void aFolderThatTakesNoNewFileIsReadOnly_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<FolderLock::Failure>("failure");
        QTest::newRow("0500, lock file there and writable") << "locked before" << FolderLock::Failure::notWritable;
        QTest::newRow("0500, no lock file yet") << "no lock file" << FolderLock::Failure::notWritable;
        QTest::newRow("parent 0500, folder missing") << "parent" << FolderLock::Failure::notWritable;
        QTest::newRow("0700, lock file there") << "writable" << FolderLock::Failure::none;
    }
    void aFolderThatTakesNoNewFileIsReadOnly() {
        QFETCH(QString, situation);
        QFETCH(FolderLock::Failure, failure);
        QTemporaryDir dir;
        const QString root = dir.filePath("Velmo");
        const QString folder = root + "/meetings";
        QVERIFY(QDir().mkpath(situation == "parent" ? root : folder));
        if (situation == "locked before" || situation == "writable") {
            // A Velmo of this user locked it before, as every launch does.
            FolderLock earlier;
            QVERIFY(earlier.acquire(folder));
        }
        QVERIFY(test::Unprivileged::giveTree(dir.path()));
        if (situation != "writable")
            QVERIFY(::chmod(QFile::encodeName(situation == "parent" ? root : folder).constData(), 0500) == 0);

        FolderLock lock;
        bool taken = false;
        {
            test::Unprivileged user;
            QVERIFY(user.holds());
            taken = lock.acquire(folder);
        }
        QCOMPARE(lock.failure(), failure);
        QCOMPARE(taken, failure == FolderLock::Failure::none);
        QCOMPARE(lock.held(), taken);
        QCOMPARE(lock.error().isEmpty(), taken);
        if (!taken)
            QVERIFY2(lock.error().endsWith(QString::fromLocal8Bit(std::strerror(EACCES))), qPrintable(lock.error()));
        // The probe leaves nothing behind.
        const QStringList left = QDir(situation == "parent" ? root : folder)
                                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QVERIFY2(left.filter("probe").isEmpty(), qPrintable(left.join(", ")));
        ::chmod(QFile::encodeName(root).constData(), 0700);
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    }

    // The probe of a folder without a lock asks the folder where it would be made while it
    // is missing, and makes nothing.
    void theProbeOfAMissingFolderAsksItsParent() {
        QTemporaryDir dir;
        const QString people = dir.filePath("Velmo/people");
        QVERIFY(QDir().mkpath(dir.filePath("Velmo")));
        QVERIFY(test::Unprivileged::giveTree(dir.path()));
        {
            test::Unprivileged user;
            QCOMPARE(FolderLock::probe(people), FolderLock::Failure::none);
        }
        QVERIFY(!QFileInfo::exists(people));
        QVERIFY(::chmod(QFile::encodeName(dir.filePath("Velmo")).constData(), 0500) == 0);
        QString why;
        {
            test::Unprivileged user;
            QCOMPARE(FolderLock::probe(people, &why), FolderLock::Failure::notWritable);
        }
        QCOMPARE(why, QString::fromLocal8Bit(std::strerror(EACCES)));
        QCOMPARE(QDir(dir.filePath("Velmo")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        ::chmod(QFile::encodeName(dir.filePath("Velmo")).constData(), 0700);
    }

    // A holder ending while its lock is still held (its writes waiting for a disk that
    // does not answer) leaves a note a refused launch reads: who, and since when. A note
    // says nothing once the lock is free, and the next holder clears it.
    void aHolderEndingLeavesANoteWhileItHoldsTheLock() {
        QTemporaryDir dir;
        const QString folder = dir.filePath("meetings");
        const QDateTime at = QDateTime::fromString("2026-12-17T18:02:11Z", Qt::ISODate);
        {
            FolderLock holder;
            QVERIFY(holder.acquire(folder));
            QVERIFY(!FolderLock::ending(folder));  // running: no note
            const QString aside = dir.filePath("run");
            FolderLock::noteEnding(at, aside);
            // Aside too, read without the folder's disk, for this folder's lock alone.
            const std::optional<FolderLock::Ending> noted = FolderLock::endingAside(folder, aside);
            QVERIFY(noted);
            QCOMPARE(noted->pid, qint64(::getpid()));
            QCOMPARE(noted->at, at);
            QVERIFY(!FolderLock::endingAside(dir.filePath("other"), aside));
            QVERIFY(!FolderLock::endingAside(folder, dir.filePath("elsewhere")));
            // A folder of notes open to other accounts (one of them may have made it, on the
            // memory file system all share) is not believed.
            ::chmod(QFile::encodeName(aside).constData(), 0755);
            QVERIFY(!FolderLock::endingAside(folder, aside));
            ::chmod(QFile::encodeName(aside).constData(), 0700);
            FolderLock refused;
            QVERIFY(!refused.acquire(folder));
            QCOMPARE(refused.failure(), FolderLock::Failure::inUse);
            const std::optional<FolderLock::Ending> ending = FolderLock::ending(folder);
            QVERIFY(ending);
            QCOMPARE(ending->pid, qint64(::getpid()));
            QCOMPARE(ending->at, at);
        }
        // Free again: the note left in the file is of no one.
        QVERIFY(!FolderLock::ending(folder));
        FolderLock next;
        QVERIFY(next.acquire(folder));
        QCOMPARE(QFileInfo(folder + "/" + FolderLock::fileName).size(), 0);
        QVERIFY(!FolderLock::ending(folder));
    }

    // A note the lock's holder did not write (a process that is not the holder, one that
    // no longer lives, or no note at all) is none.
    void aNoteOfAnotherProcessIsNone_data() {
        QTest::addColumn<QByteArray>("note");
        QTest::newRow("a process that is gone") << FolderLock::noteBytes({999999999, QDateTime::currentDateTimeUtc()});
        QTest::newRow("a process that is not the holder") << FolderLock::noteBytes({1, QDateTime::currentDateTimeUtc()});
        QTest::newRow("malformed") << QByteArray("{\"pid\": ");
        QTest::newRow("no date") << QByteArray("{\"pid\": 1}");
    }
    void aNoteOfAnotherProcessIsNone() {
        QFETCH(QByteArray, note);
        QTemporaryDir dir;
        FolderLock holder;
        QVERIFY(holder.acquire(dir.path()));
        QFile file(dir.filePath(FolderLock::fileName));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(note);
        file.close();
        QVERIFY(!FolderLock::ending(dir.path()));
    }

    void notesReadBackAsWritten() {
        const FolderLock::Ending ending{4321, QDateTime::fromString("2026-12-17T18:02:11Z", Qt::ISODate)};
        const std::optional<FolderLock::Ending> back = FolderLock::noteOf(FolderLock::noteBytes(ending));
        QVERIFY(back);
        QCOMPARE(back->pid, ending.pid);
        QCOMPARE(back->at, ending.at);
        QVERIFY(!FolderLock::noteOf("{\"pid\": 0, \"ending\": \"2026-12-17T18:02:11Z\"}"));
        QVERIFY(!FolderLock::noteOf(""));
    }
};

VELMO_TEST_CLASS(FolderLockTest)
#include "FolderLockTest.moc"
