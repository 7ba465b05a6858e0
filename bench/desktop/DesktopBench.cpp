// Starts the velmo program on the current display with the guide already finished and
// measures it as a user leaves it:
//   idle      frames rendered and wake-ups of the main thread over --frames seconds, and
//             the processor used over --cpu seconds, with only the island's idle pill
//             shown; resident memory at idle
//   long      resident memory with the main window on a two-hour meeting, then 15 s after
//             closing the window; the time from the command to the main window's own first
//             frame (which has its page's header: the window shows once its page is ready) of the
//             first opening and of --openings later ones (ten; min/median/max), with the processor
//             time each took, and to the later ones' lines drawn (the first frame after
//             velmo marked every row of the page in place: a page of more than 500 lines
//             shows its header first), and whether the page, scrolled with
//             the wheel before the first closing, came back where it was left (as the next
//             closing finds it), or the bench fails. Self-check:
//             every opening is timed to a frame of the main window itself, with its page,
//             and every later one to a frame with its lines, or the bench fails
//   cards     --cards N typed questions (5), each card counted over the 3 s after it was
//             asked: frames, the busiest second, frames drawn in the same millisecond as
//             their window's frame before. A source is connected (a Linear workspace of one
//             issue, a stand-in on 127.0.0.1, kept in the session's secret store) and the chat
//             service answers at once, so the written answer with its citation arrives while
//             the card opens; --no-source leaves the source out (the cards end in a note)
//   minute    a meeting of one minute replayed (three utterances, then silence) and its end:
//             the main window opens on it when its record closes, while its notes are
//             written, which the engine's chat service (a fake in this bench) draws out to
//             --notes-delay seconds (10). Frames a second, the busiest second, and processor
//             seconds per meeting minute, over the whole; frames and processor in the 5 s
//             after the record closed (the notes' wait) and in the 5 s after the notes came;
//             the busiest second while the meeting ran (the answer card opening), by window,
//             and how many of its frames a window drew in the same millisecond as its frame
//             before. --minutes N replays it N times (the main window closed between) and
//             prints min/median/max.
//             Self-checks: an island that listens animates, so no frames there means the
//             frame counter is broken; and the notes must still be awaited when the 5 s
//             after the record's closing end, with the main window drawing in them, or
//             those frames missed the wait. Either fails the bench
//   meetings  resident memory after each of --meetings meetings replayed in a row
//             (spoken by espeak-ng, transcribed by the engine's script mode)
// Frames are the lines of the render loop's own log category ("frame rendered"), which
// every render loop (software, basic, threaded) writes once per frame; the software loop's
// line does not name the window, so the main window's own frames are counted from velmo's
// "velmo.frames" category ("frame drawn: main window", "frame drawn: island"). A frame's
// time is the one velmo wrote its line at (the log pattern puts the monotonic clock first),
// not when this bench read it. Wake-ups are the main thread's
// voluntary and involuntary context switches.
// Every figure is printed with the load average when it was taken and the machine's cores.
// --reduce-motion starts velmo with that flag (the idle pill then draws no frame).
//   bench_desktop [--gl] [--reduce-motion] [--frames S] [--cpu S] [--meetings N] [--skip-long] [--skip-minute]
//                 [--cards N] [--no-source] [--openings N] [--notes-delay S] [--minutes N] [--frame-log FILE]
//                 [--wrap "heaptrack -o F"] [--kill-at idle|closed] [--smaps PREFIX] [--keep-log FILE]
// Velmo's own choice of renderer is the default (the software renderer under Xvfb, or
// wherever GL is drawn by the processor); --gl names OpenGL (QSG_RHI_BACKEND=opengl). The
// renderer velmo logged is printed first.
// --smaps copies velmo's /proc/PID/smaps to PREFIX-idle, -open, -closed and -again, to
// see which mappings hold the memory.
// --keep-log copies velmo's app.log to FILE at the end; --frame-log writes every frame line
// there as it comes, after its time in ms on the bench's clock.
// --kill-at ends velmo at once (SIGKILL) after the idle figures or after the first
// closing's: what a wrapping heaptrack then calls leaked is what was alive at that point.
// --wrap runs velmo under a tool; the figures are still velmo's own process's (the
// tool's bookkeeping inside it included).
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <unistd.h>

#include "archive/records/SavedMeeting.h"
#include "archive/store/MeetingLibrary.h"
#include "archive/store/MeetingStore.h"
#include "Spread.h"
#include "archive/store/VoiceVault.h"
#include "audio/recording/RecordingWriter.h"
#include "connectors/linear/LinearStore.h"
#include "meetingpage/LongMeeting.h"
#include "platform/DistributedNotifications.h"
#include "support/FakeHttpServer.h"
#include "support/SpeechFixture.h"

using namespace velmo;

namespace {

QString loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

// A figure of /proc/PID/status in MB: "VmRSS" (resident), "RssAnon" (the process's own
// memory) or "RssFile" (pages of mapped libraries and fonts, which the kernel can drop).
double statusMb(qint64 pid, const QByteArray& field = "VmRSS") {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toDouble() / 1024;
    return -1;
}

double residentMb(qint64 pid) { return statusMb(pid); }

// The main thread's context switches so far: every time it slept and woke (voluntary),
// or was taken off the processor by another program (involuntary, which follows the load).
struct Switches {
    qint64 voluntary = 0;
    qint64 involuntary = 0;
    qint64 all() const { return voluntary + involuntary; }
};

Switches wakeUps(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/task/%1/status").arg(pid));
    Switches n;
    if (!f.open(QIODevice::ReadOnly))
        return n;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const qint64 value = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        if (line.startsWith("voluntary_ctxt_switches:"))
            n.voluntary = value;
        else if (line.startsWith("nonvoluntary_ctxt_switches:"))
            n.involuntary = value;
    }
    return n;
}

// "of which 60.1 MB own, 45.2 MB mapped files"
QByteArray parts(qint64 pid) {
    return QStringLiteral("of which %1 MB own, %2 MB mapped files")
        .arg(statusMb(pid, "RssAnon"), 0, 'f', 1)
        .arg(statusMb(pid, "RssFile"), 0, 'f', 1)
        .toUtf8();
}

