// What sits under a recording's file names without being a file the recorder wrote (a
// FIFO, a link to an endless device, a sparse file claiming 40 GB) neither hangs nor
// exhausts the readers of recordings, and the launch's recovery of an unfinished meeting
// sets such a part aside with a log line naming it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "audio/recording/CafInfo.h"
#include "audio/recording/CafWriter.h"
#include "audio/recording/MeetingRecorder.h"
#include "audio/recording/RecordingReader.h"
#include "platform/PlatformError.h"
#include "support/HostileFile.h"
#include "support/LogWatch.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

class RecordingReaderTest : public QObject {
    Q_OBJECT
private slots:
    void specialFiles_data() {
        QTest::addColumn<QString>("kind");
        for (const QString& kind : HostileFile::kinds())
            QTest::newRow(qPrintable(kind)) << kind;
    }

    // A part in the place of the recorder's: not read as audio, and set aside by recovery.
    void specialFiles() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath("m1.caf");
        const QString part = MeetingRecorder::partPath(path, 1);
        QVERIFY(HostileFile::plant(kind, part));
        LogWatch log;
        RecordingReader reader;
        QVERIFY_THROWS_EXCEPTION(PlatformError, reader.open(part));
        QVERIFY(!RecordingReader::isPlayable(part));
        QCOMPARE(RecordingReader::seconds(part), 0.0);
        QVERIFY(!CafInfo::read(part));
        QVERIFY(MeetingRecorder::playableFiles(path).isEmpty());

        const QStringList settled = MeetingRecorder::settleParts(path);
        if (kind == "huge sparse file") {
            // Bytes that are not audio: kept beside the recording, as any unreadable part.
            QCOMPARE(settled, QStringList{part});
            QCOMPARE(log.count("meeting audio part unreadable, set aside: m1.part-0001.caf.unreadable"), 1);
        } else {
            // No file at all: never opened as one, and said so.
            QVERIFY(settled.isEmpty());
            QVERIFY(log.count("recording skipped: m1.part-0001.caf (not a regular file)") >= 1);
        }
    }

    // A part cut off before its table, whose packet sidecar is such a thing: the sidecar is
    // skipped with a log line naming it and left as it was.
    void specialSidecars_data() { specialFiles_data(); }
    void specialSidecars() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath("m2.caf");
        const QString part = MeetingRecorder::partPath(path, 1);
        {
            CafWriter caf;
            QVERIFY(caf.open(part, CafWriter::Format{}, QByteArray(4, 'c')));
            const QByteArray packet(200, 'p');
            for (int i = 0; i < 5; ++i)
                QVERIFY(caf.writePacket(packet.constData(), packet.size()));
            QVERIFY(caf.flush());
            caf.abandon();  // as a killed recorder leaves it: no table, a sidecar
        }
        const QString sidecar = CafWriter::sidecarPath(part);
        QVERIFY(HostileFile::plant(kind, sidecar));
        LogWatch log;
        QVERIFY(!CafWriter::finishCutOff(part));
        QCOMPARE(log.count("meeting audio sidecar skipped: m2.part-0001.caf.packets (" + HostileFile::reason(kind) + ")"), 1);
        MeetingRecorder::settleParts(path);
        QVERIFY(QFileInfo(sidecar).isSymLink() || QFileInfo::exists(sidecar) ||
                !MeetingRecorder::setAsideFiles(path).isEmpty());
    }
};

VELMO_TEST_CLASS(RecordingReaderTest)
#include "RecordingReaderTest.moc"
