// Reading files someone else may have put in place: a FIFO, a device or a folder fails at
// once instead of blocking, a file over the limit fails instead of filling memory, and a
// missing file (a dangling link too) is "none". A reader of Velmo's own files refuses a
// link at the file's name, dangling or not, and still reads through a linked folder.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <sys/stat.h>

#include "platform/BoundedFile.h"
#include "platform/PlatformError.h"
#include "support/TestMain.h"

using namespace velmo;

class BoundedFileTest : public QObject {
    Q_OBJECT
private slots:
    void kinds_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("error");  // 0: read; -1: none
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("regular file") << "file" << 0 << QByteArray("abc");
        QTest::newRow("empty file") << "empty" << 0 << QByteArray();
        QTest::newRow("file at the limit") << "limit" << 0 << QByteArray(16, 'x');
        QTest::newRow("file over the limit") << "over" << EFBIG << QByteArray();
        QTest::newRow("link to a file") << "link" << 0 << QByteArray("abc");
        QTest::newRow("file in a linked folder") << "linked/inner" << 0 << QByteArray("abc");
        QTest::newRow("missing") << "missing" << -1 << QByteArray();
        QTest::newRow("dangling link") << "dangling" << -1 << QByteArray();
        QTest::newRow("FIFO without a writer") << "fifo" << EINVAL << QByteArray();
        QTest::newRow("endless device") << "zero" << EINVAL << QByteArray();
        QTest::newRow("folder") << "folder" << EINVAL << QByteArray();
        QTest::newRow("huge sparse file") << "sparse" << EFBIG << QByteArray();
    }
    void kinds() {
        QFETCH(QString, kind);
        QFETCH(int, error);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        auto write = [&](const QString& name, const QByteArray& content) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        };
        write("file", "abc");
        write("empty", "");
        write("limit", QByteArray(16, 'x'));
        write("over", QByteArray(17, 'x'));
        QVERIFY(QFile::link(dir.filePath("file"), dir.filePath("link")));
        QVERIFY(QFile::link(dir.filePath("nothing"), dir.filePath("dangling")));
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600), 0);
        QVERIFY(QDir().mkpath(dir.filePath("folder")));
        write("folder/inner", "abc");
        QVERIFY(QFile::link(dir.filePath("folder"), dir.filePath("linked")));
        {
            QFile sparse(dir.filePath("sparse"));  // claims 40 GB, takes no disk
            QVERIFY(sparse.open(QIODevice::WriteOnly) && sparse.resize(40LL * 1024 * 1024 * 1024));
        }
        const QString path = kind == QLatin1String("zero") ? QStringLiteral("/dev/zero") : dir.filePath(kind);

        try {
            const std::optional<QByteArray> got = BoundedFile::read(path, 16);
            QCOMPARE(error <= 0, true);
            QCOMPARE(got.has_value(), error == 0);
            QCOMPARE(got.value_or(QByteArray()), bytes);
        } catch (const PlatformError& e) {
            QCOMPARE(e.code, error);
            QVERIFY2(e.description.startsWith("could not read " + path + ": "), qPrintable(e.description));
        }
        QCOMPARE(BoundedFile::readOrEmpty(path, 16), error == 0 ? bytes : QByteArray());

        // Read into a buffer that held a longer file before: only this file's bytes.
        QByteArray reused(64, 'y');
        try {
            const bool read = BoundedFile::readInto(path, 16, reused);
            QCOMPARE(read, error != -1);
            QCOMPARE(reused, read ? bytes : QByteArray(64, 'y'));
        } catch (const PlatformError& e) {
            QCOMPARE(e.code, error);
        }

        // Opened for reading piece by piece: the same types refused, no size limit.
        try {
            const std::unique_ptr<QFile> file = BoundedFile::openRegular(path);
            QCOMPARE(file != nullptr, error != -1);
            QVERIFY(error != EINVAL);
            if (file)
                QCOMPARE(file->read(17), kind == "sparse" ? QByteArray(17, '\0') : kind == "over" ? QByteArray(17, 'x') : bytes);
        } catch (const PlatformError& e) {
            QCOMPARE(e.code, EINVAL);
            QCOMPARE(error, EINVAL);
        }

        // With links refused, a link at the name is no regular file, dangling or not, and
        // nothing is read through it; everything else reads as above.
        const bool link = kind == "link" || kind == "dangling";
        const int refused = link ? EINVAL : error;
        try {
            const std::optional<QByteArray> got = BoundedFile::read(path, 16, BoundedFile::Links::refuse);
            QVERIFY(refused <= 0);
            QCOMPARE(got.has_value(), refused == 0);
            QCOMPARE(got.value_or(QByteArray()), bytes);
        } catch (const PlatformError& e) {
            QCOMPARE(e.code, refused);
            QCOMPARE(BoundedFile::reason(e), e.code == EFBIG ? QStringLiteral("too large") : QStringLiteral("not a regular file"));
        }
        try {
            const std::unique_ptr<QFile> file = BoundedFile::openRegular(path, BoundedFile::Links::refuse);
            QVERIFY(!link);
            QCOMPARE(file != nullptr, error != -1);
        } catch (const PlatformError& e) {
            QCOMPARE(e.code, EINVAL);
            QCOMPARE(refused, EINVAL);
        }
    }
};

VELMO_TEST_CLASS(BoundedFileTest)
#include "BoundedFileTest.moc"