// "resident 139.7 MB, +34.8 MB from idle; own 49.8 MB, +23.7 MB from idle": the process's
// own memory is what it holds; mapped files are library and font pages, loaded once by the
// first window and shared, which the kernel drops and reads back as it needs.
QByteArray fromIdle(qint64 pid, double idleRss, double idleOwn) {
    const double rss = residentMb(pid), own = statusMb(pid, "RssAnon");
    return QStringLiteral("resident %1 MB, %2 MB from idle; own %3 MB, %4 MB from idle")
        .arg(rss, 0, 'f', 1)
        .arg(QString::asprintf("%+.1f", rss - idleRss))
        .arg(own, 0, 'f', 1)
        .arg(QString::asprintf("%+.1f", own - idleOwn))
        .toUtf8();
}

// User and system processor seconds of the process so far.
double processorSeconds(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = f.readAll();
    // The fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

void waitFor(int ms, const std::function<bool()>& done = {}) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && !(done && done())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
}

// The monotonic clock in ms, the one velmo's "%{time boot}" log stamps read.
qint64 monotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct App {
    QProcess process;
    QString dir;
    QString channel = QUuid::createUuid().toString(QUuid::Id128);
    int frames = 0;
    int mainFrames = 0;
    QList<qint64> mainTimes;
    // When velmo marked its page's rows all in place ("frame mark: page rows in place").
    QList<qint64> rowsInPlace;
    // When each frame was drawn (ms on `clock`), for the busiest second of a stretch: the
    // time velmo wrote its line with (its log lines carry the monotonic clock's time), not
    // when this process got to read it, which lumps lines together on a busy machine.
    QElapsedTimer clock;
    qint64 clockStart = 0;  // `clock`'s start on the monotonic clock, ms
    QList<qint64> frameTimes;
    // The frames of each window velmo names ("main window", "island"), by the same clock.
    QMap<QString, QList<qint64>> drawnTimes;
    // Every frame line with its time, when --frame-log names a file.
    QFile* frameLog = nullptr;
    bool wrapped = false;
    // Added to velmo's environment.
    QMap<QString, QString> env;
    QByteArray sample;  // the first frame line, printed so the reader sees what was counted

    void start(bool gl, const QString& scriptPath, const QStringList& wrap, const QStringList& extra) {
        QDir().mkpath(dir + QStringLiteral("/config/velmo"));
        QFile defaults(dir + QStringLiteral("/config/velmo/defaults.json"));
        if (defaults.open(QIODevice::WriteOnly))
            defaults.write(QJsonDocument(QJsonObject{{QStringLiteral("onboarding.progress"),
                                                      QJsonObject{{"step", 5},
                                                                  {"finished", true},
                                                                  {"skipped", QJsonArray()},
                                                                  {"notify", QJsonArray()},
                                                                  {"callAudioLater", false}}}})
                               .toJson());
        defaults.close();
        auto env = QProcessEnvironment::systemEnvironment();
        // The test services' display, else the session's own.
        if (env.contains(QStringLiteral("VELMO_TEST_DISPLAY")))
            env.insert(QStringLiteral("DISPLAY"), env.value(QStringLiteral("VELMO_TEST_DISPLAY")));
        if (env.value(QStringLiteral("DISPLAY")).isEmpty())
            std::fprintf(stderr, "warning: no display; run under scripts/test-services\n");
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Velmo chooses its renderer itself (software where GL is drawn by the processor, as
        // under Xvfb); --gl names OpenGL as a user would.
        env.remove(QStringLiteral("QT_QUICK_BACKEND"));
        env.remove(QStringLiteral("QSG_RHI_BACKEND"));
        if (gl)
            env.insert(QStringLiteral("QSG_RHI_BACKEND"), QStringLiteral("opengl"));
        // One "frame rendered" line per frame, whichever render loop runs.
        env.remove(QStringLiteral("QSG_RENDER_TIMING"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.scenegraph.time.renderloop=true\nvelmo.frames=true"));
        // Each line starts with when it was written, in seconds on the monotonic clock.
        env.insert(QStringLiteral("QT_MESSAGE_PATTERN"),
                   QStringLiteral("%{time boot} %{if-category}%{category}: %{endif}%{message}"));
        env.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
        env.insert(QStringLiteral("HOME"), dir + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), dir + QStringLiteral("/state"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/config"));
        env.insert(QStringLiteral("VELMO_ENGINE_BIN"), QStringLiteral(VELMO_BIN_DIR "/velmo-engine"));
        env.insert(QStringLiteral("VELMO_ENGINE_SCRIPT"), scriptPath);
        env.insert(QStringLiteral("VELMO_ROOT"), dir + QStringLiteral("/root"));
        env.remove(QStringLiteral("VELMO_LOGIN_ITEM"));
        for (auto it = this->env.cbegin(); it != this->env.cend(); ++it)
            env.insert(it.key(), it.value());
        process.setProcessEnvironment(env);
        QObject::connect(&process, &QProcess::readyReadStandardError, [this] {
            while (process.canReadLine()) {
                const QByteArray line = process.readLine();
                const qint64 at = lineTime(line);
                const qsizetype named = line.indexOf("frame drawn: ");
                if (named >= 0) {
                    const QString window = QString::fromUtf8(line.mid(named + 13).trimmed());
                    drawnTimes[window].append(at);
                    if (window == QLatin1String("main window")) {
                        ++mainFrames;
                        mainTimes.append(at);
                    }
                }
                if (line.contains("frame mark: page rows in place"))
                    rowsInPlace.append(at);
                if (line.toLower().contains("frame rendered")) {
                    ++frames;
                    frameTimes.append(at);
                    if (sample.isEmpty())
                        sample = line.trimmed();
                }
                if (frameLog && (named >= 0 || line.toLower().contains("frame rendered")))
                    frameLog->write(QByteArray::number(at) + ' ' + line);
            }
        });
        process.setReadChannel(QProcess::StandardError);
        clock.start();
        clockStart = monotonicMs();
        wrapped = !wrap.isEmpty();
        QStringList command = wrap;
        // A tool goes in front of the application itself: the launcher's exec would leave
        // the tool's hooks behind.
        command << (wrapped ? QStringLiteral(VELMO_BIN_DIR "/velmo-app") : QStringLiteral(VELMO_BIN_DIR "/velmo"))
                << QStringLiteral("--meetings-dir") << dir + QStringLiteral("/meetings") << QStringLiteral("--debug-control")
                << QStringLiteral("--debug-channel") << channel << extra;
        process.start(command.takeFirst(), command);
    }
    // When velmo wrote the line (its leading "seconds.milliseconds"), in ms on `clock`;
    // when it was read, for a line without that time.
    qint64 lineTime(const QByteArray& line) const {
        const QByteArray trimmed = line.trimmed();
        const QByteArray stamp = trimmed.left(trimmed.indexOf(' '));
        bool ok = false;
        const double seconds = stamp.contains('.') ? stamp.toDouble(&ok) : 0;
        return ok ? qint64(std::llround(seconds * 1000)) - clockStart : clock.elapsed();
    }
    QString log() const {
        QFile f(dir + QStringLiteral("/state/velmo/app.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    void command(const QString& text) const {
        DistributedNotifications::post(QStringLiteral("ai.velmo.debug.") + channel, text);
    }
    // velmo's own process: under --wrap the started process is the tool, and velmo is the
    // one process whose command line carries this run's debug channel.
    qint64 pid() const {
        if (!wrapped)
            return process.processId();
        for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            const qint64 candidate = name.toLongLong(&number);
            if (!number)
                continue;
            QFile f(QStringLiteral("/proc/%1/cmdline").arg(name));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QList<QByteArray> words = f.readAll().split('\0');
            if (!words.isEmpty() && (words.first().endsWith("/velmo") || words.first().endsWith("/velmo-app")) && words.contains(channel.toUtf8()))
                return candidate;
        }
        return process.processId();
    }
};

// How the meetings in the folder stand: records closed, and of those, records whose notes
// are written (or failed, or off).
struct Ends {
    int closed = 0;
    int settled = 0;
};

Ends meetingEnds(const QString& folder) {
    Ends e;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile f(folder + QLatin1Char('/') + name);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        try {
            const SavedMeeting m = SavedMeeting::decode(f.readAll());
            e.closed += m.end.has_value();
            e.settled += m.end && m.notes != SavedMeeting::Notes::waiting;
        } catch (const std::exception&) {
        }
    }
    return e;
}

// Frames counted from `from` to `to` (ms on the app's clock): all of them, and the busiest
// second among them.
struct FrameSpan {
    int frames = 0;
    int busiest = 0;
};

FrameSpan framesBetween(const QList<qint64>& times, qint64 from, qint64 to) {
    FrameSpan s;
    for (qsizetype i = 0, j = 0; i < times.size(); ++i) {
        if (times.at(i) < from || times.at(i) >= to)
            continue;
        ++s.frames;
        j = std::max(j, i);
        while (j < times.size() && times.at(j) < std::min(times.at(i) + 1000, to))
            ++j;
        s.busiest = std::max(s.busiest, int(j - i));
    }
    return s;
}

// The start of the busiest second among the frames from `from` to `to` (`from` when none).
qint64 busiestSecond(const QList<qint64>& times, qint64 from, qint64 to) {
    qint64 best = from;
    int most = 0;
    for (qsizetype i = 0, j = 0; i < times.size(); ++i) {
        if (times.at(i) < from || times.at(i) >= to)
            continue;
        j = std::max(j, i);
        while (j < times.size() && times.at(j) < std::min(times.at(i) + 1000, to))
            ++j;
        if (int(j - i) > most) {
            most = int(j - i);
            best = times.at(i);
        }
    }
    return best;
}

// Frames from `from` to `to` drawn in the same millisecond as the frame before them (of
// one window): a frame Qt drew again at once, with nothing changed in between.
int sameMillisecond(const QList<qint64>& times, qint64 from, qint64 to) {
    int n = 0;
    for (qsizetype i = 1; i < times.size(); ++i)
        n += times.at(i) >= from && times.at(i) < to && times.at(i) == times.at(i - 1);
    return n;
}


// One opening of the main window: milliseconds from the command to the main window's own
// first frame (its frames are named in the "velmo.frames" log category), and to the first
// frame of any window, which the island's idle pill often draws first. The window shows
// once its page is ready: a page of more than a step's rows (500) shows its header and a
// line saying its transcript is coming, its rows put in place after, so the frame the user
// waits for is the first the window draws once velmo has marked every row in place (in the
// same log category): its lines drawn. -1 when no such frame came in 30 s.
struct Opening {
    double mainMs = -1;
    double anyMs = -1;
    double cpuMs = -1;  // the processor time velmo used from the command to that frame
    double linesMs = -1;  // to the main window's first frame with every row of its page
    QString line;  // the application's log line of this opening
};

Opening openMain(App& app) {
    const int main = app.mainFrames, any = app.frames;
    const qsizetype marked = app.rowsInPlace.size();
    const int logged = app.log().count(QStringLiteral("main window made"));
    Opening o;
    const double cpu = processorSeconds(app.pid());
    QElapsedTimer t;
    t.start();
    const qint64 sent = app.clock.elapsed();
    app.command(QStringLiteral("main"));
    while (t.elapsed() < 30000 && o.mainMs < 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (o.anyMs < 0 && app.frames > any)
            o.anyMs = double(t.elapsed());
        if (app.mainFrames > main) {
            o.mainMs = double(t.elapsed());
            o.cpuMs = 1000 * (processorSeconds(app.pid()) - cpu);
        }
        QThread::msleep(1);
    }
    // The lines drawn: the window's first frame at or after the mark of its rows in place.
    const auto linesFrame = [&]() -> qint64 {
        if (app.rowsInPlace.size() <= marked)
            return -1;
        const qint64 inPlace = app.rowsInPlace.at(marked);
        for (qsizetype i = main; i < app.mainTimes.size(); ++i)
            if (app.mainTimes.at(i) >= inPlace)
                return app.mainTimes.at(i);
        return -1;
    };
    if (o.mainMs >= 0) {
        waitFor(30000, [&] { return linesFrame() >= 0; });
        if (linesFrame() >= 0)
            o.linesMs = double(linesFrame() - sent);
    }
    waitFor(5000, [&] { return app.log().count(QStringLiteral("main window made")) > logged; });
    const QStringList made = app.log().split(QLatin1Char('\n')).filter(QStringLiteral("main window made"));
    if (made.size() > logged)
        o.line = made.at(logged).section(QLatin1Char(' '), 1);
    return o;
}

// Where the log says the page was left at the last closing, and where the last opening
// showed it: "<row key> <pixels into it>", empty when at its top.
QString pageAt(const QString& logLine) {
    const int at = logLine.indexOf(QStringLiteral(" at "));
    return at < 0 ? QString() : logLine.mid(at + 4).section(QStringLiteral(" ("), 0, 0).trimmed();
}

QString lastLine(const App& app, const QString& start) {
    const QStringList lines = app.log().split(QLatin1Char('\n')).filter(start);
    return lines.isEmpty() ? QString() : lines.last().section(QLatin1Char(' '), 1);
}

// xdotool on velmo's display.
void onDisplay(QProcess& p) {
    auto env = QProcessEnvironment::systemEnvironment();
    if (env.contains(QStringLiteral("VELMO_TEST_DISPLAY")))
        env.insert(QStringLiteral("DISPLAY"), env.value(QStringLiteral("VELMO_TEST_DISPLAY")));
    p.setProcessEnvironment(env);
}

// The X window of the main window ("Velmo" is its title alone).
QString mainWindowId() {
    QProcess p;
    onDisplay(p);
    p.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Velmo$")});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);
}

// Turns the mouse wheel `clicks` times down over the main window's page.
bool scrollPage(int clicks) {
    const QString id = mainWindowId();
    if (id.isEmpty())
        return false;
    QProcess p;
    onDisplay(p);
    p.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), id, QStringLiteral("760"),
                                        QStringLiteral("420"), QStringLiteral("click"), QStringLiteral("--repeat"),
                                        QString::number(clicks), QStringLiteral("--delay"), QStringLiteral("30"),
                                        QStringLiteral("5")});
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

void copySmaps(qint64 pid, const QString& prefix, const QString& point) {
    if (prefix.isEmpty())
        return;
    const QString to = prefix + QLatin1Char('-') + point;
    QFile::remove(to);
    QFile in(QStringLiteral("/proc/%1/smaps").arg(pid));
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return;
    out.write(in.readAll());
    // and its threads, whose malloc arenas the mappings show
    for (const QString& task : QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/%1/task/%2/comm").arg(pid).arg(task));
        if (comm.open(QIODevice::ReadOnly))
            out.write("thread " + task.toUtf8() + ' ' + comm.readAll());
    }
}

int killNow(App& app) {
    ::kill(pid_t(app.pid()), SIGKILL);
    app.process.waitForFinished(120000);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication qapp(argc, argv);
    bool gl = false, longMeeting = true, minute = true, source = true;
    int frameSeconds = 30, cpuSeconds = 60, meetings = 10, openings = 10, notesDelay = 10, minutes = 1, cards = 5;
    QStringList wrap, extra;
    QString killAt, smaps, keepLog, frameLogPath;
    const QStringList args = qapp.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args.at(i);
        const int next = i + 1 < args.size() ? args.at(i + 1).toInt() : 0;
        if (a == QLatin1String("--gl"))
            gl = true;
        else if (a == QLatin1String("--reduce-motion"))
            extra << a;
        else if (a == QLatin1String("--skip-long"))
            longMeeting = false;
        else if (a == QLatin1String("--skip-minute"))
            minute = false;
        else if (a == QLatin1String("--no-source"))
            source = false;
        else if (a == QLatin1String("--frames"))
            frameSeconds = next, ++i;
        else if (a == QLatin1String("--cpu"))
            cpuSeconds = next, ++i;
        else if (a == QLatin1String("--meetings"))
            meetings = next, ++i;
        else if (a == QLatin1String("--openings"))
            openings = std::max(1, next), ++i;
        else if (a == QLatin1String("--cards"))
            cards = std::max(0, next), ++i;
        else if (a == QLatin1String("--minutes"))
            minutes = std::max(1, next), ++i;
        else if (a == QLatin1String("--notes-delay"))
            notesDelay = std::max(0, next), ++i;
        else if (a == QLatin1String("--keep-log") && i + 1 < args.size())
            keepLog = args.at(++i);
        else if (a == QLatin1String("--frame-log") && i + 1 < args.size())
            frameLogPath = args.at(++i);
        else if (a == QLatin1String("--smaps") && i + 1 < args.size())
            smaps = args.at(++i);
        else if (a == QLatin1String("--kill-at") && i + 1 < args.size())
            killAt = args.at(++i);
        else if (a == QLatin1String("--wrap") && i + 1 < args.size())
            wrap = args.at(++i).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    cpuSeconds = std::max(cpuSeconds, frameSeconds);

    QTemporaryDir tmp;
    App app;
    app.dir = tmp.path();
    const QString meetingsDir = app.dir + QStringLiteral("/meetings");
    QString longId;
    if (longMeeting) {
        VoiceVault vault(app.dir + QStringLiteral("/people"), [] { return true; });
        MeetingLibrary library(MeetingStore(meetingsDir), &vault, {});
        const SavedMeeting m = bench::longMeeting(library);
        // A recording as Velmo writes one (AAC in CAF), read as the app reads its own.
        RecordingWriter recording;
        recording.open(library.store().recordingPath(m.id));
        recording.write(std::vector<float>(16000, 0.0f));
        recording.close();
        longId = m.id;
    }
    const test::SpeechFixture speech;
    const bool canSpeak = (meetings > 0 || minute) && test::SpeechFixture::toolsAvailable() && speech.make(app.dir);
    // The engine's script answers the utterances in order, one reply each, across meetings:
    // it starts over for every meeting replayed after the first.
    if (canSpeak) {
        QFile script(app.dir + QStringLiteral("/script.json"));
        if (script.open(QIODevice::ReadOnly)) {
            const QJsonArray replies = QJsonDocument::fromJson(script.readAll()).array();
            script.close();
            if (!replies.isEmpty() && script.open(QIODevice::WriteOnly | QIODevice::Truncate))
                script.write(QJsonDocument(QJsonObject{{"loop", true}, {"replies", replies}}).toJson());
        }
    }
    // The minute's meeting: the three utterances, then silence up to 60 s.
    const QString minuteWav = app.dir + QStringLiteral("/minute.wav");
    const bool haveMinute = minute && canSpeak &&
                            test::runTool(QStringLiteral("sox"), {app.dir + QStringLiteral("/speech.wav"), minuteWav,
                                                                   QStringLiteral("pad"), QStringLiteral("0"),
                                                                   QStringLiteral("60"), QStringLiteral("trim"),
                                                                   QStringLiteral("0"), QStringLiteral("60")});

    // The engine's chat service: it writes a meeting's notes after --notes-delay seconds, as
    // a model does (the page says it can take 30 s), and answers questions at once.
    test::FakeHttpServer chat;
    // When the chat service was last asked to write an answer (monotonic ms), and how often.
    std::atomic<qint64> answeredAt{0};
    std::atomic<int> answers{0};
    chat.on("POST", "/chat/completions", [notesDelay, &answeredAt, &answers](const test::FakeHttpServer::Request& request) {
        test::FakeHttpServer::Reply reply;
        QJsonObject content;
        QString text;
        if (request.body.find("notes of a meeting") != std::string::npos) {
            reply.delayMs = notesDelay * 1000;
            text = QString::fromUtf8(QJsonDocument(QJsonObject{{"title", "배포 일정"},
                                                                {"summary", QJsonArray{"금요일에 배포하기로 했어요"}},
                                                                {"items", QJsonArray{QJsonObject{{"kind", "decision"},
                                                                                                 {"text", "금요일에 배포해요"},
                                                                                                 {"utterance_ids", QJsonArray()},
                                                                                                 {"owner", QJsonValue()},
                                                                                                 {"due", "금요일"}}}}})
                                         .toJson(QJsonDocument::Compact));
        } else {
            text = QStringLiteral("배포는 금요일이에요 [1].");
            answeredAt = monotonicMs();
            ++answers;
        }
        const QJsonObject body{
            {"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"role", "assistant"}, {"content", text}}}}}}};
        reply.body = QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
        return reply;
    });
    app.env.insert(QStringLiteral("VELMO_CHAT_URL"), chat.url().toString());
    app.env.insert(QStringLiteral("VELMO_CHAT_KEY"), QStringLiteral("bench"));

    // A connected source, as a user has one: a Linear workspace (a stand-in on this machine)
    // whose issue holds what the questions ask, kept in the session's secret store as the
    // application keeps it. The engine indexes it at launch, so a question is searched, its
    // cards found and its answer written while the card opens. --no-source leaves it out:
    // the cards then end in a note.
    test::FakeHttpServer linear;
    // The connection goes into the secret store of the session: only a session of its own
    // (scripts/test-services), never a user's, whose own Linear connection it would replace.
    if (source && qEnvironmentVariableIsEmpty("VELMO_IN_TEST_SESSION")) {
        std::printf("source: none connected (the bench connects one only under scripts/test-services)\n");
        source = false;
    }
    if (source) {
        linear.on("POST", "/graphql", [](const test::FakeHttpServer::Request& request) {
            test::FakeHttpServer::Reply reply;
            if (request.body.find("teams(") != std::string::npos) {
                reply.body = R"({"data":{"teams":{"nodes":[{"id":"t1","name":"Engineering"}]}}})";
            } else if (request.body.find("filter") != std::string::npos) {
                // Nothing changed since the last look.
                reply.body = R"({"data":{"issues":{"nodes":[]}}})";
            } else {
                const QJsonObject issue{
                    {"id", "i1"},
                    {"identifier", "ENG-12"},
                    {"title", "배포 일정"},
                    {"description", "배포는 금요일에 하기로 했어요. 배포 전날 스테이징에서 결제 흐름을 다시 확인해요."},
                    {"url", "https://linear.app/bench/issue/ENG-12"},
                    {"updatedAt", "2024-05-02T09:00:00.000Z"},
                    {"state", QJsonObject{{"name", "Todo"}}},
                    {"team", QJsonObject{{"id", "t1"}, {"name", "Engineering"}}},
                    {"assignee", QJsonObject{{"name", "김민지"}}}};
                const QJsonObject data{
                    {"issues", QJsonObject{{"nodes", QJsonArray{issue}},
                                           {"pageInfo", QJsonObject{{"hasNextPage", false}, {"endCursor", QJsonValue()}}}}}};
                reply.body = QJsonDocument(QJsonObject{{"data", data}}).toJson(QJsonDocument::Compact).toStdString();
            }
            return reply;
        });
        try {
            const double inADay = LinearConnection::secondsSinceReference(QDateTime::currentDateTimeUtc()) + 86400;
            LinearStore::save(LinearConnection{QStringLiteral("bench-access"), QStringLiteral("bench-refresh"), inADay,
                                               QStringLiteral("Bench"), QStringLiteral("org1"), {}});
        } catch (const std::exception& e) {
            std::fprintf(stderr, "the Linear connection could not be kept (%s); run under scripts/test-services\n", e.what());
            return 1;
        }
        app.env.insert(QStringLiteral("VELMO_LINEAR_API_URL"), linear.url().toString());
        app.env.insert(QStringLiteral("VELMO_LINEAR_URL"), linear.url().toString());
    }

    std::printf("renderer: %s; machine: %ld cores\n", gl ? "OpenGL named (--gl)" : "velmo's own choice",
                sysconf(_SC_NPROCESSORS_ONLN));
    QFile frameLog(frameLogPath);
    if (!frameLogPath.isEmpty() && frameLog.open(QIODevice::WriteOnly))
        app.frameLog = &frameLog;
    app.start(gl, app.dir + QStringLiteral("/script.json"), wrap, extra);
    if (!app.process.waitForStarted(10000)) {
        std::fprintf(stderr, "velmo did not start\n");
        return 1;
    }
    QElapsedTimer launch;
    launch.start();
    waitFor(60000, [&] { return app.log().contains(QStringLiteral("debug control on")) && app.frames > 0; });
    if (app.frames == 0) {
        std::fprintf(stderr, "FAILED: no frame counted within 60 s of the launch\n");
        ::kill(pid_t(app.pid()), SIGTERM);
        app.process.waitForFinished(20000);
        return 1;
    }
    std::printf("first frame counted %.1f s after the launch; the counted lines read \"%s\"\n",
                launch.elapsed() / 1000.0, app.sample.constData());
    std::printf("velmo logged: %s\n", qPrintable(lastLine(app, QStringLiteral("renderer: "))));
    // The launch's own work (the engine, the index, the first frames) settles first.
    waitFor(15000);

    // Idle: frames and wake-ups over the first part of the processor window.
    const double cpu0 = processorSeconds(app.pid());
    const int frames0 = app.frames;
    const Switches wakes0 = wakeUps(app.pid());
    waitFor(frameSeconds * 1000);
    const int idleFrames = app.frames - frames0;
    const Switches wakes1 = wakeUps(app.pid());
    const double idleWakes = double(wakes1.all() - wakes0.all()) / frameSeconds;
    const double idleTaken = double(wakes1.involuntary - wakes0.involuntary) / frameSeconds;
    const QString frameLoad = loadAverage();
    waitFor((cpuSeconds - frameSeconds) * 1000);
    const double idleCpu = 100 * (processorSeconds(app.pid()) - cpu0) / cpuSeconds;
    const double idleRss = residentMb(app.pid());
    const double idleOwn = statusMb(app.pid(), "RssAnon");
    std::printf("idle: %d frames in %d s (%.2f a second), main thread woken %.1f times a second, of which %.1f "
                "taken off the processor (load %s)\n",
                idleFrames, frameSeconds, double(idleFrames) / frameSeconds, idleWakes, idleTaken,
                qPrintable(frameLoad));
    std::printf("idle: %.2f %% of a core over %d s, resident %.1f MB, %s (load %s)\n", idleCpu, cpuSeconds, idleRss,
                parts(app.pid()).constData(), qPrintable(loadAverage()));
    std::fflush(stdout);
    copySmaps(app.pid(), smaps, QStringLiteral("idle"));
    if (killAt == QLatin1String("idle"))
        return killNow(app);

    int status = 0;
    // Cards of typed questions, opening on the island while what became of the question
    // arrives: with the source connected, its cards and the answer the chat service writes
    // at once, with its citation (with --no-source, a note). Each is counted from the
    // question to 3 s later (the card's growth ends well within it), then closed.
    if (cards > 0 && source) {
        // The engine indexed the workspace (at launch, long before this as a rule), and the
        // application has heard so: its first sync is over.
        const auto indexed = [&] {
            QFile log(app.dir + QStringLiteral("/state/velmo/engine.log"));
            return log.open(QIODevice::ReadOnly) && log.readAll().contains("refresh done");
        };
        const bool early = indexed();
        waitFor(60000, indexed);
        if (!early)
            waitFor(5000);
        // The application learns of the index on its own schedule: a question asked before
        // is kept and answered once the source can be searched. One such question, closed
        // once answered, makes sure the cards counted are answered ones.
        const int asked = app.log().count(QStringLiteral(" asked "));
        app.command(QStringLiteral("ask 배포는 언제 하기로 했나요?"));
        waitFor(120000, [&] { return app.log().count(QStringLiteral(" asked ")) > asked; });
        const bool answered = app.log().count(QStringLiteral(" asked ")) > asked;
        app.command(QStringLiteral("close"));
        waitFor(3000);
        std::printf("source: %s\n", answered ? "a Linear workspace of one issue, indexed and searched"
                                            : indexed() ? "indexed by the engine, but a question was not searched "
                                                          "within 120 s; the cards may end in a note"
                                                        : "the engine did not index the workspace within 60 s; the "
                                                          "cards may end in a note");
    }
    if (cards > 0) {
        QList<double> cardFrames, cardBusiest, cardSame;
        QStringList cardLoads;
        for (int i = 0; i < cards; ++i) {
            const int asked = app.log().count(QStringLiteral(" asked "));
            const int answered = answers;
            const qint64 from = app.clock.elapsed();
            const qint64 fromMonotonic = monotonicMs();
            app.command(QStringLiteral("ask 배포는 언제 하기로 했나요?"));
            waitFor(3000);
            const qint64 to = app.clock.elapsed();
            const FrameSpan span = framesBetween(app.frameTimes, from, to);
            int repeated = 0;
            QStringList byWindow;
            for (auto it = app.drawnTimes.cbegin(); it != app.drawnTimes.cend(); ++it) {
                const int n = framesBetween(it.value(), from, to).frames;
                if (n > 0)
                    byWindow << QStringLiteral("%1 the %2's").arg(n).arg(it.key());
                repeated += sameMillisecond(it.value(), from, to);
            }
            cardFrames << span.frames;
            cardBusiest << span.busiest;
            cardSame << repeated;
            cardLoads << loadAverage().section(QLatin1Char(' '), 0, 0);
            // The answer's text left the chat service this long after the question.
            const QString written = answers > answered
                                        ? QStringLiteral("answer written %1 ms after the question")
                                              .arg(answeredAt - fromMonotonic)
                                        : QStringLiteral("no answer written");
            std::printf("card %d: %d frames in the 3 s after the question (%s), at most %d in one second, %d of them "
                        "drawn in the same millisecond as their window's frame before; %s; %s (load %s)\n",
                        i + 1, span.frames, qPrintable(byWindow.join(QStringLiteral(", "))), span.busiest, repeated,
                        app.log().count(QStringLiteral(" asked ")) > asked
                            ? qPrintable(lastLine(app, QStringLiteral("asked ")))
                            : "the question was not answered",
                        qPrintable(written), qPrintable(cardLoads.last()));
            std::fflush(stdout);
            app.command(QStringLiteral("close"));
            waitFor(2000);
        }
        std::printf("cards: %d questions, min/median/max: %s frames in 3 s, the busiest second %s, of them in the "
                    "same millisecond as their window's frame before %s (load %s)\n",
                    cards, qPrintable(bench::spread(cardFrames, 0)), qPrintable(bench::spread(cardBusiest, 0)),
                    qPrintable(bench::spread(cardSame, 0)), qPrintable(cardLoads.join(QStringLiteral(", "))));
        std::fflush(stdout);
    }
    if (longMeeting) {
        // The first opening shows the two-hour meeting, the only one in the list.
        const Opening first = openMain(app);
        waitFor(3000);
        app.command(QStringLiteral("select ") + longId);
        waitFor(15000);
        std::printf("main window: first opening %.0f ms to its own first frame (the first frame of any window: "
                    "%.0f ms) (load %s)\n",
                    first.mainMs, first.anyMs, qPrintable(loadAverage()));
        std::printf("main window on a two-hour meeting: resident %.1f MB, %s (load %s)\n", residentMb(app.pid()),
                    parts(app.pid()).constData(), qPrintable(loadAverage()));
        // The page scrolled well into the transcript, as a reader leaves it.
        const bool scrolled = scrollPage(40);
        waitFor(2000);
        copySmaps(app.pid(), smaps, QStringLiteral("open"));
        app.command(QStringLiteral("main-close"));
        waitFor(15000);
        copySmaps(app.pid(), smaps, QStringLiteral("closed"));
        std::printf("main window closed 15 s: %s (load %s)\n", fromIdle(app.pid(), idleRss, idleOwn).constData(),
                    qPrintable(loadAverage()));
        std::fflush(stdout);
        if (killAt == QLatin1String("closed"))
            return killNow(app);
        QList<double> later, any, laterCpu, linesDrawn;
        int missed = 0, unready = 0, kept = 0, noLines = 0;
        QString left = pageAt(lastLine(app, QStringLiteral("main window closed")));
        const QString leftFirst = left;
        const QString openLoad = loadAverage();
        for (int i = 0; i < openings; ++i) {
            const qsizetype placedBefore = app.log().count(QStringLiteral(" back at "));
            const Opening o = openMain(app);
            if (o.mainMs >= 0)
                later << o.mainMs;
            if (o.anyMs >= 0)
                any << o.anyMs;
            if (o.cpuMs >= 0)
                laterCpu << o.cpuMs;
            missed += o.mainMs < 0;
            if (o.linesMs >= 0)
                linesDrawn << o.linesMs;
            noLines += o.mainMs >= 0 && o.linesMs < 0;
            unready += o.line.contains(QStringLiteral("still being read"));
            waitFor(3000);
            app.command(QStringLiteral("main-close"));
            waitFor(3000);
            // Where the page stood when the user closed it again, nothing scrolled meanwhile:
            // where it was left, or the place was lost.
            const QString closedAt = pageAt(lastLine(app, QStringLiteral("main window closed")));
            // Put there before the first frame, or once its rows were in.
            const bool placed = pageAt(o.line) == left ||
                                (app.log().count(QStringLiteral(" back at ")) > placedBefore &&
                                 lastLine(app, QStringLiteral(" back at ")).endsWith(QStringLiteral(" back at ") + left));
            kept += !left.isEmpty() && placed && closedAt == left;
            left = closedAt;
        }
        QStringList each;
        for (double ms : later)
            each << QString::number(ms, 'f', 0);
        QStringList eachLines;
        for (double ms : linesDrawn)
            eachLines << QString::number(ms, 'f', 0);
        std::printf("main window: %d later openings, min/median/max %s ms to its own first frame, with its page's "
                    "header (%s; the first frame of any window: %s ms), %s ms to its lines drawn (%s) (load %s at the "
                    "first, %s at the last)\n",
                    openings, qPrintable(bench::spread(later, 0)), qPrintable(each.join(QStringLiteral(", "))),
                    qPrintable(bench::spread(any, 0)), qPrintable(bench::spread(linesDrawn, 0)),
                    qPrintable(eachLines.join(QStringLiteral(", "))), qPrintable(openLoad), qPrintable(loadAverage()));
        // The processor time follows the work an opening does, not how long it waited for
        // a processor, so it compares builds on a loaded machine.
        std::printf("main window: processor time of the later openings, min/median/max %s ms (of the first: %.0f ms)\n",
                    qPrintable(bench::spread(laterCpu, 0)), first.cpuMs);
        std::printf("main window: the page scrolled to %s (%s) came back there in %d of %d reopenings\n",
                    leftFirst.isEmpty() ? "its top" : qPrintable(leftFirst),
                    scrolled ? "40 wheel clicks" : "xdotool failed", kept, openings);
        // The promise: a page left scrolled comes back where it was left at every opening.
        if (kept < openings) {
            std::printf("FAILED: the page came back where it was left in only %d of %d reopenings\n", kept, openings);
            status = 1;
        }
        // The self-check: the frames timed are the main window's own, with its page.
        if (missed > 0 || first.mainMs < 0) {
            std::printf("FAILED: no frame of the main window itself was counted after %d of %d openings\n",
                        missed + (first.mainMs < 0), openings + 1);
            status = 1;
        } else if (noLines > 0) {
            std::printf("FAILED: no frame of the main window with its page's lines was counted after %d of %d later "
                        "openings\n",
                        noLines, openings);
            status = 1;
        } else if (unready > 0) {
            std::printf("FAILED: the main window showed before its page was read in %d of %d openings\n", unready,
                        openings);
            status = 1;
        } else {
            std::printf("self-check: every opening timed to a frame of the main window, with its page, and every "
                        "later one to its frame with the page's lines\n");
        }
        waitFor(15000);
        copySmaps(app.pid(), smaps, QStringLiteral("again"));
        std::printf("main window closed again 15 s: %s (load %s)\n", fromIdle(app.pid(), idleRss, idleOwn).constData(),
                    qPrintable(loadAverage()));
        std::fflush(stdout);
    }

    if (minute && !haveMinute) {
        std::printf("minute: skipped (espeak-ng and sox are needed); the self-check did not run\n");
    } else if (haveMinute) {
        // The busiest second of each replay (the answer card opening on the island, which
        // draws the most), and of its frames those drawn in the same millisecond as the
        // same window's frame before.
        QList<double> busiest, same, waitFrames;
        QStringList loads;
        for (int run = 1; run <= minutes; ++run) {
            const Ends before = meetingEnds(meetingsDir);
            const qint64 pid = app.pid();
            const double cpu = processorSeconds(pid);
            QElapsedTimer t;
            t.start();
            const qint64 from = app.clock.elapsed();
            app.command(QStringLiteral("replay inperson ") + minuteWav);
            waitFor(180000, [&] { return meetingEnds(meetingsDir).closed > before.closed; });
            // The record closed: the main window opens on the finished meeting (the default)
            // while its notes are written, which the chat service draws out to --notes-delay.
            const qint64 closedAt = app.clock.elapsed();
            const double closedCpu = processorSeconds(pid);
            waitFor(5000);
            const qint64 waitEnd = app.clock.elapsed();
            const double waitCpu = processorSeconds(pid) - closedCpu;
            const bool stillWaiting = meetingEnds(meetingsDir).settled == before.settled;
            waitFor(180000, [&] { return meetingEnds(meetingsDir).settled > before.settled; });
            const qint64 settledAt = app.clock.elapsed();
            const double settledCpu0 = processorSeconds(pid);
            waitFor(5000);
            const qint64 settledEnd = app.clock.elapsed();
            const double settledCpu = processorSeconds(pid) - settledCpu0;
            const double seconds = t.elapsed() / 1000.0;
            const double used = processorSeconds(pid) - cpu;
            const QString load = loadAverage();
            const FrameSpan all = framesBetween(app.frameTimes, from, settledEnd);
            const FrameSpan wait = framesBetween(app.frameTimes, closedAt, waitEnd);
            const FrameSpan waitMain = framesBetween(app.mainTimes, closedAt, waitEnd);
            const FrameSpan written = framesBetween(app.frameTimes, settledAt, settledEnd);
            // The busiest second of the replay before its record closed (the meeting page's
            // opening after it is counted apart): who drew it, and how many of its frames
            // came in the same millisecond as their window's frame before.
            const qint64 peak = busiestSecond(app.frameTimes, from, closedAt);
            const FrameSpan inPeak = framesBetween(app.frameTimes, peak, peak + 1000);
            QStringList byWindow;
            int repeated = 0;
            for (auto it = app.drawnTimes.cbegin(); it != app.drawnTimes.cend(); ++it) {
                const int n = framesBetween(it.value(), peak, peak + 1000).frames;
                if (n > 0)
                    byWindow << QStringLiteral("%1 the %2's").arg(n).arg(it.key());
                repeated += sameMillisecond(it.value(), peak, peak + 1000);
            }
            busiest << inPeak.frames;
            same << repeated;
            waitFrames << wait.frames;
            loads << load.section(QLatin1Char(' '), 0, 0);
            std::printf("minute %d: %.0f s from the replay to 5 s after the notes were written, %d frames (%.1f a "
                        "second, at most %d in one second), %.2f s of processor (%.1f %% of a core, %.2f s per meeting "
                        "minute) (load %s)\n",
                        run, seconds, all.frames, all.frames / seconds, all.busiest, used, 100 * used / seconds,
                        used * 60 / seconds, qPrintable(load));
            std::printf("minute %d: the busiest second while the meeting ran (%.1f s after the replay began): %d "
                        "frames (%s), %d of them drawn in the same millisecond as their window's frame before\n",
                        run, (peak - from) / 1000.0, inPeak.frames, qPrintable(byWindow.join(QStringLiteral(", "))),
                        repeated);
            std::printf("minute %d: the 5 s after the record closed, its notes still being written (%.1f s later): "
                        "%d frames (%d of them the main window's, at most %d in one second), %.2f s of processor\n",
                        run, (settledAt - closedAt) / 1000.0, wait.frames, waitMain.frames, wait.busiest, waitCpu);
            std::printf("minute %d: the 5 s after the notes were written: %d frames, %.2f s of processor\n", run,
                        written.frames, settledCpu);
            if (all.frames == 0) {
                std::printf("FAILED: the island drew no frame while a meeting ran: the frame counter is broken\n");
                status = 1;
            } else if (!stillWaiting || waitMain.frames == 0) {
                // The frames of the wait were counted only if the notes were still being
                // written when the count ended, and the main window drew while they were.
                std::printf("FAILED: the frames counted missed the notes' wait (%s)\n",
                            !stillWaiting ? "the notes were written within 5 s of the record closing; raise --notes-delay"
                                          : "the main window drew no frame of it");
                status = 1;
            } else {
                std::printf("self-check: frames counted while the island animates and while the main window waited "
                            "for the notes\n");
            }
            std::fflush(stdout);
            if (run < minutes) {
                // The main window closed again, as after the first replay.
                app.command(QStringLiteral("main-close"));
                waitFor(5000);
            }
        }
        std::printf("minutes: %d replays, min/median/max: the busiest second %s frames, of them in the same "
                    "millisecond as their window's frame before %s; the notes' wait (5 s) %s frames (load %s)\n",
                    minutes, qPrintable(bench::spread(busiest, 0)), qPrintable(bench::spread(same, 0)), qPrintable(bench::spread(waitFrames, 0)),
                    qPrintable(loads.join(QStringLiteral(", "))));
        std::fflush(stdout);
    }

    if (meetings > 0 && !canSpeak)
        std::printf("meetings: skipped (espeak-ng and sox are needed)\n");
    QList<double> after;
    for (int i = 0; canSpeak && i < meetings; ++i) {
        const int before = meetingEnds(meetingsDir).settled;
        app.command(QStringLiteral("replay inperson ") + app.dir + QStringLiteral("/speech.wav"));
        waitFor(120000 + notesDelay * 1000, [&] { return meetingEnds(meetingsDir).settled > before; });
        waitFor(5000);
        after.append(residentMb(app.pid()));
        std::printf("meeting %d: resident %.1f MB, %s (load %s)\n", i + 1, after.last(), parts(app.pid()).constData(),
                    qPrintable(loadAverage()));
        std::fflush(stdout);
    }
    if (after.size() > 2)
        std::printf("meetings: %+.2f MB per meeting from the second to the last\n",
                    (after.last() - after.at(1)) / double(after.size() - 2));

    ::kill(pid_t(app.pid()), SIGTERM);
    app.process.waitForFinished(20000);
    if (source)
        LinearStore::remove();
    if (!keepLog.isEmpty()) {
        QFile::remove(keepLog);
        QFile::copy(app.dir + QStringLiteral("/state/velmo/app.log"), keepLog);
    }
    return status;
}
