// Loads an archive of saved meetings of realistic size (each a one-hour transcript) as the
// meeting library does, opens the largest one whole and exports it as Markdown.
//   bench_archive [--count N] [--dir FOLDER] [--no-words] [--keep] [--app N]
// Without --dir the meetings are written to a temporary folder first (and removed after,
// unless --keep). An existing folder is loaded as it is. The process runs under the
// application's own allocator settings, so the figures are what the application gets.
// --app N then starts the velmo program N times on the same folder, with folders of its own
// and the guide finished, so that it opens its main window at launch (run it under
// scripts/test-services for its display and session bus; without a display it runs
// offscreen), and times the list as a user waits for it: from the launch command to the
// main window's last frame once the list was read, then min/median/max.
// Beside it: when the bench read the library's line ("meetings listed"), and the library's
// own figure in it, from the start of the reading to the list on the main thread, and the
// reading alone ("meetings read", until the worker hands the list over). A launch whose
// main window drew nothing after the list was read fails the bench.
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimeZone>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sys/resource.h>

#include "archive/store/MeetingLibrary.h"
#include "archive/store/MeetingStore.h"
#include "archive/records/SavedMeeting.h"
#include "MeetingText.h"
#include "Spread.h"
#include "platform/Memory.h"

using namespace velmo;
using bench::sentence;
using bench::spokenFrom;

