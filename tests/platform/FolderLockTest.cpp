// A lock that is not taken says why: another process holds it, or the folder cannot be
// written at all (a disk the system remounted read-only after errors), which no quitting
// of another Velmo would mend. Read-only disks here are real ones (a tmpfs remounted).
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "platform/FolderLock.h"
#include "support/SmallDisk.h"
#include "support/TestMain.h"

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
        QTest::newRow("a file in the folder's place") << "file" << FolderLock::Failure::other;
    }
    void aRefusalSaysWhy() {
        QFETCH(QString, situation);
        QFETCH(FolderLock::Failure, failure);
        QTemporaryDir dir;
        SmallDisk disk(dir.path(), 256);
        const bool readOnly = situation.startsWith("read-only");
        if (readOnly && !disk.mounted())
            QSKIP("mounting a tmpfs needs root");
        const QString folder = dir.filePath("meetings");
        if (situation != "read-only missing" && situation != "file")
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
        if (readOnly)
            QVERIFY(disk.setReadOnly(false));
    }
};

VELMO_TEST_CLASS(FolderLockTest)
#include "FolderLockTest.moc"
