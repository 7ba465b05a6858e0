// The utterance cutter on synthetic signals: where utterances start and end, their WAV
// images, gaps, start times and speaker hints, the display level and the meeting clock.
#include <QTest>
#include <QtEndian>

#include "audio/AudioSignals.h"
#include "audio/cutting/Utterancer.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::Segment;

namespace {

struct Expected {
    int bytes = 0;
    int gap = -1;      // -1: no gap
    int startMs = 0;
    int speaker = -1;  // -1: none, 0: me, 1: them
};

struct Got {
    Utterancer::Utterance u;
};

int speakerCode(const std::optional<Speaker>& s) { return !s ? -1 : (*s == Speaker::me ? 0 : 1); }

// Feeds the signal in blocks of `block` samples; two channels when `call` is not empty.
QList<Utterancer::Utterance> run(Utterancer& cutter, const std::vector<float>& mic, const std::vector<float>& call, int block) {
    QList<Utterancer::Utterance> out;
    cutter.onUtterance = [&out](const Utterancer::Utterance& u) { out.append(u); };
    for (size_t at = 0; at < mic.size(); at += static_cast<size_t>(block)) {
        const size_t n = std::min(static_cast<size_t>(block), mic.size() - at);
        if (call.empty())
            cutter.feed(std::span<const float>(mic.data() + at, n));
        else
            cutter.feedMix(std::span<const float>(mic.data() + at, n), std::span<const float>(call.data() + at, n));
    }
    return out;
}

QList<Segment> reference() {
    // 2 s silence, 1 s tone, 2 s silence, 1 s tone, 2 s silence.
    return {{100, 0}, {50, 0.5f}, {100, 0}, {50, 0.5f}, {100, 0}};
}

}  // namespace

Q_DECLARE_METATYPE(QList<Segment>)
Q_DECLARE_METATYPE(QList<Expected>)

class UtterancerTest : public QObject {
    Q_OBJECT
private slots:
    void cutting_data() {
        QTest::addColumn<QList<Segment>>("mic");
        QTest::addColumn<QList<Segment>>("call");  // empty: unsided input
        QTest::addColumn<int>("block");
        QTest::addColumn<QList<Expected>>("expected");

        const QList<Segment> none;
        QTest::newRow("silence") << QList<Segment>{{500, 0}} << none << 1600 << QList<Expected>{};
        // Speech starts on the third loud frame (103) with 10 frames of pre-roll (from 94),
        // ends after 35 quiet frames: 92 frames = 58,924 bytes.
        QTest::newRow("reference file") << reference() << none << 1600
                                        << QList<Expected>{{58924, -1, 1860, -1}, {58924, 1860, 4860, -1}};
        QTest::newRow("reference file, odd blocks") << reference() << none << 777
                                                    << QList<Expected>{{58924, -1, 1860, -1}, {58924, 1860, 4860, -1}};
        QTest::newRow("short noise is dropped") << QList<Segment>{{100, 0}, {5, 0.5f}, {100, 0}} << none << 1600
                                                << QList<Expected>{};
        QTest::newRow("single click") << QList<Segment>{{100, 0}, {1, 0.9f}, {100, 0}} << none << 1600 << QList<Expected>{};
        QTest::newRow("two loud frames") << QList<Segment>{{100, 0}, {2, 0.5f}, {1, 0}, {2, 0.5f}, {100, 0}} << none << 320
                                         << QList<Expected>{};
        // A noise too short to deliver, then a click, then speech: the speech is delivered
        // alone, with its own start and no gap (the noise and the click leave no trace).
        QTest::newRow("noise, click, speech") << QList<Segment>{{100, 0}, {5, 0.5f}, {55, 0}, {1, 0.9f}, {89, 0}, {50, 0.5f}, {100, 0}}
                                              << none << 1600 << QList<Expected>{{58924, -1, 4860, -1}};
        // Speech with short pauses never ends by silence: cut at 750 frames (480,044 bytes);
        // the next one starts on the third loud frame after the cut.
        QList<Segment> talk{{100, 0}};
        for (int i = 0; i < 32; ++i)
            talk << Segment{20, 0.5f} << Segment{20, 0};
        talk << Segment{100, 0};
        QTest::newRow("longest utterance") << talk << none << 1600
                                           << QList<Expected>{{480044, -1, 1860, -1}, {346924, 260, 17060, -1}};

        const QList<Segment> quiet{{100, 0}, {50, 0}, {100, 0}};
        auto burst = [](float amp) { return QList<Segment>{{100, 0}, {50, amp}, {100, 0}}; };
        QTest::newRow("microphone only") << burst(0.5f) << quiet << 1600 << QList<Expected>{{58924, -1, 1860, 0}};
        QTest::newRow("call only") << quiet << burst(0.5f) << 1600 << QList<Expected>{{58924, -1, 1860, 1}};
        QTest::newRow("microphone 2.8x energy") << burst(0.5f) << burst(0.3f) << 1600 << QList<Expected>{{58924, -1, 1860, 0}};
        QTest::newRow("call 2.8x energy") << burst(0.3f) << burst(0.5f) << 1600 << QList<Expected>{{58924, -1, 1860, 1}};
        QTest::newRow("microphone 2.1x energy") << burst(0.5f) << burst(0.345f) << 1600 << QList<Expected>{{58924, -1, 1860, 0}};
        QTest::newRow("microphone 1.9x energy") << burst(0.5f) << burst(0.363f) << 1600 << QList<Expected>{{58924, -1, 1860, -1}};
        QTest::newRow("equal channels") << burst(0.4f) << burst(0.4f) << 1600 << QList<Expected>{{58924, -1, 1860, -1}};
    }

