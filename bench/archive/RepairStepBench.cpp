// The main thread's longest step while the launch repairs a long meeting a crash cut off
// (its journal of a million lines folded into its record on a worker, written on the
// meetings folder's writer, the meeting closed) and lets the repaired record go: a step is
// the time from the main thread's waking to its next wait for events, from the recovery's
// start until a few seconds after it ended. The longest stays under 100 ms on a quiet
// machine; the bench exits with 1 when it does not.
//   bench_repair_step [--entries N] [--bound MS] [--log]
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>
#include <cstdio>

#include "archive/records/MeetingJournal.h"
#include "archive/records/SavedMeeting.h"
#include "archive/store/MeetingLibrary.h"
#include "archive/store/MeetingStore.h"
#include "platform/Log.h"

using namespace velmo;

namespace {

// Runs the event loop until `done` holds, up to `ms`: it waits for events between them,
// as the application's does.
bool runUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done() || t.elapsed() >= ms)
            loop.quit();
    });
    poll.start(20);
    if (!done())
        loop.exec();
    return done();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int entries = 1'000'000;
    double boundMs = 100;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == "--entries")
            entries = args.at(i + 1).toInt();
        else if (args.at(i) == "--bound")
            boundMs = args.at(i + 1).toDouble();
    }
    QTemporaryDir dir;
    const MeetingStore store(dir.filePath("meetings"));
    SavedMeeting m;
    m.version = 1;
    m.start = QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc());
    m.id = SavedMeeting::makeId(m.start, QTimeZone::utc());
    m.mode = QStringLiteral("remote");
    store.write(m);
    {
        QByteArray journal;
        journal.reserve(qsizetype(entries) * 160);
        QJsonValue last = QJsonValue::Null;
        for (int i = 1; i <= entries; ++i) {
            TranscriptLine l;
            l.key = QStringLiteral("e0:%1").arg(i);
            l.at = m.start.addMSecs(qint64(i) * 3000);
            l.text = QStringLiteral("회의에서 나온 %1번째 말입니다").arg(i);
            l.audioAt = qint64(i) * 3000;
            journal += QJsonDocument(QJsonObject{{"line", l.toJson()}, {"after", last}}).toJson(QJsonDocument::Compact) + '\n';
            last = l.key;
        }
        store.appendJournal(m.id, journal);
    }
    std::printf("journal of %d entries written\n", entries);

    MeetingLibrary library(store, nullptr);
    if (!runUntil([&] { return library.isLoaded(); }, 60'000)) {
        std::printf("the list was not read\n");
        return 2;
    }
    QElapsedTimer clock;
    clock.start();
    // A step of the main thread: from its waking to its next wait for events.
    qint64 awoke = -1;
    qint64 longest = 0;
    qint64 longestAt = 0;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] { awoke = clock.nsecsElapsed(); });
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] {
        if (awoke < 0)
            return;
        const qint64 now = clock.nsecsElapsed();
        if (now - awoke > longest) {
            longest = now - awoke;
            longestAt = awoke;
        }
        awoke = -1;
    });
    // With --log, the library's log lines with their times, to place the longest step.
    const bool logged = args.contains("--log");
    const int observer = Log::addObserver([&](const QString& line) {
        if (logged)
            std::printf("%8.3f s %s\n", double(clock.nsecsElapsed()) / 1e9, qPrintable(line));
    });
    const qint64 called = clock.nsecsElapsed();
    library.recoverUnfinished(180, QDateTime::currentDateTimeUtc());
    longest = clock.nsecsElapsed() - called;
    longestAt = called;
    const bool repaired =
        runUntil([&] { return !library.isRecovering() && library.writesPending() == 0; }, 600'000);
    const double repairS = double(clock.elapsed()) / 1000;
    // What is let go after the repair (the record's lines) is let go meanwhile.
    runUntil([] { return false; }, 3'000);
    QObject::disconnect(dispatcher, nullptr, nullptr, nullptr);
    Log::removeObserver(observer);
    if (!repaired) {
        std::printf("the repair did not end\n");
        return 2;
    }
    const double longestMs = double(longest) / 1e6;
    std::printf("repair of %d lines: %.1f s; longest main-thread step %.1f ms, from %.3f s (bound %.0f ms)\n", entries,
                repairS, longestMs, double(longestAt) / 1e9, boundMs);
    return longestMs < boundMs ? 0 : 1;
}
