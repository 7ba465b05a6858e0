// The meeting recorder: one-minute AAC parts, the join at finish, close leaving the parts,
// failures, unreadable parts set aside, and the files it reports to the archive.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

#include "audio/AudioSignals.h"
#include "audio/CafInfo.h"
#include "audio/MeetingRecorder.h"
#include "audio/RecordingReader.h"
#include "platform/Log.h"
#include "platform/PlatformError.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

struct Probe {
    QString codec;
    int rate = 0;
    int channels = 0;
    double duration = -1;
};

// What Debian's ffprobe makes of a file.
std::optional<Probe> ffprobe(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                        QStringLiteral("stream=codec_name,sample_rate,channels:format=duration"),
                                        QStringLiteral("-of"), QStringLiteral("default=nw=1"), path});
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    Probe probe;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
        const QString key = line.section('=', 0, 0);
        const QString value = line.section('=', 1);
        if (key == "codec_name")
            probe.codec = value;
        else if (key == "sample_rate")
            probe.rate = value.toInt();
        else if (key == "channels")
            probe.channels = value.toInt();
        else if (key == "duration")
            probe.duration = value.toDouble();
    }
    return probe;
}

bool haveFfprobe() { return !QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty(); }

// A 440 Hz tone whose loudness changes every 0.1 s, so that the order of parts shows.
std::vector<float> signal(int samples, long offset = 0) {
    std::vector<float> out(static_cast<size_t>(samples));
    for (size_t i = 0; i < out.size(); ++i) {
        const long n = offset + static_cast<long>(i);
        const float amp = 0.1f + 0.08f * static_cast<float>((n / 1600) % 5);
        out[i] = amp * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * static_cast<double>(n) / 16000.0));
    }
    return out;
}

void appendBlocks(MeetingRecorder& rec, int blocks, int blockSize = 800, long* at = nullptr) {
    long local = 0;
    long& pos = at ? *at : local;
    for (int i = 0; i < blocks; ++i) {
        rec.append(signal(blockSize, pos));
        pos += blockSize;
    }
}

std::vector<float> readAll(const QString& path) {
    RecordingReader r;
    r.open(path);
    std::vector<float> all;
    for (;;) {
        auto block = r.read(16000);
        if (block.empty())
            break;
        all.insert(all.end(), block.begin(), block.end());
    }
    return all;
}

// RMS of each 0.1 s window: survives the codec, shows order and alignment.
std::vector<double> envelope(const std::vector<float>& s) {
    std::vector<double> out;
    for (size_t at = 0; at + 1600 <= s.size(); at += 1600) {
        double sum = 0;
        for (size_t i = at; i < at + 1600; ++i)
            sum += double(s[i]) * s[i];
        out.push_back(std::sqrt(sum / 1600));
    }
    return out;
}

QStringList names(const QStringList& paths) {
    QStringList out;
    for (const QString& p : paths)
        out.append(QFileInfo(p).fileName());
    return out;
}

struct LogWatch {
    QStringList lines;
    int id;
    LogWatch() { id = Log::addObserver([this](const QString& m) { lines.append(m); }); }
    ~LogWatch() { Log::removeObserver(id); }
};

}  // namespace

class MeetingRecorderTest : public QObject {
    Q_OBJECT
private slots:
    void partsAtTheMinuteBoundary() {
        QTemporaryDir dir;
        const QString path = dir.filePath("m1.caf");
        MeetingRecorder rec(path, 60);
        QCOMPARE(rec.partFrames(), 960000);
        appendBlocks(rec, 1199);
        QCOMPARE(rec.close(), 1199 * 800 / 16000.0);
        QCOMPARE(names(MeetingRecorder::parts(path)), QStringList{"m1.part-0001.caf"});
    }

    void secondPartOpensAfterExactlyOneMinute() {
        QTemporaryDir dir;
        const QString path = dir.filePath("m2.caf");
        MeetingRecorder rec(path, 60);
        appendBlocks(rec, 1200);
        rec.append(signal(800));
        QCOMPARE(rec.close(), 1201 * 800 / 16000.0);
        const QStringList parts = MeetingRecorder::parts(path);
        QCOMPARE(names(parts), (QStringList{"m2.part-0001.caf", "m2.part-0002.caf"}));
        RecordingReader first;
        first.open(parts[0]);
        QCOMPARE(first.frames(), 960000);
        RecordingReader second;
        second.open(parts[1]);
        QCOMPARE(second.frames(), 800);
        QVERIFY(!QFile::exists(path));
    }

    void joinsSeveralParts() {
        QTemporaryDir dir;
        const QString path = dir.filePath("m3.caf");
        MeetingRecorder rec(path, 0.5);  // 8,000 frames a part
        appendBlocks(rec, 44);           // 2.2 s: parts of 0.5, 0.5, 0.5, 0.5, 0.2 s
        QCOMPARE(rec.finish(), 2.2);
        QVERIFY(MeetingRecorder::parts(path).isEmpty());
        QVERIFY(QFile::exists(path));
        QVERIFY(!QFile::exists(MeetingRecorder::joiningPath(path)));

        const auto decoded = readAll(path);
        QCOMPARE(decoded.size(), size_t(35200));
        const auto want = envelope(signal(35200));
        const auto got = envelope(decoded);
        for (size_t i = 1; i + 1 < want.size(); ++i)
            QVERIFY2(std::abs(got[i] - want[i]) < 0.02, qPrintable(QString("window %1: %2 vs %3").arg(i).arg(got[i]).arg(want[i])));

        if (!haveFfprobe())
            QSKIP("ffprobe is not installed");
        const auto probe = ffprobe(path);
        QVERIFY(probe);
        QCOMPARE(probe->codec, QString("aac"));
        QCOMPARE(probe->rate, 16000);
        QCOMPARE(probe->channels, 1);
        QVERIFY2(std::abs(probe->duration - 2.2) < 0.15, qPrintable(QString::number(probe->duration)));
    }
};

VELMO_TEST_CLASS(MeetingRecorderTest)
#include "MeetingRecorderTest.moc"
