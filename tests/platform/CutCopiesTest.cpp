// The launch's weighing of a file Velmo writes whole against the copies of it a quit or a
// crash cut off: by revision, the newest whole copy first; nothing of the user's, and no
// copy that cannot be read, is ever lost.
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

#include "platform/CutCopies.h"
#include "support/TestMain.h"

using namespace velmo;

using FolderFiles = QMap<QString, QByteArray>;

namespace {

// The form of a cut-off copy's name: a dot, the name of the file it was meant for, ".velmo-save-"
// and twelve letters and digits.
const QString kCutA = ".defaults.json.velmo-save-Ab12Cd34Ef56";
const QString kCutB = ".defaults.json.velmo-save-Gh78Ij90Kl12";

// A negative revision leaves the key out, as in a file of an earlier version. The scale tells
// contents apart: settingsAt(4) is {"textScale": 1.1, "revision": 4}, settingsAt(3, "1.0") an
// older file with another value.
QByteArray settingsAt(int revision, const char* scale = "1.1") {
    return QByteArray("{\"textScale\": ") + scale + (revision < 0 ? QByteArray() : ", \"revision\": " + QByteArray::number(revision)) +
           "}";
}

// Hidden files must be listed, because the copies' names start with a dot: without the flag a copy
// left behind would go unnoticed. A file that cannot be opened stays in the map under a marker
// instead of dropping out.
FolderFiles filesIn(const QString& at) {
    FolderFiles out;
    const QDir dir(at);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        QFile f(dir.filePath(name));
        out.insert(name, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)"));
    }
    return out;
}

}  // namespace

