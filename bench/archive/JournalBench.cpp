// What a running meeting writes to disk per line heard, on a two-hour meeting: each line
// (with its word timings), each question asked and answered goes to the meeting's journal
// as the running meeting writes it, the record is written whole at the start and the end;
// beside it, what writing the whole record at every minute's checkpoint cost before.
// Bytes are what the process handed to write() (/proc/self/io "wchar"). Each line is on the
// disk before it counts as kept (fdatasync of the journal): the time a line's write takes,
// and the part of it spent waiting for the disk, are measured too, in a folder on the disk
// the meetings would be on (--dir; a temporary folder by default, which must not be tmpfs
// for the sync to mean anything).
// Then what a user feels on a slow disk (a USB stick, a network home): each sync made to
// take --slow-sync ms more, --slow-lines lines heard one every --slow-every ms on the main
// thread's event loop, written as the running meeting writes them (handed to the meetings
// folder's writer), and beside that as they were written before (appended and synced on
// the main thread). The main thread's longest stall is the longest gap between the ticks
// of a 1 ms timer on it while the lines are written.
// Last, the lag a user risks on a slower disk still: each sync made to take --lag-sync ms,
// --lag-lines lines heard one every --lag-every ms, written by the writer (the entries that
// wait while a sync is under way go to the disk together in the next one): the longest
// time from a line heard to its entry on the disk, which a crash then would lose.
//   bench_journal [--minutes N] [--every SECONDS] [--dir FOLDER]
//                 [--slow-sync MS] [--slow-lines N] [--slow-every MS]
//                 [--lag-sync MS] [--lag-lines N] [--lag-every MS]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <thread>
#include <cerrno>
#include <cstdio>
#include <unistd.h>
#include <vector>

#include "archive/records/MeetingJournal.h"
#include "archive/records/SavedMeeting.h"
#include "MeetingText.h"
#include "archive/store/MeetingLibrary.h"
#include "archive/store/MeetingStore.h"
#include "platform/DiskSync.h"

using namespace velmo;
using bench::sentence;
using bench::spokenFrom;

