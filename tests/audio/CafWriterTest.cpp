// The recording file on a disk that fills up while a meeting is recorded: the failure
// names the system's reason, so the log says what went wrong.
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "audio/recording/CafWriter.h"
#include "support/FileMode.h"
#include "support/LogWatch.h"
#include "support/PlantedFile.h"
#include "support/SmallDisk.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class CafWriterTest : public QObject {
    Q_OBJECT
private slots:
    void aFullDiskNamesItsReason_data() {
        QTest::addColumn<int>("packetBytes");
        QTest::newRow("small packets") << 371;
        QTest::newRow("packets larger than a page") << 6000;
    }
    void aFullDiskNamesItsReason() {
        QFETCH(int, packetBytes);
        QTemporaryDir dir;
        test::SmallDisk disk(dir.path(), 256);
        if (!disk.mounted())
            QSKIP("mounting a tmpfs needs root");
        CafWriter caf;
        QVERIFY(caf.open(dir.filePath("part.caf"), CafWriter::Format{}, QByteArray(4, 'c')));
        disk.fillLeaving(8192);
        const QByteArray packet(packetBytes, 'p');
        bool failed = false;
        for (int i = 0; i < 10000 && !failed; ++i)
            failed = !caf.writePacket(packet.constData(), packet.size()) || !caf.flush();
        QVERIFY(failed);
        QVERIFY2(caf.errorString().contains(QStringLiteral("No space left on device")), qPrintable(caf.errorString()));
    }

    void recordingsAreForTheUserAlone() {
        QTemporaryDir dir;
        const mode_t before = ::umask(022);
        CafWriter caf;
        const bool opened = caf.open(dir.filePath("part.caf"), CafWriter::Format{}, QByteArray(4, 'c'));
        ::umask(before);
        QVERIFY(opened);
        QCOMPARE(test::fileMode(dir.filePath("part.caf")), 0600);
        QCOMPARE(test::fileMode(CafWriter::sidecarPath(dir.filePath("part.caf"))), 0600);
    }

    // A recording and its packet sidecar are Velmo's own files: whatever stands in their
    // place other than a regular file (a link to the user's file, a link to a folder, a
    // FIFO) fails the open at once, without blocking and without truncating or writing
    // what a link points at.
    void aRecordingIsNeverWrittenThroughALink_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("sidecar");
        for (const QString& kind : test::PlantedFile::kinds()) {
            QTest::newRow(qPrintable("recording: " + kind)) << kind << false;
            QTest::newRow(qPrintable("sidecar: " + kind)) << kind << true;
        }
    }
    void aRecordingIsNeverWrittenThroughALink() {
        QFETCH(QString, kind);
        QFETCH(bool, sidecar);
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath("mine.txt");
        const QByteArray mine = "the user's own words, kept outside Velmo's folders\n";
        {
            QFile f(outside);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(mine) == mine.size());
        }
        const QString path = dir.filePath("part.caf");
        const QString planted = sidecar ? CafWriter::sidecarPath(path) : path;
        QVERIFY(test::PlantedFile::plant(kind, planted, outside));
        CafWriter caf;
        const bool opened = caf.open(path, CafWriter::Format{}, QByteArray(4, 'c'));
        QCOMPARE(opened, kind == test::PlantedFile::regular);
        if (opened) {
            const QByteArray packet(300, 'p');
            QVERIFY(caf.writePacket(packet.constData(), packet.size()));
            QVERIFY(caf.close(1024, 0, 0));
            QVERIFY(contents(path).startsWith("caff"));
        }
        QCOMPARE(contents(outside), mine);
        QCOMPARE(QFileInfo(planted).isSymLink(), test::PlantedFile::isLink(kind));
    }

    // A part a crash left without its table is finished from its sidecar only when the
    // sidecar is a regular file: one that is a link would make whatever it points at the
    // part's packet table. The part is then left as it was, for a later rescue.
    void aCutOffPartIsNotFinishedFromALinkedSidecar() {
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        const QString path = dir.filePath("part.caf");
        {
            CafWriter caf;
            QVERIFY(caf.open(path, CafWriter::Format{}, QByteArray(4, 'c'), 1024));
            const QByteArray packet(300, 'p');
            for (int i = 0; i < 4; ++i)
                QVERIFY(caf.writePacket(packet.constData(), packet.size()));
            QVERIFY(caf.flush());
            caf.abandon();
        }
        const QString side = CafWriter::sidecarPath(path);
        const QString outside = elsewhere.filePath("sidecar");
        QVERIFY(QFile::rename(side, outside));
        const QByteArray sideBytes = contents(outside);
        QVERIFY(QFile::link(outside, side));
        const QByteArray part = contents(path);
        test::LogWatch log;
        QVERIFY(!CafWriter::finishCutOff(path));
        QCOMPARE(log.lines().filter("meeting audio sidecar skipped: part.caf.packets (not a regular file)").size(), 1);
        QCOMPARE(contents(path), part);
        QCOMPARE(contents(outside), sideBytes);
        QVERIFY(QFileInfo(side).isSymLink());
        // The same sidecar as a regular file finishes it.
        QVERIFY(QFile::remove(side));
        QVERIFY(QFile::copy(outside, side));
        QVERIFY(CafWriter::finishCutOff(path));
        QVERIFY(contents(path) != part);
    }
};

VELMO_TEST_CLASS(CafWriterTest)
#include "CafWriterTest.moc"
