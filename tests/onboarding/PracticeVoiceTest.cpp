// The practice voice: the resampling and the padded WAV it writes, a stereo clip folded to
// one channel, a stock line from its recorded clip (made with ffmpeg here), any other line
// from espeak-ng, and a synthesiser that never ends.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "audio/cutting/Wav.h"
#include "onboarding/PracticeVoice.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

qint32 le32(const QByteArray& b, int at) {
    return qint32(quint8(b[at]) | quint8(b[at + 1]) << 8 | quint8(b[at + 2]) << 16 | quint32(quint8(b[at + 3])) << 24);
}
qint16 le16(const QByteArray& b, int at) { return qint16(quint8(b[at]) | quint8(b[at + 1]) << 8); }

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A voice's options with its clips and temporary files in `dir`, spoken by `synthesizer`.
PracticeVoice::Options optionsIn(const QTemporaryDir& dir, const QString& synthesizer) {
    PracticeVoice::Options options;
    options.clips = dir.filePath("clips");
    options.tempDir = dir.path();
    options.synthesizer = synthesizer;
    return options;
}

}  // namespace

class PracticeVoiceTest : public QObject {
    Q_OBJECT
private slots:
    void resampleCounts_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("from");
        QTest::addColumn<int>("expected");
        QTest::newRow("22050 Hz to 16 kHz") << 22050 << 22050.0 << 16000;
        QTest::newRow("16 kHz unchanged") << 16000 << 16000.0 << 16000;
        QTest::newRow("48 kHz") << 4800 << 48000.0 << 1600;
        QTest::newRow("too short for one") << 2 << 48000.0 << 0;
        QTest::newRow("no rate") << 100 << 0.0 << 0;
    }
    void resampleCounts() {
        QFETCH(int, count);
        QFETCH(double, from);
        QFETCH(int, expected);
        std::vector<float> x(static_cast<size_t>(count));
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = static_cast<float>(i % 7) / 7.0f;
        const std::vector<float> y = PracticeVoice::resample(x, from, 16000);
        QCOMPARE(int(y.size()), expected);
        if (from == 16000)
            QCOMPARE(y, x);
    }
    void resampleInterpolates() {
        const std::vector<float> x{0.0f, 1.0f, 0.0f};
        // 2:1 up: halfway points between neighbours, the last held.
        QCOMPARE(PracticeVoice::resample(x, 8000, 16000), (std::vector<float>{0, 0.5f, 1, 0.5f, 0, 0}));
    }

    void wavBytes() {
        QTemporaryDir dir;
        const std::vector<float> second(16000, 0.25f);
        const auto path = PracticeVoice::write(second, dir.path());
        QVERIFY(path);
        QVERIFY(QFileInfo(*path).fileName().startsWith("velmo-practice-"));
        const QString uuid = QFileInfo(*path).completeBaseName().mid(QStringLiteral("velmo-practice-").size());
        QCOMPARE(uuid, uuid.toUpper());
        QCOMPARE(uuid.size(), 36);
        const QByteArray b = readAll(*path);
        QCOMPARE(b.size(), 48044);
        QCOMPARE(le32(b, 4), 48036);
        QCOMPARE(le32(b, 40), 48000);
        QCOMPARE(le32(b, 24), 16000);
        QCOMPARE(le32(b, 28), 32000);
        QCOMPARE(le16(b, 22), qint16(1));
        QVERIFY(Wav::isPlain(b));
        QCOMPARE(le16(b, 44 + 2 * 3199), qint16(0));      // 0.2 s of silence first
        QCOMPARE(le16(b, 44 + 2 * 3200), qint16(8191));   // then the samples
        QCOMPARE(le16(b, 44 + 2 * 19200), qint16(0));     // then 0.3 s of silence
        QVERIFY(!PracticeVoice::write({}, dir.path()));
    }

    void sampleValues_data() {
        QTest::addColumn<float>("sample");
        QTest::addColumn<int>("stored");
        QTest::newRow("1.2") << 1.2f << 32767;
        QTest::newRow("1.0") << 1.0f << 32767;
        QTest::newRow("0.5") << 0.5f << 16383;
        QTest::newRow("-1.0") << -1.0f << -32767;
        QTest::newRow("-1.5") << -1.5f << -32767;
    }
    void sampleValues() {
        QFETCH(float, sample);
        QFETCH(int, stored);
        QTemporaryDir dir;
        const auto path = PracticeVoice::write(std::vector<float>{sample}, dir.path());
        QVERIFY(path);
        QCOMPARE(int(le16(readAll(*path), 44 + 2 * 3200)), stored);
    }

    // A stereo clip's channels are averaged: 0.2 and 0.6 give 0.4.
    void stereoFoldsToTheAverage() {
        QTemporaryDir dir;
        const int frames = 1600;
        QByteArray wav("RIFF");
        const auto u32 = [](QByteArray& b, quint32 v) { for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xff)); };
        const auto u16 = [](QByteArray& b, quint16 v) { b.append(char(v & 0xff)); b.append(char(v >> 8)); };
        u32(wav, 36 + frames * 4);
        wav += "WAVEfmt ";
        u32(wav, 16);
        u16(wav, 1);
        u16(wav, 2);
        u32(wav, 16000);
        u32(wav, 64000);
        u16(wav, 4);
        u16(wav, 16);
        wav += "data";
        u32(wav, frames * 4);
        for (int i = 0; i < frames; ++i) {
            u16(wav, quint16(qint16(std::lround(0.2 * 32767))));
            u16(wav, quint16(qint16(std::lround(0.6 * 32767))));
        }
        QFile f(dir.filePath("stereo.wav"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(wav);
        f.close();
        const auto fed = PracticeVoice::feed(f.fileName(), dir.path());
        QVERIFY(fed);
        const std::vector<float> samples = Wav::decode(readAll(*fed));
        QCOMPARE(samples.size(), size_t(3200 + frames + 4800));
        QVERIFY2(std::abs(samples[3200 + 800] - 0.4f) < 0.001f, qPrintable(QString::number(samples[4000])));
    }

    // A stock line with its clip: feed is a new WAV, play the clip itself.
    void stockLinePlaysItsClip() {
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
            QSKIP("ffmpeg is needed to make the clip");
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("clips"));
        const QString clip = dir.filePath("clips/practice-run.mp3");
        QVERIFY(run("ffmpeg", {"-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1",
                               "-ac", "2", "-c:a", "libmp3lame", clip}) ||
                run("ffmpeg", {"-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1",
                               "-ac", "2", clip}));
        PracticeVoice::Options options = optionsIn(dir, dir.filePath("no-such-synthesizer"));
        PracticeVoice voice(options);
        const auto rendered = test::runTask(voice.render("음, 이 프로젝트는 어떻게 실행해요? 혹시 아는 분 있어요?"));
        QVERIFY(rendered);
        QCOMPARE(rendered->play, clip);
        QVERIFY(rendered->feed != rendered->play);
        QVERIFY(rendered->feed.startsWith(dir.path() + "/velmo-practice-"));
        const QByteArray fed = readAll(rendered->feed);
        QVERIFY(Wav::isPlain(fed));
        // About a second of sound between the silences (the encoder may pad a little).
        const qsizetype speech = (fed.size() - 44) / 2 - 3200 - 4800;
        QVERIFY2(speech >= 16000 && speech < 17500, qPrintable(QString::number(speech)));

        // A line that differs in one character has no clip: it needs the synthesiser,
        // which is missing here.
        QCOMPARE(test::runTask(voice.render("음, 이 프로젝트는 어떻게 실행해요? 혹시 아는 분 있어요")), std::nullopt);
    }

    // Any other line is spoken by espeak-ng: feed and play are the same padded 16 kHz WAV.
    void otherLineIsSynthesised() {
        if (QStandardPaths::findExecutable("espeak-ng").isEmpty())
            QSKIP("espeak-ng is needed");
        QTemporaryDir dir;
        PracticeVoice::Options options = optionsIn(dir, "espeak-ng");
        PracticeVoice voice(options);
        const auto rendered = test::runTask(voice.render("-v 음, 배포는 언제 해요?"));
        QVERIFY(rendered);
        QCOMPARE(rendered->feed, rendered->play);
        const QByteArray b = readAll(rendered->feed);
        QVERIFY(Wav::isPlain(b));
        const std::vector<float> s = Wav::decode(b);
        QVERIFY(s.size() > 3200 + 4800 + 8000);  // at least half a second of speech
        for (size_t i = 0; i < 3200; ++i)
            QCOMPARE(s[i], 0.0f);
        for (size_t i = s.size() - 4800; i < s.size(); ++i)
            QCOMPARE(s[i], 0.0f);
        float peak = 0;
        for (float v : s)
            peak = std::max(peak, std::abs(v));
        QVERIFY(peak > 0.05f);
        // Only the rendered file is left behind.
        QCOMPARE(QDir(dir.path()).entryList({"velmo-speech-*"}, QDir::Files), QStringList{});
    }

    // The guide may close while a line is being spoken: the voice is gone when the
    // synthesiser ends, its speech comes to nothing and leaves no file behind.
    void voiceGoneWhileSpeakingLeavesNothing() {
        if (QStandardPaths::findExecutable("espeak-ng").isEmpty())
            QSKIP("espeak-ng is needed");
        QTemporaryDir dir;
        PracticeVoice::Options options = optionsIn(dir, "espeak-ng");
        auto voice = std::make_unique<PracticeVoice>(options);
        auto rendering = voice->render("음, 배포는 언제 해요?");
        voice.reset();
        QCOMPARE(test::runTask(std::move(rendering)), std::nullopt);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{});
    }

    void synthesiserThatNeverEndsGivesNone_data() {
        QTest::addColumn<QString>("script");
        QTest::newRow("never exits") << "exec sleep 60";
        QTest::newRow("exits with an error") << "cat >/dev/null; exit 3";
        QTest::newRow("writes no sound") << "cat >/dev/null; exit 0";
    }
    void synthesiserThatNeverEndsGivesNone() {
        QFETCH(QString, script);
        QTemporaryDir dir;
        const QString path = dir.filePath("synth");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + script.toUtf8() + "\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        PracticeVoice::Options options = optionsIn(dir, path);
        options.synthesisLimitMs = 300;
        PracticeVoice voice(options);
        QElapsedTimer took;
        took.start();
        QCOMPARE(test::runTask(voice.render("아무 말")), std::nullopt);
        QVERIFY2(took.elapsed() < 30000, qPrintable(QString::number(took.elapsed())));  // not the 60 s sleep
    }
};

VELMO_TEST_CLASS(PracticeVoiceTest)
#include "PracticeVoiceTest.moc"
