// Stored settings on a disk whose syncs are held or fail: the main thread goes on, reads
// every change at once, and the file follows with the newest values.
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>

#include "platform/FileWriter.h"
#include "platform/Json.h"
#include "platform/UserDefaults.h"
#include "support/HeldDisk.h"
#include "support/LogWatch.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

// The settings the file holds, without the revision it carries beside them.
QJsonObject onDisk(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QJsonObject o = json::parseObject(f.readAll());
    o.remove("revision");
    return o;
}

// Another program's edit: the whole file replaced at once, as an editor saves it.
void editOutside(const QString& path, const QByteArray& bytes) {
    QFile f(path + ".outside");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    QVERIFY(QFile::rename(path + ".outside", path) || (QFile::remove(path) && QFile::rename(path + ".outside", path)));
}

}  // namespace

class DefaultsSlowDiskTest : public QObject {
    Q_OBJECT
private slots:
    // A meeting's start writes its mode: the write waits for the disk, the main thread does
    // not, and ten changes made meanwhile reach the disk in one more write.
    void aHeldSyncHoldsNoSetting() {
        QTemporaryDir dir;
        const QString path = dir.filePath("defaults.json");
        HeldDisk disk(dir.path());
        disk.hold();
        UserDefaults d(path);
        d.set("meetingMode", "inperson");
        QCOMPARE(d.stringValue("meetingMode"), std::optional<QString>("inperson"));
        QCOMPARE(ticksWhileHeld(disk, 5), 5);
        for (int i = 0; i <= 10; ++i) {
            d.set("count", i);
            QCOMPARE(d.intValue("count"), std::optional<qint64>(i));
        }
        disk.release();
        QVERIFY(FileWriter::shared().flush(kPatienceMs));
        QCOMPARE(disk.files(), (QStringList{"defaults.json", "defaults.json"}));
        QCOMPARE(onDisk(path), (QJsonObject{{"meetingMode", "inperson"}, {"count", 10}}));
        QCOMPARE(disk.onMainThread(), 0);
        // The store's own write landing is no outside edit: nothing is announced again.
        QSignalSpy changed(&d, &UserDefaults::changed);
        d.reload();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(d.all(), onDisk(path));
    }

    // Another program's edit made while the store's write waits for the disk: each key the
    // edit changed is taken from it, the store's own change is kept, and the file ends with
    // both.
    void anOutsideEditDuringAWriteIsKeptWithIt() {
        QTemporaryDir dir;
        const QString path = dir.filePath("defaults.json");
        editOutside(path, R"({"a": 0, "b": 0, "gone": true})");
        HeldDisk disk(dir.path());
        UserDefaults d(path);
        disk.hold();
        d.set("a", 1);
        QVERIFY(waitUntil([&] { return disk.holding() > 0; }));
        editOutside(path, R"({"a": 0, "b": 2})");
        QSignalSpy changed(&d, &UserDefaults::changed);
        d.reload();
        QCOMPARE(d.all(), (QJsonObject{{"a", 1}, {"b", 2}}));
        QCOMPARE(changed.count(), 2);  // "b" and "gone"
        disk.release();
        QVERIFY(FileWriter::shared().flush(kPatienceMs));
        QCOMPARE(onDisk(path), (QJsonObject{{"a", 1}, {"b", 2}}));
    }

    // A write that fails leaves the value in memory and the old file whole; the next change
    // writes both.
    void aFailedWriteKeepsTheValueForTheNext() {
        QTemporaryDir dir;
        const QString path = dir.filePath("defaults.json");
        HeldDisk disk(dir.path());
        disk.fail(ENOSPC);
        UserDefaults d(path);
        LogWatch log;
        d.set("a", 1);
        QVERIFY(FileWriter::shared().flush(kPatienceMs));
        QCOMPARE(log.count("defaults: cannot save (could not write defaults.json: No space left on device)"), 1);
        QCOMPARE(d.intValue("a"), std::optional<qint64>(1));
        QVERIFY(!QFile::exists(path));
        disk.fail(0);
        d.set("b", 2);
        QVERIFY(FileWriter::shared().flush(kPatienceMs));
        QCOMPARE(onDisk(path), (QJsonObject{{"a", 1}, {"b", 2}}));
    }
};

VELMO_TEST_CLASS(DefaultsSlowDiskTest)
#include "DefaultsSlowDiskTest.moc"
