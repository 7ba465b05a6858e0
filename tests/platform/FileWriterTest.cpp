#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>

#include "platform/FileWriter.h"
#include "platform/PlatformError.h"
#include "support/HeldDisk.h"
#include "support/LogWatch.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class FileWriterTest : public QObject {
    Q_OBJECT
private slots:
    // The writer's thread waits for the disk; the caller goes on and learns of the outcome
    // later, on its own thread.
    void aHeldSyncHoldsOnlyTheWritersThread() {
        QTemporaryDir dir;
        HeldDisk disk(dir.path());
        disk.hold();
        FileWriter writer;
        std::optional<FileWriter::Outcome> told;
        QThread* toldOn = nullptr;
        writer.write(dir.filePath("a.json"), "{}", BoundedFile::Links::follow, this,
                     [&](const FileWriter::Outcome& o) {
                         told = o;
                         toldOn = QThread::currentThread();
                     });
        QCOMPARE(ticksWhileHeld(disk, 5), 5);
        QVERIFY(!told);
        QCOMPARE(writer.pending(), 1);
        disk.release();
        QVERIFY(writer.flush(kPatienceMs));
        QVERIFY(told && told->written());
        QCOMPARE(toldOn, QThread::currentThread());
        QCOMPARE(readAll(dir.filePath("a.json")), QByteArray("{}"));
        QCOMPARE(disk.onMainThread(), 0);
    }

    // Writes run in the order asked; a file asked for again before its write began is
    // written once, with its newest bytes, in its later place.
    void newestBytesInTheLaterPlace_data() {
        QTest::addColumn<QStringList>("asked");    // "file=bytes", the first held on the disk
        QTest::addColumn<QStringList>("written");  // files synced, in order
        QTest::newRow("ten changes while one is held") << QStringList{"a=0", "a=1", "a=2", "a=3", "a=4", "a=5",
                                                                       "a=6", "a=7", "a=8", "a=9", "a=10"}
                                                        << QStringList{"a", "a"};
        QTest::newRow("another file between") << QStringList{"a=0", "a=1", "b=0", "a=2"} << QStringList{"a", "b", "a"};
        QTest::newRow("different files keep their order") << QStringList{"a=0", "b=0", "c=0", "b=1"}
                                                           << QStringList{"a", "c", "b"};
    }
    void newestBytesInTheLaterPlace() {
        QFETCH(QStringList, asked);
        QFETCH(QStringList, written);
        QTemporaryDir dir;
        HeldDisk disk(dir.path());
        disk.hold();
        FileWriter writer;
        QMap<QString, QByteArray> newest;
        int told = 0;
        int toldWritten = 0;
        for (qsizetype i = 0; i < asked.size(); ++i) {
            const QString name = asked[i].section('=', 0, 0);
            const QByteArray bytes = asked[i].section('=', 1).toUtf8();
            newest[name] = bytes;
            writer.write(dir.filePath(name), bytes, BoundedFile::Links::follow, this,
                         [&](const FileWriter::Outcome& o) {
                             ++told;
                             toldWritten += o.written() ? 1 : 0;
                         });
            if (i == 0)
                QVERIFY(waitUntil([&] { return disk.holding() > 0; }));
        }
        disk.release();
        QVERIFY(writer.flush(kPatienceMs));
        QCOMPARE(disk.files(), written);
        for (auto it = newest.cbegin(); it != newest.cend(); ++it)
            QCOMPARE(readAll(dir.filePath(it.key())), it.value());
        // Everyone asking learns that their bytes, or newer ones, are on the disk.
        QCOMPARE(told, int(asked.size()));
        QCOMPARE(toldWritten, int(asked.size()));
    }

    void aFailedWriteIsToldWithItsReasonAndLeavesTheOldFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("a.json");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        HeldDisk disk(dir.path());
        disk.fail(EIO);
        FileWriter writer;
        std::optional<FileWriter::Outcome> told;
        writer.write(path, "new", BoundedFile::Links::follow, this, [&](const FileWriter::Outcome& o) { told = o; });
        QVERIFY(writer.flush(kPatienceMs));
        QVERIFY(told);
        QVERIFY(!told->written());
        QCOMPARE(told->error, EIO);
        QVERIFY2(told->reason.startsWith("could not write a.json: "), qPrintable(told->reason));
        QCOMPARE(readAll(path), QByteArray("old"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.json"});
    }

    // The quit's flush waits no longer than it is given and names what it gave up; what is
    // left is written once the disk lets go.
    void aBoundedFlushNamesWhatItGaveUp() {
        QTemporaryDir dir;
        HeldDisk disk(dir.path());
        disk.hold();
        FileWriter writer;
        writer.write(dir.filePath("a.json"), "1");
        writer.write(dir.filePath("b.json"), "2");
        QVERIFY(waitUntil([&] { return disk.holding() > 0; }));
        LogWatch log;
        QVERIFY(!writer.flush(10));
        QCOMPARE(log.count("file writer: gave up waiting for 2 write(s): a.json, b.json"), 1);
        QCOMPARE(writer.pending(), 2);
        disk.release();
        QVERIFY(writer.flush(kPatienceMs));
        QCOMPARE(readAll(dir.filePath("b.json")), QByteArray("2"));
    }

    // A stopped writer begins nothing more: the process's end after a flush that gave up.
    void aStoppedWriterBeginsNoOtherWrite() {
        QTemporaryDir dir;
        HeldDisk disk(dir.path());
        disk.hold();
        FileWriter writer;
        writer.write(dir.filePath("a.json"), "1");
        writer.write(dir.filePath("b.json"), "2");
        QVERIFY(waitUntil([&] { return disk.holding() > 0; }));
        writer.stop();
        writer.write(dir.filePath("c.json"), "3");
        disk.release();
        QVERIFY(writer.flush(kPatienceMs));
        QVERIFY(QFileInfo::exists(dir.filePath("a.json")));
        QVERIFY(!QFileInfo::exists(dir.filePath("b.json")));
        QVERIFY(!QFileInfo::exists(dir.filePath("c.json")));
    }

    // A file with a rule of its own is written by it, on the writer's thread, in its place
    // in the order; what it throws is the outcome, and the file is left as the rule left it.
    void aFilesOwnRuleRunsOnTheWritersThread_data() {
        QTest::addColumn<QString>("throws");  // "", "platform" or "other"
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("reason");
        QTest::newRow("written") << "" << 0 << "";
        QTest::newRow("a system error") << "platform" << ENOSPC << "could not write a.txt: No space left on device";
        QTest::newRow("any other failure") << "other" << EIO << "not the file's form";
    }
    void aFilesOwnRuleRunsOnTheWritersThread() {
        QFETCH(QString, throws);
        QFETCH(int, error);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        HeldDisk disk(dir.path());
        disk.hold();
        FileWriter writer;
        QThread* ranOn = nullptr;
        QStringList order;
        std::optional<FileWriter::Outcome> told;
        writer.write(dir.filePath("first.json"), "{}", BoundedFile::Links::follow, this,
                     [&](const FileWriter::Outcome&) { order << "first.json"; });
        writer.write(
            dir.filePath("a.txt"), "mine",
            [&](const QString& path, const QByteArray& bytes) {
                ranOn = QThread::currentThread();
                if (throws == "platform")
                    throw PlatformError(ENOSPC, "could not write a.txt: No space left on device");
                if (throws == "other")
                    throw std::runtime_error("not the file's form");
                QFile f(path);
                if (f.open(QIODevice::WriteOnly))
                    f.write("rule: " + bytes);
            },
            this, [&](const FileWriter::Outcome& o) {
                order << "a.txt";
                told = o;
            });
        QCOMPARE(ticksWhileHeld(disk, 5), 5);
        disk.release();
        QVERIFY(writer.flush(kPatienceMs));
        QVERIFY(ranOn && ranOn != QThread::currentThread());
        QCOMPARE(order, (QStringList{"first.json", "a.txt"}));
        QVERIFY(told);
        QCOMPARE(told->error, error);
        QCOMPARE(told->reason, reason);
        QCOMPARE(readAll(dir.filePath("a.txt")), throws.isEmpty() ? QByteArray("rule: mine") : QByteArray());
    }

    // A folder deleted while its files wait for the writer stays deleted: the queued write
    // is taken back and the one under way removed once it lands.
    void aDroppedFolderIsNotWrittenBack() {
        QTemporaryDir dir;
        const QString folder = dir.filePath("meetings");
        HeldDisk disk(dir.path());
        disk.hold();
        FileWriter writer;
        QList<FileWriter::Outcome> told;
        auto tell = [&](const FileWriter::Outcome& o) { told << o; };
        writer.write(folder + "/a.json", "1", BoundedFile::Links::follow, this, tell);
        QVERIFY(waitUntil([&] { return disk.holding() > 0; }));
        writer.write(folder + "/b.json", "2", BoundedFile::Links::follow, this, tell);
        writer.write(dir.filePath("other.json"), "3", BoundedFile::Links::follow, this, tell);
        writer.drop(folder);
        // Only what the disk will hold is still on its way.
        QCOMPARE(writer.pendingPaths(), QStringList{QFileInfo(dir.filePath("other.json")).absoluteFilePath()});
        QDir(folder).removeRecursively();
        disk.release();
        QVERIFY(writer.flush(kPatienceMs));
        QCOMPARE(told.size(), 3);
        QCOMPARE(std::count_if(told.cbegin(), told.cend(), [](const auto& o) { return o.dropped; }), 2);
        QVERIFY(!QFileInfo::exists(folder + "/a.json"));
        QVERIFY(!QFileInfo::exists(folder + "/b.json"));
        QCOMPARE(readAll(dir.filePath("other.json")), QByteArray("3"));
    }
};

VELMO_TEST_CLASS(FileWriterTest)
#include "FileWriterTest.moc"
