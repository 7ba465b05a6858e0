#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/DiskSync.h"
#include "platform/Json.h"
#include "platform/PlatformError.h"
#include "platform/UnfinishedWrites.h"
#include "support/FileMode.h"
#include "support/SmallDisk.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::SmallDisk;
using velmo::test::fileMode;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

}  // namespace

class AtomicWriteTest : public QObject {
    Q_OBJECT
private slots:
    void fullDiskKeepsTheOldFile_data() {
        QTest::addColumn<QByteArray>("old");
        QTest::addColumn<qint64>("freeBytes");
        QTest::addColumn<int>("newBytes");
        QTest::newRow("no room at all") << QByteArray(3000, 'o') << qint64(0) << 20000;
        QTest::newRow("room for part of it") << QByteArray(3000, 'o') << qint64(16384) << 100000;
        QTest::newRow("no old file") << QByteArray() << qint64(4096) << 100000;
    }
    void fullDiskKeepsTheOldFile() {
        QFETCH(QByteArray, old);
        QFETCH(qint64, freeBytes);
        QFETCH(int, newBytes);
        QTemporaryDir dir;
        SmallDisk disk(dir.path(), 256);
        if (!disk.mounted())
            QSKIP("mounting a tmpfs needs root");
        const QString path = dir.filePath("20260101-090000.json");
        if (!old.isEmpty())
            json::writeFileAtomic(path, old);
        disk.fillLeaving(freeBytes);

        try {
            json::writeFileAtomic(path, QByteArray(newBytes, 'n'));
            QFAIL("a write to a full disk reported success");
        } catch (const PlatformError& e) {
            QCOMPARE(e.code, ENOSPC);
            QVERIFY2(e.description.contains("No space left on device"), qPrintable(e.description));
            QVERIFY2(e.description.contains("20260101-090000.json"), qPrintable(e.description));
        }
        if (old.isEmpty())
            QVERIFY(!QFileInfo::exists(path));
        else
            QCOMPARE(readAll(path), old);
        // Nothing of the failed attempt is left.
        QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        left.removeAll("filler");
        QCOMPARE(left, old.isEmpty() ? QStringList() : QStringList{"20260101-090000.json"});
    }

    void newFoldersAndFilesAreForTheUserAlone() {
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath("shared"));
        QFile::setPermissions(dir.filePath("shared"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                          QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                          QFile::ExeOther);
        const mode_t before = ::umask(022);
        json::writeFileAtomic(dir.filePath("shared/Velmo/meetings/a.json"), "{}");
        json::writeFileAtomic(dir.filePath("shared/Velmo/meetings/a.json"), "{\"again\" : 1}");
        ::umask(before);
        QCOMPARE(fileMode(dir.filePath("shared")), 0755);  // existing folders keep their mode
        QCOMPARE(fileMode(dir.filePath("shared/Velmo")), 0700);
        QCOMPARE(fileMode(dir.filePath("shared/Velmo/meetings")), 0700);
        QCOMPARE(fileMode(dir.filePath("shared/Velmo/meetings/a.json")), 0600);
        QCOMPARE(readAll(dir.filePath("shared/Velmo/meetings/a.json")), QByteArray("{\"again\" : 1}"));
    }

