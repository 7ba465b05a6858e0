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
    // another file, not a link or a folder of that name, not a file of that very form that
    // is not as the writer makes it (another account's, one open to others, one with a
    // second name), and never a user's own copies beside the file.
    void onlyWhatACutOffWriteLeftIsRemoved() {
        QTemporaryDir dir;
        const QString at = dir.path();
        auto make = [&](const QString& name, mode_t mode = 0600) {
            QFile f(at + "/" + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("{\"half\": ");
            f.close();
            QVERIFY(::chmod(QFile::encodeName(at + "/" + name).constData(), mode) == 0);
        };
        const QString cut = ".defaults.json.velmo-save-Ab12Cd34Ef56";
        make(cut);                                         // cut off: goes
        make("defaults.json.Ab12Cd");                      // a user's file, or an earlier version's: stays
        make("defaults.json.backup");                      // the user's copies
        make("defaults.json.241217");
        make("defaults.json.tmp");
        make(".defaults.json.velmo-save-Ab12Cd34Ef5");     // not the form
        make(".other.json.velmo-save-Ab12Cd34Ef56");       // not one of ours
        make(".defaults.json.velmo-save-Gh78Ij90Kl12", 0644);  // not made by the writer
        make(".defaults.json.velmo-save-Mn34Op56Qr78");
        QCOMPARE(::link(QFile::encodeName(at + "/.defaults.json.velmo-save-Mn34Op56Qr78").constData(),
                        QFile::encodeName(at + "/a second name").constData()),
                 0);
        make("elsewhere");
        QVERIFY(QFile::link(at + "/elsewhere", at + "/.defaults.json.velmo-save-Qw34Er56Ty78"));
        QVERIFY(QDir(at).mkdir(".defaults.json.velmo-save-Zx56Cv78Bn90"));
        // Another account's file of the very form (as root: another user's; otherwise the
        // test cannot give a file away, and the row checks nothing more).
        const QString others = ".defaults.json.velmo-save-Ot12He34Rs56";
        make(others);
        const bool givenAway = ::geteuid() == 0 && ::chown(QFile::encodeName(at + "/" + others).constData(), 65534, 65534) == 0;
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
        QStringList removed{cut};
        if (!givenAway)
            removed.append(others);
        removed.sort();
        duringWrite.sort();
        QCOMPARE(duringWrite, removed);
        QCOMPARE(readAll(at + "/defaults.json"), QByteArray("{}"));
        QStringList left = QDir(at).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden, QDir::Name);
        QStringList expected{".defaults.json.velmo-save-Ab12Cd34Ef5", ".defaults.json.velmo-save-Gh78Ij90Kl12",
                             ".defaults.json.velmo-save-Mn34Op56Qr78", ".defaults.json.velmo-save-Qw34Er56Ty78",
                             ".defaults.json.velmo-save-Zx56Cv78Bn90", ".other.json.velmo-save-Ab12Cd34Ef56",
                             "a second name", "defaults.json", "defaults.json.241217", "defaults.json.Ab12Cd",
                             "defaults.json.backup", "defaults.json.tmp", "elsewhere"};
        if (givenAway)
            expected.append(others);
        expected.sort();
        left.sort();
        QCOMPARE(left, expected);
        QVERIFY(UnfinishedWrites::removeAt(at, ours).isEmpty());
    }

    // The writer's temporary file is of the form the launch takes, made for the user alone
    // whatever the umask, and gone once the file is written.
    void theTemporaryFileIsOfTheFormTheLaunchTakes() {
        QTemporaryDir dir;
        const mode_t before = ::umask(0277);
        QStringList seen;
        {
            DiskSync::Replacement look([&](int fd, bool folder) {
                if (!folder) {
                    const QString name = QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget();
                    seen << QFileInfo(name).fileName();
                    struct stat st {};
                    if (::fstat(fd, &st) == 0 && (st.st_mode & 07777) == 0600 && st.st_uid == ::geteuid())
                        seen << "0600";
                }
                return 0;
            });
            json::writeFileAtomic(dir.filePath("defaults.json"), "{}");
        }
        ::umask(before);
        QCOMPARE(seen.size(), 2);
        QCOMPARE(json::temporaryOf(seen.at(0)).value_or(QString()), QString("defaults.json"));
        QCOMPARE(seen.at(1), QString("0600"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"defaults.json"});
    }

    // A writer creates its temporary file and locks it next: an empty one made a moment
    // ago may not be locked yet and stays; one left empty for longer was cut off and goes.
    void anEmptyTemporaryFileIsLeftToItsWriterForAMoment() {
        QTemporaryDir dir;
        const QString name = dir.filePath(".defaults.json.velmo-save-Ef56Gh78Ij90");
        QFile empty(name);
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        QVERIFY(empty.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        auto ours = [](const QString& target) { return target == QLatin1String("defaults.json"); };
        QVERIFY(UnfinishedWrites::removeAt(dir.path(), ours).isEmpty());
        QVERIFY(QFile::exists(name));
        QVERIFY(empty.open(QIODevice::ReadWrite));
        QVERIFY(empty.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-2 * UnfinishedWrites::kFreshEmptySeconds),
                                  QFileDevice::FileModificationTime));
        empty.close();
        QCOMPARE(UnfinishedWrites::removeAt(dir.path(), ours), QStringList{".defaults.json.velmo-save-Ef56Gh78Ij90"});
    }

    void temporaryNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("of");
        QTest::newRow("ours") << ".20260101-090000.json.velmo-save-aB3xZ9aB3xZ9" << "20260101-090000.json";
        QTest::newRow("a hidden file's") << "..config.json.velmo-save-aB3xZ9aB3xZ9" << ".config.json";
        QTest::newRow("the file itself") << "20260101-090000.json" << "";
        QTest::newRow("not hidden") << "20260101-090000.json.velmo-save-aB3xZ9aB3xZ9" << "";
        QTest::newRow("an earlier version's form") << "20260101-090000.json.aB3xZ9" << "";
        QTest::newRow("a user's copy") << "defaults.json.backup" << "";
        QTest::newRow("a dated copy") << "defaults.json.241217" << "";
        QTest::newRow("eleven characters") << ".a.json.velmo-save-aB3xZ9aB3xZ" << "";
        QTest::newRow("thirteen characters") << ".a.json.velmo-save-aB3xZ9aB3xZ99" << "";
        QTest::newRow("not letters") << ".a.json.velmo-save-ab-cd_ab-cd_" << "";
        QTest::newRow("no file") << "..velmo-save-aB3xZ9aB3xZ9" << "";
        QTest::newRow("recording part") << "a.part-0001.caf" << "";
    }
    void temporaryNames() {
        QFETCH(QString, name);
        QFETCH(QString, of);
        QCOMPARE(json::temporaryOf(name).value_or(QString()), of);
    }

    // Each name is new: the writer never opens one that is there.
    void temporaryNamesAreOfTheirFileAndRandom() {
        const QString a = json::temporaryName("people.json");
        const QString b = json::temporaryName("people.json");
        QVERIFY(a != b);
        QCOMPARE(json::temporaryOf(a).value_or(QString()), QString("people.json"));
    }
};

VELMO_TEST_CLASS(AtomicWriteTest)
#include "AtomicWriteTest.moc"
