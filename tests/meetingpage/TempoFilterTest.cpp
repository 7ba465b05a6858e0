// Faster playback keeps the pitch: a tone through the tempo filter comes out shorter by the
// speed and at the same frequency; the sink converter turns mono into the sink's format.
#include <QTest>
#include <cmath>

#include "meetingpage/playback/SinkConverter.h"
#include "meetingpage/playback/TempoFilter.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

// Checks the two steps between decoded mono sound and the sink with a pure tone, whose length,
// pitch and peak are known beforehand. Both the filter and the converter are fed first and flushed
// last, and the flushed samples belong to the result.
std::vector<float> tone(double hz, int samples) {
    std::vector<float> out(size_t(samples), 0.0f);
    for (int i = 0; i < samples; ++i)
        out[size_t(i)] = 0.5f * float(std::sin(2 * M_PI * hz * i / 16000));
    return out;
}

// Frequency from the rising zero crossings in the middle half.
double frequency(const std::vector<float>& s) {
    // Leaves out the first and last quarter, where the filter's start and flush could disturb the
    // tone.
    const size_t from = s.size() / 4, to = 3 * s.size() / 4;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        if (s[i - 1] < 0 && s[i] >= 0)
            ++crossings;
    // At tempo 2 about 32000 samples come out, so the window is 16000 samples, or 1 s, and one
    // crossing more or less shifts the result by 1 Hz.
    return crossings * 16000.0 / double(to - from);
}

}  // namespace

class TempoFilterTest : public QObject {
    Q_OBJECT
private slots:
    void keepsThePitch_data() {
        QTest::addColumn<double>("tempo");
        QTest::newRow("1.5") << 1.5;
        QTest::newRow("2.0") << 2.0;
        QTest::newRow("1.0") << 1.0;
    }
    void keepsThePitch() {
        QFETCH(double, tempo);
        TempoFilter filter(16000, tempo);
        const auto in = tone(440, 64000);
        std::vector<float> out;
        for (size_t at = 0; at < in.size(); at += 2048) {
            // 64000 is not a multiple of 2048: the last block has only 512 samples.
            const auto block = filter.process(std::span<const float>(in.data() + at, std::min<size_t>(2048, in.size() - at)));
            out.insert(out.end(), block.begin(), block.end());
        }
        const auto rest = filter.flush();
        out.insert(out.end(), rest.begin(), rest.end());
        // At 1.5 this is about 42667 samples, give or take 853.
        const double want = 64000 / tempo;
        QVERIFY2(std::abs(double(out.size()) - want) < 0.02 * want, qPrintable(QString::number(out.size())));
        // Merely playing the samples faster would give 660 Hz at 1.5 and 880 Hz at 2.
        QVERIFY2(std::abs(frequency(out) - 440) < 10, qPrintable(QString::number(frequency(out))));
    }

    void convertsToTheSinkFormat() {
        QAudioFormat format;
        format.setSampleRate(48000);
        format.setChannelCount(2);
        format.setSampleFormat(QAudioFormat::Int16);
        SinkConverter converter(16000, format);
        const auto in = tone(440, 16000);
        QByteArray out = converter.convert(in);
        out += converter.flush();
        // A frame is two 16-bit samples, 4 bytes, so a remainder would mean a split frame.
        QCOMPARE(out.size() % 4, 0);
        const qsizetype frames = out.size() / 4;
        // One second in has to be one second out, to within a millisecond (48 frames).
        QVERIFY2(std::abs(frames - 48000) < 48, qPrintable(QString::number(frames)));
        const auto* s = reinterpret_cast<const qint16*>(out.constData());
        int peak = 0;
        for (qsizetype i = 0; i < frames; ++i) {
            QCOMPARE(s[2 * i], s[2 * i + 1]);  // the same sound on both channels
            peak = std::max(peak, std::abs(int(s[2 * i])));
        }
        // The tone's amplitude of 0.5 is about half of 32767 in 16-bit samples.
        QVERIFY2(std::abs(peak - 16383) < 400, qPrintable(QString::number(peak)));
    }
};

VELMO_TEST_CLASS(TempoFilterTest)
#include "TempoFilterTest.moc"
