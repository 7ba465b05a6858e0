// The recording file on a disk that fills up while a meeting is recorded: the failure
// names the system's reason, so the log says what went wrong.
#include <QTemporaryDir>
#include <QTest>

#include "audio/recording/CafWriter.h"
#include "support/FileMode.h"
#include "support/SmallDisk.h"
#include "support/TestMain.h"

using namespace velmo;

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
};

VELMO_TEST_CLASS(CafWriterTest)
#include "CafWriterTest.moc"
