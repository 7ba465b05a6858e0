// A file that is the user's (an exported meeting, the autostart entry), written whole: a
// file that was there keeps its mode, a link stays a link and the file it names takes the
// bytes, and a sync that fails leaves the old file byte for byte with nothing beside it.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <sys/stat.h>

#include "platform/DocumentFile.h"
#include "platform/PlatformError.h"
#include "support/HeldDisk.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

QByteArray documentBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int documentMode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

}  // namespace

class DocumentFileTest : public QObject {
    Q_OBJECT
private slots:
    void writtenWhole_data() {
        QTest::addColumn<QString>("before");  // "none", "file" (mode 0640) or "link" (to a 0604 file)
        QTest::addColumn<int>("mode");        // of the file that holds the bytes
        const mode_t mask = ::umask(0);
        ::umask(mask);
        QTest::newRow("a new file takes the process's mask") << "none" << (0666 & ~int(mask));
        QTest::newRow("a file written over keeps its mode") << "file" << 0640;
        QTest::newRow("a link is followed") << "link" << 0604;
    }
    void writtenWhole() {
        QFETCH(QString, before);
        QFETCH(int, mode);
        QTemporaryDir dir;
        const QString path = dir.filePath("notes.md");
        QString holder = path;
        if (before != "none") {
            holder = before == "link" ? dir.filePath("kept/notes.md") : path;
            QDir().mkpath(QFileInfo(holder).absolutePath());
            QFile old(holder);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
            old.close();
            QCOMPARE(::chmod(QFile::encodeName(holder).constData(), mode_t(mode)), 0);
            if (before == "link")
                QVERIFY(QFile::link(holder, path));
        }
        HeldDisk disk(dir.path());
        DocumentFile::write(path, "# new");
        QCOMPARE(documentBytes(holder), QByteArray("# new"));
        QCOMPARE(documentMode(holder), mode);
        QCOMPARE(QFileInfo(path).isSymLink(), before == "link");
        // Synced before it took the file's place.
        QCOMPARE(disk.files().size(), 1);
        QCOMPARE(QDir(QFileInfo(holder).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"notes.md"});
    }

    // A disk that loses the write: the failure names the file and the system's reason, the
    // old file stays as it was, and no temporary file is left.
    void aFailedSyncLeavesTheOldFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("notes.md");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        HeldDisk disk(dir.path());
        disk.fail(EIO);
        try {
            DocumentFile::write(path, "# new");
            QFAIL("written on a disk that lost it");
        } catch (const PlatformError& e) {
            QCOMPARE(e.code, EIO);
            QCOMPARE(e.description, QString("could not write notes.md: Input/output error"));
        }
        QCOMPARE(documentBytes(path), QByteArray("old"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"notes.md"});
    }

    void aMissingFolderFails() {
        QTemporaryDir dir;
        QVERIFY_THROWS_EXCEPTION(PlatformError, DocumentFile::write(dir.filePath("gone/notes.md"), "x"));
        QVERIFY(!QFileInfo::exists(dir.filePath("gone")));
    }
};

VELMO_TEST_CLASS(DocumentFileTest)
#include "DocumentFileTest.moc"
