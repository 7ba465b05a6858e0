// The meeting recorder: one-minute AAC parts, the join at finish, close leaving the parts,
// failures, unreadable parts set aside, and the files it reports to the archive.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "audio/AudioSignals.h"
#include "audio/recording/CafInfo.h"
#include "audio/recording/CafPackets.h"
#include "audio/recording/CafWriter.h"
#include "audio/recording/MeetingRecorder.h"
#include "audio/recording/RecordingReader.h"
#include "audio/recording/RecordingWriter.h"
#include "platform/Log.h"
#include "platform/PlatformError.h"
#include "support/SmallDiskFolder.h"
#include "support/TaskTestUtil.h"
#include "support/LogWatch.h"
#include "support/PlantedFile.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

// A recording's bytes with the identity its mark holds (the 20 bytes after the "uuid"
// chunk's 16-byte identifier) blanked: the rest is what the encoder wrote.
QByteArray withoutIdentity(QByteArray bytes) {
    const qsizetype at = bytes.indexOf("uuid");
    if (at >= 0 && at + 12 + 16 + 20 <= bytes.size())
        bytes.replace(at + 12 + 16, 20, QByteArray(20, '\0'));
    return bytes;
}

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

using velmo::test::LogWatch;

}  // namespace

class MeetingRecorderTest : public QObject {
    Q_OBJECT
private slots:
    // The recorder's own names, and names a user gives that only look like them.
    void stemOfFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stem");  // empty: none of the recorder's
        QTest::newRow("joined") << "20260101-090000.caf" << "20260101-090000";
        QTest::newRow("part") << "20260101-090000.part-0001.caf" << "20260101-090000";
        QTest::newRow("join") << "20260101-090000.joining.caf" << "20260101-090000";
        QTest::newRow("set aside") << "20260101-090000.part-0002-2.caf.unreadable" << "20260101-090000";
        QTest::newRow("sidecar") << "20260101-090000.part-0002.caf.packets" << "20260101-090000";
        QTest::newRow("copy") << "20260101-090000 copy.caf" << "20260101-090000 copy";
        // Recordings of their own names, no meeting's: the meeting's identifier is asked
        // of the stem by the meetings folder.
        QTest::newRow("edited part") << "20260101-090000.part-1 edited.caf" << "20260101-090000.part-1 edited";
        QTest::newRow("short part number") << "20260101-090000.part-1.caf" << "20260101-090000.part-1";
        QTest::newRow("part of a part") << "20260101-090000.part-0001.caf.x" << "";
        QTest::newRow("numbered copy") << "interview.caf.1" << "";
        QTest::newRow("other kind") << "interview.wav" << "";
    }
    void stemOfFile() {
        QFETCH(QString, name);
        QFETCH(QString, stem);
        QCOMPARE(MeetingRecorder::stemOfFile(name).value_or(QString()), stem);
    }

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
        // One encoding runs through the parts: the first ends with the last packet the
        // encoder gave by the minute, and what it still held opens the second.
        RecordingReader first;
        first.open(parts[0]);
        QVERIFY2(first.frames() <= 960000 && first.frames() > 960000 - 3 * 1024, qPrintable(QString::number(first.frames())));
        RecordingReader second;
        second.open(parts[1]);
        QCOMPARE(first.frames() + second.frames(), 960800);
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
        // The container's duration counts the encoder's priming and the last frame's padding.
        QVERIFY2(probe->duration >= 2.2 && probe->duration < 2.2 + 2 * 1024 / 16000.0, qPrintable(QString::number(probe->duration)));
    }

    void singlePartIsMovedNotReencoded() {
        QTemporaryDir dir;
        const QString path = dir.filePath("m4.caf");
        {
            MeetingRecorder rec(path, 60);
            appendBlocks(rec, 30);
            QCOMPARE(rec.finish(), 1.5);
        }
        QCOMPARE(names(QDir(dir.path()).entryList(QDir::Files)), QStringList{"m4.caf"});
        // The same blocks encoded once give the very same bytes: the part was only renamed.
        const QString again = dir.filePath("again.caf");
        {
            MeetingRecorder rec(again, 60);
            appendBlocks(rec, 30);
            rec.close();
        }
        // Only the recorder's mark differs: it names each file itself.
        QFile a(path), b(MeetingRecorder::partPath(again, 1));
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QCOMPARE(withoutIdentity(a.readAll()), withoutIdentity(b.readAll()));
        QVERIFY(CafWriter::isOwn(path));
    }

    // The join lays the parts' packets end to end: the recording holds the very packets of
    // the parts (the same blocks encode to the same bytes), primed once and padded once, and
    // plays exactly as long as what was written. A later part opens with a copy of the
    // packet before it, so that it also plays alone; the join leaves the copies out.
    void joinCopiesThePartsPackets() {
        QTemporaryDir dir;
        const QString kept = dir.filePath("kept.caf");
        {
            MeetingRecorder rec(kept, 0.5);
            appendBlocks(rec, 44);
            QCOMPARE(rec.close(), 2.2);
        }
        const QString joined = dir.filePath("joined.caf");
        {
            MeetingRecorder rec(joined, 0.5);
            appendBlocks(rec, 44);
            QCOMPARE(rec.finish(), 2.2);
        }
        const QStringList parts = MeetingRecorder::parts(kept);
        QCOMPARE(parts.size(), 5);
        QByteArray packets;
        std::vector<quint32> sizes;
        qint64 valid = 0, played = 0;
        std::optional<CafPackets> previous;
        for (int i = 0; i < parts.size(); ++i) {
            auto part = CafPackets::read(parts[i], 1 << 20);
            QVERIFY(part && !part->sizes.empty());
            if (i + 1 < parts.size())
                QCOMPARE(part->remainderFrames, 0);
            qsizetype skip = 0;
            if (previous) {
                QCOMPARE(part->primingFrames, 1024);
                QCOMPARE(part->data.left(part->sizes.front()), previous->data.right(previous->sizes.back()));
                skip = part->sizes.front();
            }
            packets += part->data.mid(skip);
            sizes.insert(sizes.end(), part->sizes.begin() + (previous ? 1 : 0), part->sizes.end());
            valid += part->validFrames;
            // Each part plays alone to its own length.
            const std::vector<float> alone = readAll(parts[i]);
            QCOMPARE(static_cast<qint64>(alone.size()), part->validFrames);
            played += static_cast<qint64>(alone.size());
            previous = std::move(part);
        }
        const auto first = CafPackets::read(parts.first(), 1 << 20);
        const auto whole = CafPackets::read(joined, 1 << 20);
        QVERIFY(first && whole);
        QCOMPARE(whole->data, packets);
        QVERIFY(whole->sizes == sizes);
        QCOMPARE(whole->primingFrames, first->primingFrames);
        QCOMPARE(whole->remainderFrames, previous->remainderFrames);
        QCOMPARE(whole->cookie, first->cookie);
        QCOMPARE(whole->validFrames, valid);
        QCOMPARE(valid, 35200);
        QCOMPARE(played, 35200);
        // FFmpeg reads it to the same length, as the container says.
        const auto info = CafInfo::read(joined);
        QVERIFY(info);
        QCOMPARE(info->packets, static_cast<qint64>(sizes.size()));
        QCOMPARE(readAll(joined).size(), size_t(35200));
    }

    void emptyLastPartIsDropped() {
        QTemporaryDir dir;
        const QString path = dir.filePath("m5.caf");
        MeetingRecorder rec(path, 0.5);
        appendBlocks(rec, 20);  // parts 1 and 2 full, part 3 opened
        QTRY_COMPARE(MeetingRecorder::parts(path).size(), 3);
        {
            // A part that never got a packet (cut off before it had one).
            CafWriter empty;
            QVERIFY(empty.open(MeetingRecorder::partPath(path, 4), CafWriter::Format{}, QByteArray()));
            QVERIFY(empty.close(0, 0, 0));
        }
        QCOMPARE(rec.finish(), 1.0);
        QVERIFY(MeetingRecorder::parts(path).isEmpty());
        RecordingReader joined;
        joined.open(path);
        QCOMPARE(joined.frames(), 16000);
    }

    void finishWithNothingWritten() {
        QTemporaryDir dir;
        const QString path = dir.filePath("m6.caf");
        MeetingRecorder rec(path, 60);
        rec.append({});  // ignored
        QCOMPARE(rec.finish(), 0.0);
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
        QCOMPARE(rec.finish(), 0.0);
    }

    void closeKeepsTheParts() {
        QTemporaryDir dir;
        const QString path = dir.filePath("m7.caf");
        MeetingRecorder rec(path, 0.5);
        appendBlocks(rec, 15);
        QCOMPARE(rec.close(), 0.75);
        rec.append(signal(800));  // after close: ignored
        QCOMPARE(rec.finish(), 0.75);  // acts no more: nothing joined
        QCOMPARE(names(MeetingRecorder::parts(path)), (QStringList{"m7.part-0001.caf", "m7.part-0002.caf"}));
        QVERIFY(!QFile::exists(path));
        QCOMPARE(names(MeetingRecorder::playableFiles(path)), (QStringList{"m7.part-0001.caf", "m7.part-0002.caf"}));
    }

    void cannotCreateTheFirstPart_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("read-only folder") << "readonly";
        QTest::newRow("missing folder") << "missing";
        QTest::newRow("folder is a file") << "file";
    }

    void cannotCreateTheFirstPart() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString folder = dir.filePath("meetings");
        bool immutable = false;
        if (kind == "readonly") {
            QDir().mkpath(folder);
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            if (::geteuid() == 0) {
                // Root writes into read-only folders; an immutable one stops it too.
                immutable = QProcess::execute("chattr", {"+i", folder}) == 0;
                if (!immutable)
                    QSKIP("root writes into read-only folders and chattr is not available");
            }
        } else if (kind == "file") {
            QFile f(folder);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QString path = folder + "/m8.caf";
        bool created = false;
        {
            // The recorder starts failing and waits for room rather than giving up.
            MeetingRecorder rec(path, 60);
            QVERIFY(rec.trouble().has_value());
            QCOMPARE(rec.written(), 0.0);
            created = QFile::exists(MeetingRecorder::partPath(path, 1));
            QCOMPARE(rec.finish(), 0.0);
        }
        if (immutable)
            QProcess::execute("chattr", {"-i", folder});
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(!created);
    }

    void writeFailureStopsTheRecording() {
        QTemporaryDir root;
        const QString folder = root.filePath("gone");
        QDir().mkpath(folder);
        const QString path = folder + "/m9.caf";
        LogWatch log;
        MeetingRecorder rec(path, 0.5);
        appendBlocks(rec, 5);
        QTRY_COMPARE(rec.written(), 0.25);
        QVERIFY(QDir(folder).removeRecursively());  // the next part cannot be created
        appendBlocks(rec, 10);
        QTRY_VERIFY(!log.lines().filter("meeting audio write failed: ").isEmpty());
        QCOMPARE(log.lines().filter("meeting audio write failed: ").size(), 1);
        QCOMPARE(rec.written(), 0.5);  // the block that filled the part was written
        QCOMPARE(rec.finish(), 0.5);
        QVERIFY(!QFile::exists(path));
    }

    // A full disk costs the sound heard while it lasts, not the rest of the meeting: the
    // recorder says so (with the system's own words for it in the log), opens a new part
    // once there is room again, and keeps the meeting's clock by putting silence where the
    // sound was dropped.
    void fullDiskLeavesAGapAndTheRecordingGoesOn() {
        test::SmallDiskFolder small("disk", 256);
        if (!small.disk.mounted())
            QSKIP("mounting a tmpfs needs root");
        const QString& folder = small.path;
        const QString path = folder + "/m20.caf";
        LogWatch log;
        std::mutex lock;
        QList<std::optional<int>> told;
        MeetingRecorder rec(path, 2);
        rec.onTrouble = [&](std::optional<int> error) {
            std::lock_guard guard(lock);
            told.append(error);
        };
        auto heard = [&] {
            std::lock_guard guard(lock);
            return told;
        };
        long at = 0;
        appendBlocks(rec, 30, 800, &at);  // 1.5 s
        QTRY_COMPARE(rec.written(), 1.5);

        small.disk.fillLeaving(0);
        appendBlocks(rec, 60, 800, &at);  // 3 s while the disk is full
        QTRY_COMPARE(heard().size(), 1);
        QCOMPARE(heard().first(), std::optional<int>(ENOSPC));
        const QStringList failed = log.lines().filter("meeting audio write failed: ");
        QCOMPARE(failed.size(), 1);
        QVERIFY2(failed.first().endsWith("No space left on device"), qPrintable(failed.first()));

        QFile::remove(folder + "/filler");
        appendBlocks(rec, 40, 800, &at);  // 2 s once there is room
        QTRY_COMPARE(heard().size(), 2);
        QCOMPARE(heard().last(), std::optional<int>());
        QTRY_COMPARE(rec.written(), 6.5);
        QCOMPARE(rec.finish(), 6.5);

        // Nothing after the gap is lost, and it sits where it was heard.
        QVERIFY2(names(MeetingRecorder::playableFiles(path)) == QStringList{"m20.caf"}, qPrintable(log.lines().join('\n')));
        const std::vector<float> got = readAll(path);
        QCOMPARE(got.size(), size_t(6.5 * 16000));
        const std::vector<double> kept = envelope(got);
        const std::vector<double> want = envelope(signal(int(6.5 * 16000)));
        for (size_t i = 0; i < kept.size(); ++i) {
            const double seconds = double(i) / 10;
            if (seconds > 0.1 && seconds < 1.3)
                QVERIFY2(std::abs(kept[i] - want[i]) < 0.03, qPrintable(QString("before, window %1").arg(i)));
            // The disk had room again from 4.5 s; the recorder asks within a second of sound.
            if (seconds > 5.6 && seconds < 6.3)
                QVERIFY2(std::abs(kept[i] - want[i]) < 0.03, qPrintable(QString("after, window %1").arg(i)));
        }
        QCOMPARE(log.lines().filter("meeting audio kept again after ").size(), 1);
    }

    // A disk already full when the meeting starts costs only the sound heard until there
    // is room: the recorder starts failing instead of giving up, opens its first part at
    // the first write the disk takes, and keeps the meeting's clock with silence.
    void fullDiskAtTheStartOpensTheFirstPartOnceThereIsRoom() {
        test::SmallDiskFolder small("disk", 256);
        if (!small.disk.mounted())
            QSKIP("mounting a tmpfs needs root");
        const QString& folder = small.path;
        small.disk.fillLeaving(0);
        const QString path = folder + "/m22.caf";
        LogWatch log;
        std::mutex lock;
        QList<std::optional<int>> told;
        MeetingRecorder rec(path, 60);
        QCOMPARE(rec.trouble(), std::optional<int>(ENOSPC));
        QVERIFY(log.lines().filter("meeting audio write failed: ").size() == 1);
        QVERIFY(MeetingRecorder::parts(path).isEmpty());
        rec.onTrouble = [&](std::optional<int> error) {
            std::lock_guard guard(lock);
            told.append(error);
        };
        long at = 0;
        appendBlocks(rec, 40, 800, &at);  // 2 s while the disk is full

        QFile::remove(folder + "/filler");
        appendBlocks(rec, 40, 800, &at);  // 2 s once there is room
        QVERIFY(test::waitUntil([&] { return rec.written() == 4.0; }));
        {
            std::lock_guard guard(lock);
            QCOMPARE(told, (QList<std::optional<int>>{std::nullopt}));
        }
        QCOMPARE(rec.trouble(), std::optional<int>());
        QCOMPARE(names(MeetingRecorder::parts(path)), QStringList{"m22.part-0001.caf"});
        QCOMPARE(rec.finish(), 4.0);

        // The sound heard once there was room sits where it was heard, after the silence.
        const std::vector<float> got = readAll(path);
        QCOMPARE(got.size(), size_t(4 * 16000));
        const std::vector<double> kept = envelope(got);
        const std::vector<double> want = envelope(signal(4 * 16000));
        for (size_t i = 0; i < kept.size(); ++i) {
            const double seconds = double(i) / 10;
            // The first try comes after a second of sound, so that much is always lost.
            if (seconds < 0.9)
                QVERIFY2(kept[i] < 0.01, qPrintable(QString("silence, window %1").arg(i)));
            if (seconds > 3.1 && seconds < 3.8)
                QVERIFY2(std::abs(kept[i] - want[i]) < 0.03, qPrintable(QString("after, window %1").arg(i)));
        }
        QCOMPARE(log.lines().filter("meeting audio kept again after ").size(), 1);
    }

    // The silence that stands for sound a full disk cost is told, with where it sits in the
    // recording and why, so that the meeting can mark it.
    void silenceForLostSoundIsTold_data() {
        QTest::addColumn<bool>("fullAtStart");
        QTest::addColumn<int>("before");   // blocks of 0.05 s written before the disk fills
        QTest::addColumn<int>("full");     // blocks heard while it is full
        QTest::addColumn<qint64>("earliestStart");
        QTest::addColumn<qint64>("latestStart");
        QTest::newRow("full when the meeting starts") << true << 0 << 40 << qint64(0) << qint64(0);
        // The write that fails comes once the encoder's bytes reach the disk.
        QTest::newRow("full midway") << false << 30 << 60 << qint64(1000) << qint64(4500);
    }
    void silenceForLostSoundIsTold() {
        QFETCH(bool, fullAtStart);
        QFETCH(int, before);
        QFETCH(int, full);
        QFETCH(qint64, earliestStart);
        QFETCH(qint64, latestStart);
        test::SmallDiskFolder small("disk", 256);
        if (!small.disk.mounted())
            QSKIP("mounting a tmpfs needs root");
        const QString& folder = small.path;
        if (fullAtStart)
            small.disk.fillLeaving(0);
        std::mutex lock;
        QList<std::pair<AudioSpan, int>> told;
        MeetingRecorder rec(folder + "/m23.caf", 60);
        rec.onBridged = [&](AudioSpan silence, int error) {
            std::lock_guard guard(lock);
            told.append({silence, error});
        };
        long at = 0;
        appendBlocks(rec, before, 800, &at);
        QVERIFY(test::waitUntil([&] { return rec.written() == before * 0.05; }));
        if (!fullAtStart)
            small.disk.fillLeaving(0);
        appendBlocks(rec, full, 800, &at);
        QVERIFY(test::waitUntil([&] { return rec.trouble().has_value(); }));
        QFile::remove(folder + "/filler");
        appendBlocks(rec, 40, 800, &at);  // 2 s once there is room
        QVERIFY(test::waitUntil([&] { return !rec.trouble(); }));
        const double seconds = rec.finish();

        std::lock_guard guard(lock);
        QCOMPARE(told.size(), 1);
        const auto [silence, error] = told.first();
        QCOMPARE(error, ENOSPC);
        QVERIFY2(silence.start >= earliestStart && silence.start <= latestStart, qPrintable(QString::number(silence.start)));
        // It lasts until the first try that found room (when that came depends on how far
        // the recorder's queue had got; a try comes once a second of sound was dropped, the
        // block that makes the second being kept), and the recording keeps the meeting's clock.
        QVERIFY2(silence.end - silence.start >= 950, qPrintable(QString::number(silence.end)));
        QCOMPARE(qRound64(seconds * 1000), qint64(before + full + 40) * 50);
        // And it is the recording's silent stretch: sound up to it, none in it, sound after.
        const std::vector<double> kept = envelope(readAll(folder + "/m23.caf"));
        for (size_t i = 0; i < kept.size(); ++i) {
            const qint64 from = qint64(i) * 100;
            const qint64 to = from + 100;
            if (from >= silence.start + 100 && to <= silence.end - 100)
                QVERIFY2(kept[i] < 0.01, qPrintable(QString("silence, window %1").arg(i)));
            if (to <= silence.start - 200 || from >= silence.end + 200)
                QVERIFY2(kept[i] > 0.05, qPrintable(QString("sound, window %1").arg(i)));
        }
    }

    // A part cut off by a full disk and set aside at the join keeps its packet sidecar; the
    // join waits for it, and once the disk allows, it is finished and takes its place.
    void partSetAsideKeepsItsSidecarAndComesBack() {
        QTemporaryDir dir;
        const QString path = dir.filePath("m21.caf");
        long at = 0;
        {
            MeetingRecorder first(path, 60);
            appendBlocks(first, 20, 800, &at);  // 1 s, closed as part 1
            first.close();
        }
        const QString second = MeetingRecorder::partPath(path, 2);
        {
            // What a full disk leaves: the sound written so far and its sidecar, no table.
            RecordingWriter cut;
            cut.open(second);
            for (int i = 0; i < 20; ++i, at += 800)
                cut.write(signal(800, at));
            cut.abandon();
        }
        QVERIFY(QFile::exists(CafWriter::sidecarPath(second)));
        // Not yet finishable (its sidecar cannot be read yet, as on a disk still full).
        QVERIFY(QFile::rename(CafWriter::sidecarPath(second), dir.filePath("held")));
        QFile bad(CafWriter::sidecarPath(second));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.close();
        LogWatch log;
        const QStringList aside = MeetingRecorder::settleParts(path);
        QCOMPARE(names(aside), QStringList{"m21.part-0002.caf"});
        const QString setAside = dir.filePath("m21.part-0002.caf.unreadable");
        QVERIFY(QFile::exists(setAside));
        QVERIFY(QFile::exists(CafWriter::sidecarPath(setAside)));
        QCOMPARE(names(MeetingRecorder::waitingParts(path)), QStringList{"m21.part-0002.caf.unreadable"});
        QVERIFY(MeetingRecorder::allFiles(path).contains(CafWriter::sidecarPath(setAside)));
        QCOMPARE(MeetingRecorder::stemOfFile("m21.part-0002.caf.unreadable.packets"), std::optional<QString>("m21"));

        // Room again: the sidecar is readable, the part is finished and the parts joined.
        QFile::remove(CafWriter::sidecarPath(setAside));
        QVERIFY(QFile::rename(dir.filePath("held"), CafWriter::sidecarPath(setAside)));
        QCOMPARE(names(MeetingRecorder::finishSetAside(path)), QStringList{"m21.part-0002.caf"});
        QCOMPARE(log.lines().filter("meeting audio part finished after all: m21.part-0002.caf").size(), 1);
        QVERIFY(MeetingRecorder::waitingParts(path).isEmpty());
        QCOMPARE(names(MeetingRecorder::playableFiles(path)), QStringList{"m21.caf"});
        QVERIFY(MeetingRecorder::parts(path).isEmpty());
        const std::vector<double> got = envelope(readAll(path));
        const std::vector<double> want = envelope(signal(32000));
        QVERIFY2(got.size() >= 18, qPrintable(QString::number(got.size())));
        for (size_t i = 1; i + 1 < got.size() && i < 19; ++i)
            QVERIFY2(std::abs(got[i] - want[i]) < 0.03, qPrintable(QString("window %1").arg(i)));
    }

    void unreadablePartIsSetAside() {
        QTemporaryDir dir;
        const QString path = dir.filePath("m10.caf");
        LogWatch log;
        MeetingRecorder rec(path, 0.5);
        appendBlocks(rec, 10);
        QTRY_VERIFY(QFile::exists(MeetingRecorder::partPath(path, 2)));
        // Part 1 is closed once its packet sidecar is gone (its table written).
        QTRY_VERIFY(!QFile::exists(CafWriter::sidecarPath(MeetingRecorder::partPath(path, 1))));
        // Part 1 loses its tail (its packet table): it no longer opens, but its audio is there.
        const QString first = MeetingRecorder::partPath(path, 1);
        const auto firstInfo = CafInfo::read(first);
        QVERIFY(firstInfo && firstInfo->hasPacketTable);
        QFile f(first);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.resize(f.size() / 2));
        f.seek(0);
        const QByteArray damaged = f.readAll();
        f.close();
        appendBlocks(rec, 12);
        QCOMPARE(rec.finish(), 1.1);

        const QString aside = dir.filePath("m10.part-0001.caf.unreadable");
        QVERIFY(QFile::exists(aside));
        QFile kept(aside);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), damaged);
        QCOMPARE(log.lines().filter("meeting audio part unreadable, set aside: m10.part-0001.caf.unreadable").size(), 1);
        QVERIFY(MeetingRecorder::parts(path).isEmpty());
        RecordingReader joined;
        joined.open(path);
        QCOMPARE(joined.frames(), 17600 - firstInfo->validFrames);  // parts 2 and 3
        QVERIFY(MeetingRecorder::allFiles(path).contains(aside));
    }

    // A recorder killed mid-part leaves a part without its table; the sidecar of packet
    // sizes finishes it, so the sound up to the kill is kept.
    void partCutOffByAKillIsFinished_data() {
        QTest::addColumn<int>("tornBytes");  // bytes cut off the end after the kill
        QTest::addColumn<double>("minSeconds");
        QTest::newRow("as the kill left it") << 0 << 2.7;
        QTest::newRow("last packet torn") << 7 << 2.6;
    }

    void partCutOffByAKillIsFinished() {
        QFETCH(int, tornBytes);
        QFETCH(double, minSeconds);
        QTemporaryDir dir;
        const QString path = dir.filePath("m13.caf");
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            MeetingRecorder rec(path, 60);
            appendBlocks(rec, 60);  // 3 s
            while (rec.written() < 3.0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ::kill(::getpid(), SIGKILL);
            ::_exit(1);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        const QString part = MeetingRecorder::partPath(path, 1);
        QVERIFY(QFile::exists(CafWriter::sidecarPath(part)));
        QVERIFY(!RecordingReader::isPlayable(part));
        if (tornBytes > 0) {
            QFile f(part);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.resize(f.size() - tornBytes));
        }
        LogWatch log;
        QVERIFY(MeetingRecorder::settleParts(path).isEmpty());
        QCOMPARE(log.lines().filter("meeting audio part finished after a cut-off: m13.part-0001.caf").size(), 1);
        QVERIFY(!QFile::exists(CafWriter::sidecarPath(part)));
        QCOMPARE(names(MeetingRecorder::playableFiles(path)), QStringList{"m13.part-0001.caf"});
        const double seconds = RecordingReader::seconds(part);
        QVERIFY2(seconds >= minSeconds && seconds <= 3.0, qPrintable(QString::number(seconds)));
        // What was heard is what comes back: the envelope of the signal, in order.
        const std::vector<double> got = envelope(readAll(part));
        const std::vector<double> want = envelope(signal(48000));
        QVERIFY(got.size() >= 27);
        for (size_t i = 1; i + 1 < got.size(); ++i)
            QVERIFY2(std::abs(got[i] - want[i]) < 0.03, qPrintable(QString("window %1").arg(i)));
        // A second pass has nothing left to do.
        QVERIFY(MeetingRecorder::settleParts(path).isEmpty());
        QCOMPARE(RecordingReader::seconds(part), seconds);
    }

    // Unreadable bytes with no sidecar to mend them are set aside by recovery, not deleted.
    void settlingSetsAsideWhatItCannotMend() {
        QTemporaryDir dir;
        const QString path = dir.filePath("m14.caf");
        QFile junk(MeetingRecorder::partPath(path, 1));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4000, 'x'));
        junk.close();
        QFile empty(MeetingRecorder::partPath(path, 2));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        QCOMPARE(names(MeetingRecorder::settleParts(path)), QStringList{"m14.part-0001.caf"});
        QCOMPARE(names(MeetingRecorder::setAsideFiles(path)), QStringList{"m14.part-0001.caf.unreadable"});
        QCOMPARE(names(MeetingRecorder::parts(path)), QStringList{"m14.part-0002.caf"});  // empty: the caller's
    }

    // A recording's files are Velmo's own: a link in the place of a part or of the whole
    // recording (to a recording elsewhere, to a folder) or a FIFO is neither played, nor
    // measured, nor joined, and settling leaves what a link points at as it was. A regular
    // file in the same place is the control: it is read.
    void recordingFilesAreReadOnlyAsRegularFiles_data() {
        test::PlantedFile::rows();
    }
    void recordingFilesAreReadOnlyAsRegularFiles() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath("elsewhere.caf");
        {
            MeetingRecorder rec(outside, 60);
            appendBlocks(rec, 20);
            QCOMPARE(rec.finish(), 1.0);
        }
        QFile source(outside);
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray outsideBytes = source.readAll();
        source.close();
        const bool regular = kind == test::PlantedFile::regular;

        const QString path = dir.filePath("m20.caf");
        const QString part = MeetingRecorder::partPath(path, 1);
        for (const QString& planted : {part, path}) {
            QVERIFY(test::PlantedFile::plant(kind, planted, outside));
            QCOMPARE(RecordingReader::isPlayable(planted), regular);
            QCOMPARE(RecordingReader::seconds(planted) > 0, regular);
            QCOMPARE(CafInfo::read(planted).has_value(), regular);
            QCOMPARE(CafPackets::read(planted, 1 << 20).has_value(), regular);
        }
        QCOMPARE(names(MeetingRecorder::playableFiles(path)), regular ? QStringList{"m20.caf"} : QStringList{});
        QVERIFY(QFile::remove(path));
        QCOMPARE(names(MeetingRecorder::playableFiles(path)), regular ? QStringList{"m20.part-0001.caf"} : QStringList{});
        MeetingRecorder::settleParts(path);
        for (const QString& file : MeetingRecorder::allFiles(path))
            QVERIFY2(regular || !RecordingReader::isPlayable(file), qPrintable(file));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QCOMPARE(source.readAll(), outsideBytes);
    }

    void playableFiles() {
        QTemporaryDir dir;
        const QString path = dir.filePath("m11.caf");
        QVERIFY(MeetingRecorder::playableFiles(path).isEmpty());
        {
            MeetingRecorder rec(path, 0.5);
            appendBlocks(rec, 12);
            rec.close();
        }
        QFile empty(path);
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        QCOMPARE(names(MeetingRecorder::playableFiles(path)), (QStringList{"m11.part-0001.caf", "m11.part-0002.caf"}));
        QFile::remove(path);
        {
            MeetingRecorder rec(path, 60);
            appendBlocks(rec, 3);
            rec.finish();
        }
        QCOMPARE(names(MeetingRecorder::playableFiles(path)), QStringList{"m11.caf"});
    }

    void allFilesInOrder() {
        QTemporaryDir dir;
        const QString path = dir.filePath("m12.caf");
        for (const char* name : {"m12.part-0002.caf", "m12.part-0001.caf", "m12.part-0010.caf", "m12b.part-0001.caf",
                                 "m12.part-0003.caf.unreadable", "m12.json", "m12.part-0010.caf.packets"}) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QCOMPARE(names(MeetingRecorder::allFiles(path)),
                 (QStringList{"m12.part-0001.caf", "m12.part-0002.caf", "m12.part-0010.caf", "m12.caf", "m12.joining.caf",
                              "m12.part-0003.caf.unreadable", "m12.part-0010.caf.packets"}));
        QCOMPARE(MeetingRecorder::partPath(path, 12345), dir.filePath("m12.part-12345.caf"));
    }

    void span_data() {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<qint64>("end");
        QTest::newRow("header only") << 44 << 5000LL << 5000LL;
        QTest::newRow("one second") << 32044 << 5000LL << 6000LL;
        QTest::newRow("shorter than a header") << 10 << 5000LL << 5000LL;
        QTest::newRow("part of a millisecond") << 44 + 63 << 0LL << 1LL;
    }

    void span() {
        QFETCH(int, bytes);
        QFETCH(qint64, at);
        QFETCH(qint64, end);
        const AudioSpan s = MeetingRecording::span(QByteArray(bytes, '\0'), at);
        QCOMPARE(s.start, at);
        QCOMPARE(s.end, end);
    }
};

VELMO_TEST_CLASS(MeetingRecorderTest)
#include "MeetingRecorderTest.moc"