    void cutting() {
        QFETCH(QList<Segment>, mic);
        QFETCH(QList<Segment>, call);
        QFETCH(int, block);
        QFETCH(QList<Expected>, expected);

        Utterancer cutter;
        const auto got = run(cutter, test::render(mic), call.isEmpty() ? std::vector<float>{} : test::render(call), block);
        QCOMPARE(got.size(), expected.size());
        for (int i = 0; i < got.size(); ++i) {
            QCOMPARE(got[i].wav.size(), expected[i].bytes);
            QCOMPARE(got[i].gap.value_or(-1), expected[i].gap);
            QCOMPARE(got[i].startMs, expected[i].startMs);
            QCOMPARE(speakerCode(got[i].speaker), expected[i].speaker);
        }
    }

    void referenceBytes() {
        // The delivered WAV holds exactly the pre-roll, the speech and the trailing quiet.
        const auto signal = test::render(reference());
        Utterancer cutter;
        const auto got = run(cutter, signal, {}, 1600);
        QCOMPARE(got.size(), 2);
        const auto first = std::span<const float>(signal).subspan(93 * 320, 92 * 320);
        const auto second = std::span<const float>(signal).subspan(243 * 320, 92 * 320);
        QCOMPARE(got[0].wav, Utterancer::wav(first));
        QCOMPARE(got[1].wav, Utterancer::wav(second));
    }

    void wavImage() {
        const std::vector<float> samples{1.5f, -1.5f, 0.5f, -0.5f, 0.0f, 1.0f, -1.0f, 0.99999f};
        const QByteArray wav = Utterancer::wav(samples);
        QCOMPARE(wav.size(), 44 + 16);
        const char* h = wav.constData();
        QCOMPARE(QByteArray(h, 4), QByteArray("RIFF"));
        QCOMPARE(qFromLittleEndian<quint32>(h + 4), 36u + 16u);
        QCOMPARE(QByteArray(h + 8, 8), QByteArray("WAVEfmt "));
        QCOMPARE(qFromLittleEndian<quint32>(h + 16), 16u);
        QCOMPARE(qFromLittleEndian<quint16>(h + 20), quint16(1));
        QCOMPARE(qFromLittleEndian<quint16>(h + 22), quint16(1));
        QCOMPARE(qFromLittleEndian<quint32>(h + 24), 16000u);
        QCOMPARE(qFromLittleEndian<quint32>(h + 28), 32000u);
        QCOMPARE(qFromLittleEndian<quint16>(h + 32), quint16(2));
        QCOMPARE(qFromLittleEndian<quint16>(h + 34), quint16(16));
        QCOMPARE(QByteArray(h + 36, 4), QByteArray("data"));
        QCOMPARE(qFromLittleEndian<quint32>(h + 40), 16u);
        const QList<qint16> want{32767, -32767, 16383, -16383, 0, 32767, -32767, 32766};
        for (int i = 0; i < want.size(); ++i)
            QCOMPARE(qFromLittleEndian<qint16>(h + 44 + 2 * i), want[i]);
        QCOMPARE(Utterancer::wav({}).size(), 44);
    }

