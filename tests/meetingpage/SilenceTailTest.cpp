// The silence after a recording's end: handed only once the stream's last frame is read,
// never while the decoder is merely behind, exactly as long as asked, in whole frames and
// at the format's own zero.
#include <QTemporaryDir>
#include <QTest>

#include "meetingpage/PlaybackFixtures.h"
#include "meetingpage/playback/PlaybackStream.h"
#include "meetingpage/playback/RecordingTimeline.h"
#include "meetingpage/playback/SilenceTail.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

class SilenceTailTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QStringList parts;

private slots:
    void initTestCase() { parts = record(dir.filePath("short.caf"), 1); }

    void silenceFollowsOnlyTheEnd_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<qint64>("tail");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<int>("zero");
        QTest::newRow("float mono") << int(QAudioFormat::Float) << qint64(6400) << qint64(6400) << 0;
        QTest::newRow("a part frame is left out") << int(QAudioFormat::Float) << qint64(6402) << qint64(6400) << 0;
        QTest::newRow("unsigned 8-bit is silent at its midpoint") << int(QAudioFormat::UInt8) << qint64(1600)
                                                                   << qint64(1600) << 0x80;
    }
    void silenceFollowsOnlyTheEnd() {
        QFETCH(int, format);
        QFETCH(qint64, tail);
        QFETCH(qint64, expected);
        QFETCH(int, zero);
        QAudioFormat f = monoFloat16k();
        f.setSampleFormat(QAudioFormat::SampleFormat(format));
        PlaybackStream stream(RecordingTimeline::load(parts), f);
        stream.restart(0, 1.0);
        SilenceTail device;
        device.attach(&stream, f);
        device.setTailBytes(tail);

        // Reads that find the decoder behind give nothing: silence there would stand in the
        // middle of the sound, and count as sound below.
        QByteArray sound, silence;
        QVERIFY(waitUntil([&] {
            const QByteArray got = device.read(3000);
            (device.paddedBytes() == 0 ? sound : silence) += got;
            return device.atEnd();
        }));
        QVERIFY(stream.drained());
        QCOMPARE(sound.size() / f.bytesPerFrame(), stream.handedFrames());
        QCOMPARE(silence.size(), expected);
        QCOMPARE(device.paddedBytes(), expected);
        QVERIFY(std::all_of(silence.begin(), silence.end(), [&](char c) { return quint8(c) == zero; }));
        QVERIFY(device.read(3000).isEmpty());
    }
};

VELMO_TEST_CLASS(SilenceTailTest)
#include "SilenceTailTest.moc"