namespace {

// Bytes this process has handed to write() so far.
qint64 writtenBytes() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

TranscriptLine heardLine(QRandomGenerator& rng, int index, const QDateTime& start, qint64 ms) {
    TranscriptLine l;
    l.key = QStringLiteral("e0:%1").arg(index + 1);
    l.at = start.addMSecs(ms);
    l.voice = QStringLiteral("v%1").arg(rng.bounded(3) + 1);
    QList<QString> parts;
    l.text = sentence(rng, 6 + rng.bounded(8), &parts);
    l.audioAt = ms;
    l.words = spokenFrom(parts, ms);
    return l;
}

SavedQuestion question(QRandomGenerator& rng, int index, const QDateTime& at) {
    SavedQuestion q;
    q.id = QStringLiteral("v%1").arg(index + 1);
    q.question = sentence(rng, 6, nullptr) + QStringLiteral("?");
    q.at = at;
    for (int c = 0; c < 3; ++c) {
        Card card;
        card.id = QStringLiteral("c%1").arg(c);
        card.path = QStringLiteral("docs/guide-%1.md").arg(c);
        card.kind = QStringLiteral("code");
        card.source = QStringLiteral("github");
        card.url = QStringLiteral("https://github.com/acme/app/blob/main/docs/guide-%1.md").arg(c);
        card.lineStart = 10;
        card.lineEnd = 40;
        card.title = QStringLiteral("Guide");
        card.chunk = c;
        q.cards.append(card);
    }
    return q;
}

double mean(const std::vector<qint64>& v, size_t from, size_t to) {
    if (to <= from)
        return 0;
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(v[i]);
    return sum / double(to - from);
}

// What the main thread went through while lines were written on a slow disk.
struct SlowRun {
    std::vector<double> lineMs;    // the main thread's time with each line heard
    std::vector<double> keptMs;    // from a line heard to the disk having it
    double longestStallMs = 0;     // the longest gap between the heartbeat's ticks
};

// Lines heard one every `everyMs` on the event loop, each written as the running meeting
// writes it: handed to the writer (`later`), or appended and synced there and then.
SlowRun slowRun(const QString& folder, bool later, int lines, int everyMs) {
    QRandomGenerator rng(11);
    MeetingLibrary library(MeetingStore(folder), nullptr, QList<SavedMeeting>{});
    SavedMeeting live;
    live.start = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    live.id = SavedMeeting::makeId(live.start, QTimeZone::utc());
    live.mode = QStringLiteral("remote");
    live.notes = SavedMeeting::Notes::waiting;
    library.putFolded(live);
    library.finishWrites(60'000);
    library.journal(live.id, QByteArray(), live);
    SavedMeeting queued = live;

    SlowRun out;
    QElapsedTimer clock;
    clock.start();
    qint64 lastBeat = 0;
    qint64 longest = 0;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastBeat > 0)
            longest = std::max(longest, now - lastBeat);
        lastBeat = now;
    });
    QEventLoop loop;
    int sent = 0;
    int kept = 0;
    auto keptOne = [&](qint64 heardAt) {
        out.keptMs.push_back(double(clock.nsecsElapsed() - heardAt) / 1e6);
        if (++kept == lines)
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
    };
    QTimer feed;
    feed.setInterval(everyMs);
    QObject::connect(&feed, &QTimer::timeout, [&] {
        if (sent == lines) {
            feed.stop();
            return;
        }
        live.addLine(heardLine(rng, sent, live.start, qint64(sent) * 6000));
        const qint64 heardAt = clock.nsecsElapsed();
        const std::optional<QByteArray> entries = MeetingJournal::entries(queued, live);
        if (later) {
            library.journalLater(live.id, *entries, live, [&keptOne, heardAt](bool) { keptOne(heardAt); });
        } else {
            library.journal(live.id, *entries, live);
            keptOne(heardAt);
        }
        queued = live;
        out.lineMs.push_back(double(clock.nsecsElapsed() - heardAt) / 1e6);
        ++sent;
    });
    beat.start(1);
    feed.start();
    loop.exec();
    out.longestStallMs = double(longest) / 1e6;
    return out;
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double most(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int minutes = 120;
    int every = 6;
    QString under;
    int slowSyncMs = 300;
    int slowLines = 20;
    int slowEveryMs = 500;
    int lagSyncMs = 3000;
    int lagLines = 40;
    int lagEveryMs = 2500;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--minutes" && i + 1 < args.size())
            minutes = args[++i].toInt();
        else if (args[i] == "--every" && i + 1 < args.size())
            every = std::max(1, args[++i].toInt());
        else if (args[i] == "--dir" && i + 1 < args.size())
            under = args[++i];
        else if (args[i] == "--slow-sync" && i + 1 < args.size())
            slowSyncMs = std::max(0, args[++i].toInt());
        else if (args[i] == "--slow-lines" && i + 1 < args.size())
            slowLines = std::max(1, args[++i].toInt());
        else if (args[i] == "--slow-every" && i + 1 < args.size())
            slowEveryMs = std::max(1, args[++i].toInt());
        else if (args[i] == "--lag-sync" && i + 1 < args.size())
            lagSyncMs = std::max(0, args[++i].toInt());
        else if (args[i] == "--lag-lines" && i + 1 < args.size())
            lagLines = std::max(1, args[++i].toInt());
        else if (args[i] == "--lag-every" && i + 1 < args.size())
            lagEveryMs = std::max(1, args[++i].toInt());
    }
    QTemporaryDir tmp(under.isEmpty() ? QDir::tempPath() + QStringLiteral("/bench_journal-XXXXXX")
                                      : under + QStringLiteral("/bench_journal-XXXXXX"));
    // The real syncs, timed: what a line waits for the disk.
    qint64 syncNs = 0;
    int syncs = 0;
    const DiskSync::Replacement timed([&](int fd, bool folder) {
        QElapsedTimer t;
        t.start();
        const int r = (folder ? ::fsync(fd) : ::fdatasync(fd)) == 0 ? 0 : errno;
        syncNs += t.nsecsElapsed();
        ++syncs;
        return r;
    });
    QRandomGenerator rng(7);
    MeetingLibrary library(MeetingStore(tmp.filePath(QStringLiteral("journal"))), nullptr, QList<SavedMeeting>{});
    const MeetingStore before(tmp.filePath(QStringLiteral("before")));

    SavedMeeting live;
    live.start = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    live.id = SavedMeeting::makeId(live.start, QTimeZone::utc());
    live.mode = QStringLiteral("remote");
    live.notes = SavedMeeting::Notes::waiting;
    live.recording = SavedMeeting::Recording::kept;
    live.recordingSeconds = 0;
    qint64 startBytes = writtenBytes();
    library.putFolded(live);
    library.finishWrites(60'000);
    startBytes = writtenBytes() - startBytes;
    SavedMeeting onDisk = live;

    const int lines = minutes * 60 / every;
    std::vector<qint64> perLine;
    std::vector<qint64> diffNs;
    std::vector<qint64> lineNs;
    std::vector<qint64> lineSyncNs;
    std::vector<int> lineSyncs;
    qint64 questionBytes = 0;
    int questions = 0;
    qint64 wholeWrites = 0;
    qint64 beforeBytes = 0;
    int lastMinute = 0;
    // Appends what changed since the disk last had the record, as the running meeting does.
    auto writeThrough = [&]() -> qint64 {
        const qint64 was = writtenBytes();
        QElapsedTimer t;
        t.start();
        const std::optional<QByteArray> entries = MeetingJournal::entries(onDisk, live);
        diffNs.push_back(t.nsecsElapsed());
        if (entries && !entries->isEmpty() && library.journal(live.id, *entries)) {
            onDisk = live;
        } else if (!entries || !entries->isEmpty()) {
            library.putFolded(live);
            library.finishWrites(60'000);
            onDisk = live;
            ++wholeWrites;
        }
        return writtenBytes() - was;
    };
    for (int i = 0; i < lines; ++i) {
        const qint64 ms = qint64(i) * every * 1000;
        live.addLine(heardLine(rng, i, live.start, ms));
        const qint64 syncedBefore = syncNs;
        const int syncsBefore = syncs;
        QElapsedTimer t;
        t.start();
        perLine.push_back(writeThrough());
        lineNs.push_back(t.nsecsElapsed());
        lineSyncNs.push_back(syncNs - syncedBefore);
        lineSyncs.push_back(syncs - syncsBefore);
        // A question every five minutes: asked, then answered.
        if (ms / 300'000 != (ms + every * 1000) / 300'000) {
            SavedQuestion q = question(rng, questions++, live.start.addMSecs(ms));
            live.setQuestion(q);
            questionBytes += writeThrough();
            q.answer = sentence(rng, 30, nullptr) + QStringLiteral(" [1].");
            q.cited = {0};
            live.setQuestion(q);
            questionBytes += writeThrough();
        }
        // What the minute's checkpoint wrote before: the whole record.
        const int minute = int(ms / 60'000);
        if (minute != lastMinute) {
            lastMinute = minute;
            const qint64 was = writtenBytes();
            before.write(live);
            beforeBytes += writtenBytes() - was;
        }
    }
    live.end = live.start.addSecs(qint64(minutes) * 60);
    qint64 endBytes = writtenBytes();
    library.putFolded(live);
    library.finishWrites(60'000);
    endBytes = writtenBytes() - endBytes;
    const qint64 recordBytes = QFileInfo(library.store().jsonPath(live.id)).size();
    const bool journalLeft = QFileInfo::exists(library.store().journalPath(live.id));

    std::vector<qint64> sorted = perLine;
    std::sort(sorted.begin(), sorted.end());
    const size_t tenMinutes = size_t(600 / every);
    std::printf("two-hour meeting: %d minutes, a line every %d s: %d lines with word timings, %d questions\n", minutes,
                every, lines, questions);
    std::printf("record at the end: %.2f MB; written whole %lld times while running (start: %lld bytes, end: %.2f MB)\n",
                double(recordBytes) / 1e6, static_cast<long long>(wholeWrites), static_cast<long long>(startBytes),
                double(endBytes) / 1e6);
    std::printf("bytes written per line: mean %.0f, median %lld, max %lld; first ten minutes %.0f, last ten minutes %.0f\n",
                mean(perLine, 0, perLine.size()), static_cast<long long>(sorted[sorted.size() / 2]),
                static_cast<long long>(sorted.back()), mean(perLine, 0, std::min(tenMinutes, perLine.size())),
                mean(perLine, perLine.size() - std::min(tenMinutes, perLine.size()), perLine.size()));
    std::printf("bytes written per question (asked and answered): %.0f\n", questions ? double(questionBytes) / questions : 0.0);
    {
        std::vector<qint64> t = lineNs;
        std::sort(t.begin(), t.end());
        std::vector<qint64> w = lineSyncNs;
        std::sort(w.begin(), w.end());
        int most = 0;
        for (int n : lineSyncs)
            most = std::max(most, n);
        std::printf("time per line, on the disk before it counts (ms): mean %.2f, median %.2f, p95 %.2f, max %.2f; "
                    "of it waiting for the disk (fdatasync): mean %.2f, median %.2f, p95 %.2f; syncs per line at most %d\n",
                    mean(lineNs, 0, lineNs.size()) / 1e6, double(t[t.size() / 2]) / 1e6, double(t[t.size() * 95 / 100]) / 1e6,
                    double(t.back()) / 1e6, mean(lineSyncNs, 0, lineSyncNs.size()) / 1e6, double(w[w.size() / 2]) / 1e6,
                    double(w[w.size() * 95 / 100]) / 1e6, most);
        std::printf("folder: %s\n", qPrintable(tmp.path()));
    }
    std::printf("finding what changed, last ten minutes: %.0f us per write\n",
                mean(diffNs, diffNs.size() - std::min(tenMinutes, diffNs.size()), diffNs.size()) / 1000.0);
    std::printf("before (the whole record at every minute's checkpoint): %.1f MB in all, %.0f bytes per line\n",
                double(beforeBytes) / 1e6, double(beforeBytes) / lines);
    std::printf("journal left after the end: %s\n", journalLeft ? "yes" : "no");

    // The slow disk: every sync takes slowSyncMs more before it is made.
    {
        const DiskSync::Replacement slow([slowSyncMs](int fd, bool folder) {
            std::this_thread::sleep_for(std::chrono::milliseconds(slowSyncMs));
            return (folder ? ::fsync(fd) : ::fdatasync(fd)) == 0 ? 0 : errno;
        });
        const SlowRun now = slowRun(tmp.filePath(QStringLiteral("slow-now")), true, slowLines, slowEveryMs);
        const SlowRun old = slowRun(tmp.filePath(QStringLiteral("slow-before")), false, slowLines, slowEveryMs);
        std::printf("a sync that takes %d ms more, %d lines one every %d ms:\n", slowSyncMs, slowLines, slowEveryMs);
        std::printf("  written by the meetings folder's writer: main thread per line median %.2f ms, max %.2f ms; "
                    "its longest stall %.1f ms; a line on the disk %.0f ms after it was heard (median)\n",
                    median(now.lineMs), most(now.lineMs), now.longestStallMs, median(now.keptMs));
        std::printf("  appended and synced on the main thread (before): main thread per line median %.2f ms, max %.2f ms; "
                    "its longest stall %.1f ms\n",
                    median(old.lineMs), most(old.lineMs), old.longestStallMs);
    }
    // The lag a user risks: how far the disk falls behind the lines at worst.
    {
        const DiskSync::Replacement slow([lagSyncMs](int fd, bool folder) {
            std::this_thread::sleep_for(std::chrono::milliseconds(lagSyncMs));
            return (folder ? ::fsync(fd) : ::fdatasync(fd)) == 0 ? 0 : errno;
        });
        const SlowRun lag = slowRun(tmp.filePath(QStringLiteral("lag")), true, lagLines, lagEveryMs);
        std::printf("a sync that takes %d ms more, %d lines one every %d ms, written by the writer: a line on the disk "
                    "%.0f ms after it was heard (median), %.0f ms at the longest; the last line's %.0f ms\n",
                    lagSyncMs, lagLines, lagEveryMs, median(lag.keptMs), most(lag.keptMs),
                    lag.keptMs.empty() ? 0.0 : lag.keptMs.back());
    }
    return journalLeft ? 1 : 0;
}