    void displayLevel() {
        Utterancer cutter;
        QList<float> levels;
        cutter.onLevel = [&levels](float v) { levels.append(v); };
        const auto zeros = test::silence(10);
        cutter.feed(std::span<const float>(zeros).first(319));
        QCOMPARE(cutter.frameIndex(), 0);  // fewer than 320 samples wait
        QVERIFY(levels.isEmpty());
        cutter.feed(std::span<const float>(zeros).first(1));
        QCOMPARE(cutter.frameIndex(), 1);
        cutter.feed(std::span<const float>(zeros).first(4 * 320));  // frames 2..5: one level
        QCOMPARE(levels, QList<float>{0.0f});
        // The peak of each group of five frames: a -43 dB tone reads (−43 + 60) / 50.
        auto quietTone = test::tone(4, 0.01f);
        auto loudTone = test::tone(1, 0.5f);
        cutter.feed(quietTone);
        cutter.feed(loudTone);
        QCOMPARE(levels.size(), 2);
        QCOMPARE(levels[1], 1.0f);
        cutter.feed(test::tone(5, 0.01f));
        QCOMPARE(levels.size(), 3);
        QVERIFY(std::abs(levels[2] - 0.34f) < 0.01f);
    }

    void cutWithoutSpeechKeepsPreRoll() {
        Utterancer cutter;
        cutter.feed(test::silence(10));
        QVERIFY(!cutter.cut());
        // The pre-roll still holds the ten frames from before the cut: speech starts at frame 3.
        cutter.feed(test::tone(50, 0.5f));
        auto u = cutter.cut();
        QVERIFY(u);
        QCOMPARE(u->startMs, 60);
        QCOMPARE(u->wav.size(), 44 + 640 * 57);  // frames 4 to 60
    }

    void outsideCutIsReturnedNotDelivered() {
        Utterancer cutter;
        int delivered = 0;
        cutter.onUtterance = [&delivered](const Utterancer::Utterance&) { ++delivered; };
        cutter.feed(test::silence(100));
        cutter.feed(test::tone(30, 0.5f));
        QVERIFY(cutter.inSpeech());
        auto u = cutter.cut();
        QVERIFY(u);
        QCOMPARE(delivered, 0);
        QVERIFY(!cutter.inSpeech());
        QCOMPARE(u->startMs, 1860);
        QCOMPARE(u->wav.size(), 44 + 640 * 37);
        // The next one starts from an empty pre-roll and measures its gap from the cut.
        QList<Utterancer::Utterance> got;
        cutter.onUtterance = [&got](const Utterancer::Utterance& x) { got.append(x); };
        cutter.feed(test::tone(20, 0.5f));
        cutter.feed(test::silence(40));
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0].startMs, 2600);
        QCOMPARE(got[0].gap.value_or(-1), 0);
        QCOMPARE(got[0].wav.size(), 44 + 640 * 55);
    }

    void resetClockDiscardsAndRestarts() {
        Utterancer cutter;
        QList<Utterancer::Utterance> got;
        cutter.onUtterance = [&got](const Utterancer::Utterance& u) { got.append(u); };
        cutter.feed(test::render(reference()));
        QCOMPARE(got.size(), 2);
        cutter.feed(test::tone(30, 0.5f));  // in progress, then discarded
        QVERIFY(cutter.inSpeech());
        cutter.resetClock();
        QVERIFY(!cutter.inSpeech());
        QCOMPARE(cutter.frameIndex(), 0);
        cutter.feed(test::render({{100, 0}, {50, 0.5f}, {100, 0}}));
        QCOMPARE(got.size(), 3);
        QCOMPARE(got[2].startMs, 1860);
        QVERIFY(!got[2].gap);
    }

    void feedMixUsesShorterAndClamps() {
        Utterancer cutter;
        std::vector<float> seen;
        cutter.onSamples = [&seen](std::span<const float> block) { seen.assign(block.begin(), block.end()); };
        const std::vector<float> mic(400, 0.8f);
        const std::vector<float> call(300, 0.7f);
        cutter.feedMix(mic, call);
        QCOMPARE(seen.size(), size_t(300));
        QCOMPARE(seen.front(), 1.0f);
        const std::vector<float> neg(10, -0.9f);
        cutter.feedMix(neg, neg);
        QCOMPARE(seen.size(), size_t(10));
        QCOMPARE(seen.front(), -1.0f);
        cutter.feedMix({}, {});
        QCOMPARE(seen.size(), size_t(0));  // an empty block is passed on too
        QCOMPARE(cutter.frameIndex(), 0);  // 310 samples: no frame yet
    }
};

VELMO_TEST_CLASS(UtterancerTest)
#include "UtterancerTest.moc"