namespace {

// The processor time the process has used so far, in seconds: the wall time of a load on
// a busy machine says little without it.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The process's peak resident memory so far, in MB.
double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// One hour: an utterance about every 6 s, 3 speakers, a dozen questions with cards.
SavedMeeting hourLong(int index, bool words, QRandomGenerator& rng) {
    SavedMeeting m;
    m.start = QDateTime(QDate(2020, 1, 1), QTime(9, 0), Qt::UTC).addSecs(qint64(index) * 7200);
    m.id = SavedMeeting::makeId(m.start, QTimeZone::utc());
    m.mode = index % 2 ? "remote" : "inperson";
    m.end = m.start.addSecs(3600);
    m.title = QString("주간 회의 %1").arg(index);
    m.notes = SavedMeeting::Notes::done;
    m.summary = {sentence(rng, 12, nullptr), sentence(rng, 10, nullptr), sentence(rng, 14, nullptr)};
    for (int i = 0; i < 8; ++i)
        m.ledger.append(LedgerEntry{i % 3 == 0 ? "decision" : "commitment", sentence(rng, 8, nullptr),
                                    QString("화자 %1").arg(i % 3 + 1), i % 2 ? std::optional<QString>("금요일") : std::nullopt,
                                    false});
    qint64 ms = 0;
    for (int i = 0; i < 600; ++i) {
        TranscriptLine l;
        l.key = QString("e0:u%1").arg(i);
        l.at = m.start.addMSecs(ms);
        l.voice = QString("화자 %1").arg(rng.bounded(3) + 1);
        QList<QString> parts;
        l.text = sentence(rng, 6 + rng.bounded(8), &parts);
        l.question = i % 50 == 0;
        l.audioAt = ms;
        if (words)
            l.words = spokenFrom(parts, ms);
        m.transcript.append(l);
        ms += 6000;
    }
    for (int i = 0; i < 12; ++i) {
        SavedQuestion q;
        q.id = QString("v%1").arg(i);
        q.question = sentence(rng, 6, nullptr) + "?";
        q.at = m.start.addSecs(i * 300);
        q.answer = sentence(rng, 30, nullptr) + " [1].";
        for (int c = 0; c < 3; ++c) {
            Card card;
            card.id = QString("c%1").arg(c);
            card.path = QString("docs/guide-%1.md").arg(c);
            card.kind = "code";
            card.source = "github";
            card.url = QString("https://github.com/acme/app/blob/main/docs/guide-%1.md").arg(c);
            card.lineStart = 10;
            card.lineEnd = 40;
            card.title = "Guide";
            card.chunk = c;
            q.cards.append(card);
        }
        q.cited = {0};
        m.questions.append(q);
    }
    m.voices = QList<VoiceEntry>{{"화자 1", QString("민수"), std::nullopt, std::nullopt}};
    if (words) {
        m.recording = SavedMeeting::Recording::kept;
        m.recordingSeconds = 3600.25;
    }
    return m;
}

QString loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

// The monotonic clock in ms, the one the application's "%{time boot}" log stamps read.
qint64 monotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One launch of the application on the folder `meetings`, as a user waits for the list:
// launched as a user launches it (the guide finished), it opens its main window at once,
// and the list is there when the main window has drawn once the list was read, and then
// nothing for a second. Seconds from the launch command: to the main window's last frame
// of that, to when this bench read the library's line (which ends the reading), and the
// library's own figure in that line (from the start of its reading to the list on the
// main thread).
struct Listing {
    double shown = -1;   // the main window's last frame once the list was read
    double read = -1;    // this bench read "meetings listed"
    double logged = -1;  // the library's own figure
    double reading = -1; // the worker's reading alone
    int mainFrames = 0;  // frames of the main window drawn after the list was read
    QStringList frames;  // every frame of the main window, seconds after the launch
    QString failure;
};

Listing appList(const QString& meetings) {
    Listing out;
    QTemporaryDir home;
    QDir().mkpath(home.filePath(QStringLiteral("XDG_CONFIG_HOME/velmo")));
    // The guide finished, as a user who lists 5,000 meetings has it.
    QFile defaults(home.filePath(QStringLiteral("XDG_CONFIG_HOME/velmo/defaults.json")));
    if (defaults.open(QIODevice::WriteOnly))
        defaults.write(R"({"onboarding.progress":{"step":5,"finished":true,"skipped":[],"notify":[],"callAudioLater":false}})");
    defaults.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The test services' display when there is one (as a user sees it), else offscreen.
    if (env.contains(QStringLiteral("VELMO_TEST_DISPLAY"))) {
        env.insert(QStringLiteral("DISPLAY"), env.value(QStringLiteral("VELMO_TEST_DISPLAY")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    // The main window's frames, each with the monotonic time it was drawn at.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("velmo.frames=true"));
    env.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{time boot} %{message}"));
    env.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    for (const char* var : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        env.insert(QString::fromLatin1(var), home.filePath(QString::fromLatin1(var)));
    env.insert(QStringLiteral("HOME"), home.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("VELMO_ROOT"), home.filePath(QStringLiteral("root")));
    env.remove(QStringLiteral("VELMO_LOGIN_ITEM"));
    QProcess velmo;
    velmo.setProcessEnvironment(env);
    velmo.setStandardOutputFile(QProcess::nullDevice());
    QList<qint64> mainFrames;  // monotonic ms
    QByteArray pending;
    auto readFrames = [&] {
        pending += velmo.readAllStandardError();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(nl).trimmed();
            pending.remove(0, nl + 1);
            if (!line.endsWith("frame drawn: main window"))
                continue;
            bool ok = false;
            const double seconds = line.left(line.indexOf(' ')).toDouble(&ok);
            if (ok)
                mainFrames << qint64(std::llround(seconds * 1000));
        }
    };
    const qint64 launched = monotonicMs();
    // A flag makes it an instance of its own, beside any other Velmo of the session.
    velmo.start(QStringLiteral(VELMO_BIN_DIR "/velmo"), {QStringLiteral("--meetings-dir"), meetings});
    if (!velmo.waitForStarted(5000)) {
        out.failure = QStringLiteral("velmo did not start");
        return out;
    }
    const QString log = home.filePath(QStringLiteral("XDG_STATE_HOME/velmo/app.log"));
    static const QRegularExpression listed(QStringLiteral("meetings listed: \\d+ in ([0-9.]+) s"));
    static const QRegularExpression readLine(QStringLiteral("meetings read: \\d+ in ([0-9.]+) s"));
    qint64 readAt = -1;
    while (monotonicMs() - launched < 60000 && velmo.state() == QProcess::Running) {
        velmo.waitForReadyRead(2);
        readFrames();
        QFile f(log);
        const QString text = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        if (readAt < 0) {
            const QRegularExpressionMatch m = listed.match(text);
            if (m.hasMatch()) {
                readAt = monotonicMs();
                out.logged = m.captured(1).toDouble();
                const QRegularExpressionMatch r = readLine.match(text);
                if (r.hasMatch())
                    out.reading = r.captured(1).toDouble();
            }
        }
        // Read, drawn by the main window since, and the window quiet for a second after.
        const qint64 last = mainFrames.isEmpty() ? -1 : mainFrames.last();
        if (readAt >= 0 && last >= readAt - 200 && monotonicMs() - last > 1000)
            break;
    }
    readFrames();
    velmo.terminate();
    if (!velmo.waitForFinished(20000))
        velmo.kill();
    velmo.waitForFinished(5000);
    if (readAt < 0) {
        out.failure = QStringLiteral("the meetings were not listed within a minute");
        return out;
    }
    out.read = (readAt - launched) / 1000.0;
    if (mainFrames.isEmpty()) {
        out.failure = QStringLiteral("the main window drew no frame");
        return out;
    }
    // The library writes its line as it hands the list over, and the window draws the
    // list after that; the line may be read a little later than it was written (a busy
    // machine delays the log's writer and this bench), so frames from shortly before it
    // was read count.
    const qint64 listedAt = readAt - 200;
    for (qint64 at : mainFrames) {
        out.mainFrames += at >= listedAt;
        out.frames << QString::number((at - launched) / 1000.0, 'f', 2);
    }
    if (out.mainFrames == 0) {
        out.failure = QStringLiteral("the main window drew nothing once the list was read");
        return out;
    }
    out.shown = (mainFrames.last() - launched) / 1000.0;
    return out;
}


}  // namespace

int main(int argc, char** argv) {
    // Before any thread: the allocator as the application sets it up.
    Memory::configure();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int count = 5000;
    QString dir;
    bool words = true, keep = false;
    int appRuns = 0;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--count" && i + 1 < args.size())
            count = args[++i].toInt();
        else if (args[i] == "--dir" && i + 1 < args.size())
            dir = args[++i];
        else if (args[i] == "--no-words")
            words = false;
        else if (args[i] == "--keep")
            keep = true;
        else if (args[i] == "--app" && i + 1 < args.size())
            appRuns = args[++i].toInt();
    }
    QTemporaryDir tmp;
    tmp.setAutoRemove(!keep);
    const bool generate = dir.isEmpty() || !QDir(dir).exists();
    if (dir.isEmpty())
        dir = tmp.path();
    MeetingStore store(dir);
    QElapsedTimer timer;
    if (generate) {
        QRandomGenerator rng(7);
        timer.start();
        qint64 bytes = 0;
        for (int i = 0; i < count; ++i) {
            const SavedMeeting m = hourLong(i, words, rng);
            store.write(m);
            if (i == 0)
                bytes = m.encode().size();
        }
        std::printf("wrote %d meetings of about %.0f KB each in %.2f s\n", count, bytes / 1024.0, timer.elapsed() / 1000.0);
    }
    // What the disk alone costs: every file's bytes read once, nothing decoded.
    timer.start();
    qint64 total = 0;
    for (const QString& name : QDir(dir).entryList({"*.json"}, QDir::Files)) {
        QFile f(dir + "/" + name);
        if (f.open(QIODevice::ReadOnly))
            total += f.readAll().size();
    }
    std::printf("read %.0f MB of meeting files without decoding in %.2f s\n", total / 1048576.0,
                timer.elapsed() / 1000.0);

    // The list as the application gets it: read on the library's worker, the transcripts
    // left on disk.
    timer.start();
    const double cpuBefore = cpuSeconds();
    MeetingLibrary library(store, nullptr);
    QEventLoop loop;
    QObject::connect(&library, &MeetingLibrary::loaded, &loop, &QEventLoop::quit);
    if (!library.isLoaded())
        loop.exec();
    const double loadSeconds = timer.elapsed() / 1000.0;
    const QList<SavedMeeting>& all = library.meetings();
    std::printf("loaded %lld meetings in %.2f s (%.2f ms each), %.2f s of processor time\n",
                static_cast<long long>(all.size()), loadSeconds, all.isEmpty() ? 0.0 : loadSeconds * 1000 / all.size(),
                cpuSeconds() - cpuBefore);
    // Goals for 5,000 one-hour meetings: listed in under 2 s and 500 MB; one meeting's words
    // opened in under 50 ms. The peak includes the writing of a generated archive.
    const double peak = peakMegabytes();
    std::printf("list of %lld: %.2f s (goal 2 s, %s), peak memory %.0f MB (goal 500 MB, %s), load %s\n",
                static_cast<long long>(all.size()), loadSeconds, loadSeconds < 2.0 ? "met" : "missed", peak,
                peak < 500 ? "met" : "missed", qPrintable(loadAverage()));

    const SavedMeeting* largest = nullptr;
    for (const SavedMeeting& m : all)
        if (!largest || m.linesOnDisk + m.transcript.size() > largest->linesOnDisk + largest->transcript.size())
            largest = &m;
    if (largest) {
        timer.start();
        const std::optional<SavedMeeting> whole = library.whole(largest->id);
        const double openMs = timer.nsecsElapsed() / 1e6;
        qint64 wordCount = 0;
        for (const TranscriptLine& l : whole->transcript)
            wordCount += l.words ? l.words->size() : 0;
        std::printf("opened one meeting's words (%lld words) in %.1f ms (goal 50 ms, %s)\n",
                    static_cast<long long>(wordCount), openMs, openMs < 50 ? "met" : "missed");
        const Calendar calendar = Calendar::inZone(QTimeZone("Asia/Seoul"));
        timer.start();
        const QString md = whole->markdown(calendar, QDateTime::currentDateTimeUtc());
        std::printf("exported the largest meeting (%lld lines) as %lld characters of Markdown in %.1f ms\n",
                    static_cast<long long>(whole->transcript.size()), static_cast<long long>(md.size()),
                    timer.nsecsElapsed() / 1e6);
    }
    QList<double> shown, readAfter, logged, reading;
    QStringList loads;
    int failed = 0;
    for (int run = 0; run < appRuns; ++run) {
        const QString load = loadAverage();
        loads << load.section(QLatin1Char(' '), 0, 0);
        const Listing l = appList(dir);
        if (!l.failure.isEmpty()) {
            std::printf("FAILED: launch %d: %s (load %s)\n", run + 1, qPrintable(l.failure), qPrintable(load));
            ++failed;
        } else {
            shown << l.shown;
            readAfter << l.read;
            logged << l.logged;
            reading << l.reading;
            std::printf("launch %d: the main window showed the list %.2f s after the launch command (%d frames of it "
                        "once the list was read; its frames at %s s); the list was read %.2f s after it, %.2f s by the "
                        "library's own line, its reading alone %.2f s (load %s)\n",
                        run + 1, l.shown, l.mainFrames, qPrintable(l.frames.join(QStringLiteral(", "))), l.read,
                        l.logged, l.reading, qPrintable(load));
        }
        std::fflush(stdout);
    }
    if (appRuns > 0) {
        std::printf("the application, %d launches: min/median/max %s s from the launch command to the main window "
                    "showing the list (goal 2 s, %s); the list read %s s after the launch; the library's own line %s s, "
                    "its reading alone %s s (load %s)\n",
                    appRuns - failed, qPrintable(bench::spread(shown, 2)), !shown.isEmpty() && *std::max_element(shown.begin(), shown.end()) < 2.0 ? "met" : "missed",
                    qPrintable(bench::spread(readAfter, 2)), qPrintable(bench::spread(logged, 2)),
                    qPrintable(bench::spread(reading, 2)), qPrintable(loads.join(QStringLiteral(", "))));
        if (failed > 0)
            return 1;
    }
    return 0;
}
