// How long a quit takes while the main window opens a very long meeting, as a user meets it:
// the application launched on a meetings folder holding one meeting of N lines (four
// voices), on the offscreen platform and a private bus with a keyring; its main window
// opened through the debug channel, as the tray's "open" does; a SIGTERM `--after` ms later.
// Each run reports the wall time from the signal to the log's "quit: done" and to the
// process's end, with the load average before and after, and the log's last lines. It fails
// (exits non-zero) when a run's "quit: done" came more than a second after the signal.
//   bench_longquit [--lines N] [--runs N] [--after MS] [--attach COMMAND]
//   (defaults 540000, 3, 2500). With --attach, COMMAND followed by the application's
//   process id (a profiler: "perf record -g -o quit.data -p") runs from 300 ms before the
//   signal to the process's end.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <csignal>

#include "LongMeeting.h"
#include "platform/PrivateBus.h"
#include "support/PageFixture.h"

using namespace velmo;

namespace {

QString loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 0) : QString();
}

QString readLog(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Waits, polling every 10 ms, until `done` holds or `ms` pass; false on the time-out.
template <typename Done>
bool waitFor(Done done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(10);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int lines = 540'000;
    int runs = 3;
    int after = 2500;
    QString attach;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--lines"))
            lines = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--runs"))
            runs = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--after"))
            after = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--attach"))
            attach = args[i + 1];
    }
    const QString binary = QStringLiteral(VELMO_BIN_DIR "/velmo");
    QTemporaryDir folder;
    QString meetings;
    {
        test::PageFixture fixture(folder.filePath(QStringLiteral("fixture")));
        const SavedMeeting m = bench::manyLines(*fixture.library, lines);
        meetings = fixture.meetingsDir();
        std::printf("a meeting of %d lines written (%s)\n", lines, qPrintable(m.id));
        std::fflush(stdout);
    }
    int status = 0;
    for (int run = 1; run <= runs; ++run) {
        QTemporaryDir home;
        test::PrivateBus bus;
        if (!bus.start()) {
            std::printf("no dbus-daemon\n");
            return 1;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        {
            QProcess keyring;
            keyring.setProcessEnvironment(env);
            keyring.start(QStringLiteral("gnome-keyring-daemon"), {QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
            if (keyring.waitForStarted(5000)) {
                keyring.write("bench");
                keyring.closeWriteChannel();
                keyring.waitForFinished(5000);
            }
        }
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VELMO_ENGINE_BIN"), home.filePath(QStringLiteral("no-engine")));
        env.remove(QStringLiteral("VELMO_LOGIN_ITEM"));
        const QString logPath = home.filePath(QStringLiteral("state/velmo/app.log"));
        const QString loadBefore = loadAverage();

        QProcess velmo;
        velmo.setProcessEnvironment(env);
        velmo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        velmo.setStandardOutputFile(QProcess::nullDevice());
        velmo.start(binary, {QStringLiteral("--meetings-dir"), meetings, QStringLiteral("--debug-control"),
                             QStringLiteral("--debug-channel"), QStringLiteral("quit"), QStringLiteral("--no-source")});
        if (!velmo.waitForStarted(5000) ||
            !waitFor([&] { return readLog(logPath).contains(QLatin1String("debug control on")); }, 120000)) {
            std::printf("run %d: the application did not come up\n", run);
            return 1;
        }
        QProcess sender;
        sender.setProcessEnvironment(env);
        sender.start(QStringLiteral("dbus-send"),
                     {QStringLiteral("--session"), QStringLiteral("--type=signal"), QStringLiteral("/ai/velmo/Notify"),
                      QStringLiteral("ai.velmo.Notify.Post"), QStringLiteral("string:ai.velmo.debug.quit"),
                      QStringLiteral("variant:string:main")});
        sender.waitForFinished(5000);
        QProcess profiler;
        if (!attach.isEmpty()) {
            QThread::msleep(std::max(0, after - 300));
            QStringList words = attach.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            const QString program = words.takeFirst();
            profiler.setProcessChannelMode(QProcess::ForwardedChannels);
            profiler.start(program, words << QString::number(velmo.processId()));
            profiler.waitForStarted(5000);
            QThread::msleep(std::min(after, 300));
        } else {
            QThread::msleep(after);
        }
        const bool making = readLog(logPath).contains(QLatin1String(": making the rows of"));
        QElapsedTimer t;
        t.start();
        ::kill(pid_t(velmo.processId()), SIGTERM);
        qint64 done = -1;
        waitFor([&] {
            if (done < 0 && readLog(logPath).contains(QLatin1String("quit: done")))
                done = t.elapsed();
            return velmo.waitForFinished(0) || velmo.state() == QProcess::NotRunning;
        }, 120000);
        const qint64 ended = t.elapsed();
        if (velmo.state() != QProcess::NotRunning) {
            velmo.kill();
            velmo.waitForFinished(5000);
        }
        if (profiler.state() != QProcess::NotRunning)
            profiler.waitForFinished(60000);
        const QString log = readLog(logPath);
        const qsizetype from = log.lastIndexOf(QLatin1String("quit on SIGTERM"));
        std::printf("%s", qPrintable(from >= 0 ? log.mid(from - 20) : log.right(1500)));
        std::printf("run %d: SIGTERM %d ms after the window was asked for (%s): \"quit: done\" after %lld ms, "
                    "the process ended after %lld ms (exit %d); load %s before, %s after\n",
                    run, after, making ? "its rows being made" : "no rows being made yet", static_cast<long long>(done),
                    static_cast<long long>(ended), velmo.exitCode(), qPrintable(loadBefore), qPrintable(loadAverage()));
        // The promise: a quit meanwhile is answered within a second.
        if (done < 0 || done > 1000) {
            std::printf("FAILED: run %d: the quit was not done within a second\n", run);
            status = 1;
        }
        std::fflush(stdout);
    }
    return status;
}