// Two tables: one runs settle() on a real folder and compares all that is left in it, the other
// checks how revisionOf() reads the number that the weighing goes by.
class CutCopiesTest : public QObject {
    Q_OBJECT
private slots:
    void theNewestWholeCopyIsTakenAndNothingElseLost_data() {
        QTest::addColumn<FolderFiles>("before");
        QTest::addColumn<QStringList>("users");  // files of mode 0644: not the writer's
        QTest::addColumn<FolderFiles>("after");
        QTest::addColumn<bool>("taken");

        // Revision 4 beats 3: the copy's content ends up under the file's name, and the copy's own
        // name is gone.
        QTest::newRow("a newer copy takes the file's place")
            << FolderFiles{{"defaults.json", settingsAt(3, "1.0")}, {kCutA, settingsAt(4)}} << QStringList()
            << FolderFiles{{"defaults.json", settingsAt(4)}} << true;
        QTest::newRow("an older copy goes")
            << FolderFiles{{"defaults.json", settingsAt(5, "1.0")}, {kCutA, settingsAt(4)}} << QStringList()
            << FolderFiles{{"defaults.json", settingsAt(5, "1.0")}} << false;
        // A tie leaves the file as it is, so nothing is reported as taken; only a strictly higher
        // revision replaces it.
        QTest::newRow("the same revision goes")
            << FolderFiles{{"defaults.json", settingsAt(4, "1.0")}, {kCutA, settingsAt(4, "1.0")}} << QStringList()
            << FolderFiles{{"defaults.json", settingsAt(4, "1.0")}} << false;
        // The revisions are 5 in the file, 6 and 4 in the copies: 6 takes the file's place and 4
        // is removed, so no copy remains for a later launch.
        QTest::newRow("of two copies the newest")
            << FolderFiles{{"defaults.json", settingsAt(5, "1.0")}, {kCutA, settingsAt(6)}, {kCutB, settingsAt(4, "0.9")}} << QStringList()
            << FolderFiles{{"defaults.json", settingsAt(6)}} << true;
        // A file without a revision counts as 0, as the second table shows, so even revision 1 is
        // newer.
        QTest::newRow("a file of an earlier version, without a revision")
            << FolderFiles{{"defaults.json", settingsAt(-1, "1.0")}, {kCutA, settingsAt(1)}} << QStringList()
            << FolderFiles{{"defaults.json", settingsAt(1)}} << true;
        QTest::newRow("no file") << FolderFiles{{kCutA, settingsAt(2)}} << QStringList() << FolderFiles{{"defaults.json", settingsAt(2)}}
                                 << true;
        // Torn JSON has no revision to weigh. It is not deleted but renamed with ".unfinished",
        // and the file stays.
        QTest::newRow("a torn copy is kept aside")
            << FolderFiles{{"defaults.json", settingsAt(3, "1.0")}, {kCutA, "{\"textSc"}} << QStringList()
            << FolderFiles{{"defaults.json", settingsAt(3, "1.0")}, {kCutA + ".unfinished", "{\"textSc"}} << false;
        // Here the file itself is torn, so the readable copy replaces it whatever its revision.
        // The torn file is moved aside, and since "defaults.json.unreadable" is already the
        // user's, it gets the name with "-2" and overwrites nothing.
        QTest::newRow("a file that cannot be read is kept aside, beside the user's")
            << FolderFiles{{"defaults.json", "{\"textScale\": 1.0,"}, {"defaults.json.unreadable", "the user's"}, {kCutA, settingsAt(2)}}
            << QStringList{"defaults.json.unreadable"}
            << FolderFiles{{"defaults.json", settingsAt(2)},
                     {"defaults.json.unreadable", "the user's"},
                     {"defaults.json.unreadable-2", "{\"textScale\": 1.0,"}}
            << true;
        // Revision 9 would win over 3, but the mode decides first: a file with 0644 is not the
        // writer's, so it is neither taken nor removed.
        QTest::newRow("the user's file of the copy's form and mode 0644 stays")
            << FolderFiles{{"defaults.json", settingsAt(3, "1.0")}, {kCutA, settingsAt(9)}} << QStringList{kCutA}
            << FolderFiles{{"defaults.json", settingsAt(3, "1.0")}, {kCutA, settingsAt(9)}} << false;
    }
    void theNewestWholeCopyIsTakenAndNothingElseLost() {
        QFETCH(FolderFiles, before);
        QFETCH(QStringList, users);
        QFETCH(FolderFiles, after);
        QFETCH(bool, taken);
        QTemporaryDir dir;
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            QFile f(dir.filePath(it.key()));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(it.value());
            f.close();
            // The mode is set outright because the one given at creation depends on the process's
            // umask, and settle() tells the writer's files (0600) from the user's (0644) by it.
            QCOMPARE(::chmod(QFile::encodeName(dir.filePath(it.key())).constData(), users.contains(it.key()) ? 0644 : 0600), 0);
        }
        // The callback says which target names are to be settled; here only defaults.json is.
        const QList<CutCopies::Taken> got =
            CutCopies::settle(dir.path(), [](const QString& target) { return target == QLatin1String("defaults.json"); });
        // The whole folder is compared, so a file lost, left over or wrongly renamed fails the row
        // just as wrong content does.
        QCOMPARE(filesIn(dir.path()), after);
        QCOMPARE(got.size(), taken ? 1 : 0);
        if (taken) {
            QCOMPARE(got.first().path, dir.filePath("defaults.json"));
            QCOMPARE(got.first().bytes, after.value("defaults.json"));
        }
    }

    // Zero and no value are different answers: 0 is a whole file that carries no revision, no
    // value means the bytes are torn or the revision is not a whole number.
    void aRevisionIsReadFromTheFile_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<std::optional<qint64>>("revision");
        QTest::newRow("one") << QByteArray("{\"revision\": 7}") << std::optional<qint64>(7);
        QTest::newRow("none: an earlier version's") << QByteArray("{\"a\": 1}") << std::optional<qint64>(0);
        QTest::newRow("torn") << QByteArray("{\"revision\": 7") << std::optional<qint64>();
        QTest::newRow("not a number") << QByteArray("{\"revision\": \"7\"}") << std::optional<qint64>();
        QTest::newRow("a fraction") << QByteArray("{\"revision\": 7.5}") << std::optional<qint64>();
    }
    void aRevisionIsReadFromTheFile() {
        QFETCH(QByteArray, bytes);
        QFETCH(std::optional<qint64>, revision);
        QCOMPARE(CutCopies::revisionOf(bytes), revision);
    }
};

VELMO_TEST_CLASS(CutCopiesTest)
#include "CutCopiesTest.moc"
