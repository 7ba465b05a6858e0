// How fast the programs answer and stop, on this machine:
//   - `velmo --version`, `velmo --help`, and `velmo --help` while another instance runs;
//   - `velmo-app --version`, the same answer from the application's own program, which
//     loads the toolkit and every library first (what `velmo` avoids);
//   - the engine's clean stop after a request, from the stop to its "engine stopped".
// Each is run N times; mean and 95th percentile in milliseconds, with the load average.
//   bench_app [N]   (default 30)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "engine/link/EngineClient.h"
#include "engine/link/EngineLaunch.h"
#include "engine/link/EngineProcess.h"
#include "platform/Clock.h"
#include "platform/PrivateBus.h"
#include "support/TaskTestUtil.h"

extern char** environ;

using namespace velmo;

namespace {

const QString binDir = QStringLiteral(VELMO_BIN_DIR);

void report(const char* what, std::vector<double> ms) {
    if (ms.empty()) {
        std::printf("%-44s  no runs\n", what);
        return;
    }
    std::sort(ms.begin(), ms.end());
    const double mean = std::accumulate(ms.begin(), ms.end(), 0.0) / double(ms.size());
    const double p95 = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.95))];
    std::printf("%-44s  mean %7.1f ms   p95 %7.1f ms   (n=%zu)\n", what, mean, p95, ms.size());
    std::fflush(stdout);
}

// One run of a program to its end, output thrown away; wall time in milliseconds.
double runOnce(const std::string& program, const std::vector<std::string>& args, char** env) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env);
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return double(t.nsecsElapsed()) / 1e6;
}

std::vector<double> runs(int n, const QString& program, const std::vector<std::string>& args, char** env = environ) {
    std::vector<double> out;
    const std::string path = QDir(binDir).filePath(program).toStdString();
    for (int i = 0; i < n; ++i)
        if (const double ms = runOnce(path, args, env); ms >= 0)
            out.push_back(ms);
    return out;
}

QString loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2) : QString();
}

// The application running on a private bus and folders of its own, as the second
// launch meets it; its environment, for the second launch, in `env`.
struct RunningInstance {
    test::PrivateBus bus;
    QTemporaryDir home;
    QProcess app;
    std::vector<std::string> envText;
    std::vector<char*> env;

    bool start() {
        if (!bus.start())
            return false;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        e.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        e.insert(QStringLiteral("HOME"), home.path());
        for (const char* var : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"})
            e.insert(QString::fromLatin1(var), home.filePath(QString::fromLatin1(var)));
        e.insert(QStringLiteral("VELMO_ENGINE_BIN"), home.filePath(QStringLiteral("no-engine")));
        app.setProcessEnvironment(e);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.setStandardOutputFile(QProcess::nullDevice());
        app.start(QDir(binDir).filePath(QStringLiteral("velmo")), {});
        const QString log = home.filePath(QStringLiteral("XDG_STATE_HOME/velmo/app.log"));
        const bool up = test::waitUntil(
            [&] {
                QFile f(log);
                return f.open(QIODevice::ReadOnly) && f.readAll().contains("launch finished");
            },
            60000);
        for (const QString& key : e.keys())
            envText.push_back((key + QLatin1Char('=') + e.value(key)).toStdString());
        for (auto& s : envText)
            env.push_back(s.data());
        env.push_back(nullptr);
        return up;
    }
    ~RunningInstance() {
        if (app.state() != QProcess::NotRunning) {
            app.terminate();
            if (!app.waitForFinished(15000))
                app.kill();
        }
    }
};

// The engine's clean stop after a request: from the stop until its log says it stopped.
std::vector<double> engineStops(int n) {
    std::vector<double> out;
    QTemporaryDir dir;
    qputenv("VELMO_ENGINE_BIN", QDir(binDir).filePath(QStringLiteral("velmo-engine")).toUtf8());
    qputenv("VELMO_ROOT", dir.filePath(QStringLiteral("root")).toUtf8());
    qputenv("XDG_STATE_HOME", dir.filePath(QStringLiteral("state")).toUtf8());
    const auto stoppedCount = [] {
        QFile f(EngineLaunch::logPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).count(QStringLiteral("engine stopped")) : 0;
    };
    for (int i = 0; i < n; ++i) {
        VirtualClock clock;
        auto engine = std::make_unique<EngineProcess>(&clock);
        engine->start();
        if (!test::waitUntil([&] { return engine->isReady() || engine->state().isFailed(); }, 30000) ||
            !engine->isReady()) {
            std::fprintf(stderr, "engine did not start\n");
            break;
        }
        test::runTask(engine->client()->indexState());
        const int before = stoppedCount();
        QElapsedTimer t;
        t.start();
        engine->stop();
        engine.reset();  // the app's wait for its child
        if (!test::waitUntil([&] { return stoppedCount() > before; }, 10000))
            break;
        out.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    std::printf("load average before: %s\n", qPrintable(loadAverage()));
    report("velmo --version", runs(n, QStringLiteral("velmo"), {"--version"}));
    report("velmo --help", runs(n, QStringLiteral("velmo"), {"--help"}));
    report("velmo-app --version (whole program loaded)", runs(n, QStringLiteral("velmo-app"), {"--version"}));
    {
        RunningInstance first;
        if (first.start())
            report("velmo --help while another instance runs",
                   runs(n, QStringLiteral("velmo"), {"--help"}, first.env.data()));
        else
            std::printf("%-44s  the first instance did not start\n", "velmo --help while another instance runs");
    }
    report("engine clean stop after a request", engineStops(std::min(n, 10)));
    std::printf("load average after: %s\n", qPrintable(loadAverage()));
    return 0;
}
