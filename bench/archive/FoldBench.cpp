// Folding a long journal into its record, as the recovery does after a crash (and as a
// start waits for): a meeting's lines, one after another, every tenth merged into the one
// before it, a question asked and answered every fifty lines. Each line has its text and
// its place in the recording, without word timings (which would only make each entry
// longer). Measured twice: the fold of the journal's bytes in memory, and the recovery
// from the files (the library's list read, the journal read, folded and written back).
//   bench_fold [--entries N]... [--runs R] [--before]
// --before also folds the first size by walking the lists at each entry, as the fold did
// before (60,000 entries take about half a minute).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimeZone>
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "Spread.h"
#include "MeetingText.h"
#include "archive/records/MeetingJournal.h"
#include "archive/records/SavedMeeting.h"
#include "archive/store/MeetingLibrary.h"
#include "archive/store/MeetingStore.h"

using namespace velmo;

namespace {

double processorSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The peak resident memory of the process so far, in MB.
double peakMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

QByteArray entry(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n'; }

struct Made {
    SavedMeeting record;
    QByteArray journal;
    int entries = 0;
};

// A running meeting's record as its start wrote it, and a journal of `count` entries.
Made make(int count) {
    QRandomGenerator rng(5);
    Made out;
    SavedMeeting& m = out.record;
    m.version = 1;
    m.start = QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc());
    m.id = SavedMeeting::makeId(m.start, QTimeZone::utc());
    m.mode = QStringLiteral("remote");
    m.notes = SavedMeeting::Notes::waiting;
    out.journal = MeetingJournal::header(m.id);
    out.journal.reserve(qsizetype(count) * 220);
    QJsonValue last = QJsonValue::Null;  // the key of the last line
    qint64 ms = 0;
    int line = 0;
    int asked = 0;
    while (out.entries < count) {
        ms += 3000 + rng.bounded(4000);
        TranscriptLine l;
        l.key = QStringLiteral("e0:%1").arg(++line);
        l.at = m.start.addMSecs(ms);
        l.voice = QStringLiteral("v%1").arg(rng.bounded(3) + 1);
        l.text = bench::sentence(rng, 6 + rng.bounded(8), nullptr);
        l.audioAt = ms;
        if (line % 10 == 0 && last.isString()) {
            // Merged into the line before: that one goes, and this one takes its place.
            const QString merged = last.toString();
            out.journal += entry({{"drop", merged}});
            ++out.entries;
            QJsonValue before = QJsonValue::Null;
            if (line > 2)
                before = QStringLiteral("e0:%1").arg(line - 2);
            out.journal += entry({{"line", l.toJson()}, {"after", before}});
        } else {
            out.journal += entry({{"line", l.toJson()}, {"after", last}});
        }
        ++out.entries;
        last = l.key;
        if (line % 50 == 0 && out.entries + 2 <= count) {
            SavedQuestion q;
            q.id = QStringLiteral("v%1").arg(++asked);
            q.question = bench::sentence(rng, 6, nullptr) + QStringLiteral("?");
            q.at = l.at;
            out.journal += entry({{"question", q.toJson()}});
            q.answer = bench::sentence(rng, 30, nullptr) + QStringLiteral(" [1].");
            q.cited = {0};
            out.journal += entry({{"question", q.toJson()}});
            out.entries += 2;
        }
    }
    return out;
}

// The fold as it was: each entry walks the record's lists.
void foldWalkingTheLists(SavedMeeting& m, const QByteArray& journal) {
    qsizetype at = journal.indexOf('\n') + 1;
    while (at < journal.size()) {
        const qsizetype end = journal.indexOf('\n', at);
        const QJsonObject o = QJsonDocument::fromJson(journal.mid(at, end - at)).object();
        at = end + 1;
        if (o.contains(QStringLiteral("line"))) {
            const TranscriptLine l = TranscriptLine::fromJson(o.value(QStringLiteral("line")).toObject());
            m.transcript.removeIf([&](const TranscriptLine& x) { return x.key == l.key; });
            const QJsonValue after = o.value(QStringLiteral("after"));
            qsizetype i = -1;
            if (after.isString()) {
                for (qsizetype j = 0; j < m.transcript.size() && i < 0; ++j)
                    if (m.transcript.at(j).key == after.toString())
                        i = j;
            }
            if (after.isNull())
                m.transcript.prepend(l);
            else if (i >= 0)
                m.transcript.insert(i + 1, l);
            else
                m.addLine(l);
        } else if (o.contains(QStringLiteral("drop"))) {
            const QString key = o.value(QStringLiteral("drop")).toString();
            m.transcript.removeIf([&](const TranscriptLine& x) { return x.key == key; });
        } else if (o.contains(QStringLiteral("question"))) {
            m.setQuestion(SavedQuestion::fromJson(o.value(QStringLiteral("question")).toObject()));
        }
    }
}

// Waits in the event loop until `done` holds.
template <class Done>
void waitFor(Done done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QList<int> sizes;
    int runs = 3;
    bool before = false;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--entries" && i + 1 < args.size())
            sizes.append(args[++i].toInt());
        else if (args[i] == "--runs" && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == "--before")
            before = true;
    }
    if (sizes.isEmpty())
        sizes = {60'000, 1'000'000};

    for (const int size : sizes) {
        const Made made = make(size);
        QList<double> wall;
        QList<double> processor;
        qsizetype lines = 0;
        qsizetype questions = 0;
        qint64 visited = 0;
        for (int run = 0; run < runs; ++run) {
            SavedMeeting folded = made.record;
            const double p0 = processorSeconds();
            QElapsedTimer t;
            t.start();
            const MeetingJournal::Folding f = MeetingJournal::fold(folded, made.journal, std::stop_token());
            wall.append(double(t.nsecsElapsed()) / 1e9);
            processor.append(processorSeconds() - p0);
            lines = folded.transcript.size();
            questions = folded.questions.size();
            visited = f.visited;
        }
        std::printf("%d entries (%.0f MB): %lld lines and %lld questions folded in %s s (processor %s s), "
                    "%.1f looks per entry\n",
                    made.entries, double(made.journal.size()) / 1e6, static_cast<long long>(lines),
                    static_cast<long long>(questions), qPrintable(bench::spread(wall, 3)),
                    qPrintable(bench::spread(processor, 3)), double(visited) / made.entries);

        // The recovery from the files, as a launch after a crash runs it.
        QList<double> recovery;
        for (int run = 0; run < runs; ++run) {
            QTemporaryDir dir;
            const MeetingStore store(dir.path());
            store.write(made.record);
            QFile journal(store.journalPath(made.record.id));
            if (!journal.open(QIODevice::WriteOnly) || journal.write(made.journal) != made.journal.size()) {
                std::fprintf(stderr, "cannot write the journal in %s\n", qPrintable(dir.path()));
                return 1;
            }
            journal.close();
            QElapsedTimer t;
            t.start();
            MeetingLibrary library(store, nullptr);
            waitFor([&] { return library.isLoaded(); });
            bool recovered = false;
            library.recoverUnfinished(180, made.record.start.addDays(1));
            library.whenRecovered(nullptr, [&] { recovered = true; });
            waitFor([&] { return recovered; });
            recovery.append(double(t.nsecsElapsed()) / 1e9);
            if (QFile::exists(store.journalPath(made.record.id)) || library.whole(made.record.id)->transcript.size() != lines) {
                std::fprintf(stderr, "the recovery did not fold the journal\n");
                return 1;
            }
        }
        std::printf("  recovery from the files (list read, journal folded, record written): %s s\n",
                    qPrintable(bench::spread(recovery, 3)));
    }

    if (before) {
        const Made made = make(sizes.first());
        SavedMeeting folded = made.record;
        const double p0 = processorSeconds();
        QElapsedTimer t;
        t.start();
        foldWalkingTheLists(folded, made.journal);
        std::printf("before, walking the lists: %d entries folded in %.2f s (processor %.2f s)\n", made.entries,
                    double(t.nsecsElapsed()) / 1e9, processorSeconds() - p0);
    }
    std::printf("peak memory: %.0f MB\n", peakMegabytes());
    return 0;
}