    // A config file kept as a link (a dotfile manager's) stays a link: the file at its end
    // is replaced in its own folder, also through a chain of links and for a dangling one.
    void aLinkedFileIsWrittenWhereItPoints_data() {
        QTest::addColumn<QString>("link");     // path of the link, inside the temporary folder
        QTest::addColumn<QString>("points");   // what the link holds (relative or absolute "@/…")
        QTest::addColumn<QString>("lands");    // the file that ends up holding the bytes
        QTest::newRow("relative") << "config/list" << "../dotfiles/list" << "dotfiles/list";
        QTest::newRow("absolute") << "config/list" << "@/dotfiles/list" << "dotfiles/list";
        QTest::newRow("chain") << "config/list" << "list2" << "config/list3";
        QTest::newRow("dangling") << "config/list" << "../dotfiles/new" << "dotfiles/new";
    }
    void aLinkedFileIsWrittenWhereItPoints() {
        QFETCH(QString, link);
        QFETCH(QString, points);
        QFETCH(QString, lands);
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath("config"));
        QDir().mkpath(dir.filePath("dotfiles"));
        QFile old(dir.filePath("dotfiles/list"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        if (QTest::currentDataTag() == QLatin1String("chain")) {
            QVERIFY(QFile::link("list3", dir.filePath("config/list2")));
        }
        QVERIFY(QFile::link(points.replace("@", dir.path()), dir.filePath(link)));

        json::writeFileAtomic(dir.filePath(link), "new");
        QVERIFY(QFileInfo(dir.filePath(link)).isSymLink());
        QCOMPARE(readAll(dir.filePath(lands)), QByteArray("new"));
        QCOMPARE(readAll(dir.filePath(link)), QByteArray("new"));
        QCOMPARE(QDir(dir.filePath("config")).entryList(QDir::Files | QDir::Hidden | QDir::System).size(),
                 QTest::currentDataTag() == QLatin1String("chain") ? 3 : 1);
    }

    // A link to a FIFO or device is replaced itself: writing beside its target would
    // replace the FIFO (or, for root, a device such as /dev/zero) with the document.
    void aLinkToAFifoIsReplacedNotItsTarget() {
        QTemporaryDir dir;
        const QString fifo = dir.filePath("fifo");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(QFile::link(fifo, dir.filePath("file.json")));
        json::writeFileAtomic(dir.filePath("file.json"), "new");
        QVERIFY(!QFileInfo(dir.filePath("file.json")).isSymLink());
        QCOMPARE(readAll(dir.filePath("file.json")), QByteArray("new"));
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
    }

    void aLoopOfLinksFails() {
        QTemporaryDir dir;
        QVERIFY(QFile::link("b", dir.filePath("a")));
        QVERIFY(QFile::link("a", dir.filePath("b")));
        try {
            json::writeFileAtomic(dir.filePath("a"), "new");
            QFAIL("a loop of links was written");
        } catch (const PlatformError& e) {
            QCOMPARE(e.code, ELOOP);
        }
        QVERIFY(QFileInfo(dir.filePath("a")).isSymLink());
    }

    // What a cut-off write left is removed at the next launch, and nothing else: not a
    // write under way (its writer holds the file), not a name of another form or of
    // another file, not a link or a folder of that name.
    void onlyWhatACutOffWriteLeftIsRemoved() {
        QTemporaryDir dir;
        const QString at = dir.path();
        auto make = [&](const QString& name) {
            QFile f(at + "/" + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("{\"half\": ");
        };
        make("defaults.json.Ab12Cd");        // cut off: goes
        make("defaults.json.tmp");           // not the form
        make("other.json.Ab12Cd");           // not one of ours
        make("defaults.json.Ab12C-");        // not the form
        make("elsewhere");
        QVERIFY(QFile::link(at + "/elsewhere", at + "/defaults.json.Qw34Er"));
        QVERIFY(QDir(at).mkdir("defaults.json.Zx56Cv"));
        auto ours = [](const QString& target) { return target == QLatin1String("defaults.json"); };

        // A write under way while the launch looks: its temporary file stays.
        QStringList duringWrite;
        {
            DiskSync::Replacement slow([&](int, bool folder) {
                if (!folder && duringWrite.isEmpty())
                    duringWrite = UnfinishedWrites::removeAt(at, ours);
                return 0;
            });
            json::writeFileAtomic(at + "/defaults.json", "{}");
        }
        QCOMPARE(duringWrite, QStringList{"defaults.json.Ab12Cd"});
        QCOMPARE(readAll(at + "/defaults.json"), QByteArray("{}"));
        const QStringList left = QDir(at).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
        QCOMPARE(left, (QStringList{"defaults.json", "defaults.json.Ab12C-", "defaults.json.Qw34Er", "defaults.json.Zx56Cv",
                                    "defaults.json.tmp", "elsewhere", "other.json.Ab12Cd"}));
        QVERIFY(UnfinishedWrites::removeAt(at, ours).isEmpty());
    }

    // A writer creates its temporary file and locks it next: an empty one made a moment
    // ago may not be locked yet and stays; one left empty for longer was cut off and goes.
    void anEmptyTemporaryFileIsLeftToItsWriterForAMoment() {
        QTemporaryDir dir;
        const QString name = dir.filePath("defaults.json.Ef56Gh");
        QFile empty(name);
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        auto ours = [](const QString& target) { return target == QLatin1String("defaults.json"); };
        QVERIFY(UnfinishedWrites::removeAt(dir.path(), ours).isEmpty());
        QVERIFY(QFile::exists(name));
        QVERIFY(empty.open(QIODevice::ReadWrite));
        QVERIFY(empty.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-2 * UnfinishedWrites::kFreshEmptySeconds),
                                  QFileDevice::FileModificationTime));
        empty.close();
        QCOMPARE(UnfinishedWrites::removeAt(dir.path(), ours), QStringList{"defaults.json.Ef56Gh"});
    }

    void temporaryNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("of");
        QTest::newRow("ours") << "20260101-090000.json.aB3xZ9" << "20260101-090000.json";
        QTest::newRow("the file itself") << "20260101-090000.json" << "";
        QTest::newRow("five characters") << "a.json.aB3xZ" << "";
        QTest::newRow("not letters") << "a.json.ab-cd_" << "";
        QTest::newRow("recording part") << "a.part-0001.caf" << "";
    }
    void temporaryNames() {
        QFETCH(QString, name);
        QFETCH(QString, of);
        QCOMPARE(json::temporaryOf(name).value_or(QString()), of);
    }
};

VELMO_TEST_CLASS(AtomicWriteTest)
#include "AtomicWriteTest.moc"
