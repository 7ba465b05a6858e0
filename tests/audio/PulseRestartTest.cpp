// The meeting audio against a sound server of the test's own, which the test stops and
// starts again: the per-application tap and the output monitor hear sound again once it is
// back and log the loss and the return; the tap hears applications playing to a second
// sink too. A private server, so no other test loses its sound.
// ctest-labels: pulse
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cmath>
#include <csignal>
#include <sys/stat.h>

#include "audio/capture/ProcessTapSource.h"
#include "audio/capture/PulseContext.h"
#include "audio/capture/SystemAudioSource.h"
#include "audio/cutting/Wav.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "support/TaskTestUtil.h"
#include "support/LogWatch.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::waitUntil;

namespace {

using velmo::test::LogWatch;

// Counts the audible samples a source hands over.
struct Heard {
    // Atomic so that the handler may add to it from another thread than the one on which the test
    // polls and resets it.
    std::atomic<long> loud{0};
    // The returned handler points back to this object, so the object must stay in place for as
    // long as a source can call it. A block is counted in a local first, which leaves one atomic
    // addition per block.
    SamplesHandler handler() {
        return [this](std::span<const float> block) {
            long n = 0;
            for (float v : block)
                n += std::fabs(v) > 0.01f;
            loud += n;
        };
    }
};

}  // namespace

class PulseRestartTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString runtime_;
    QString tone_;
    // Null until startServer() first runs. Each later start replaces the object, after
    // stopServer() has ended the process it held.
    std::unique_ptr<QProcess> server_;

    // Environment for the child processes. PULSE_SERVER must name the same socket that
    // startServer() has the server open, and HOME inside the temporary directory keeps the user's
    // own sound settings out of play.
    QProcessEnvironment env() const {
        auto e = QProcessEnvironment::systemEnvironment();
        e.insert("XDG_RUNTIME_DIR", runtime_);
        e.insert("HOME", runtime_);
        e.insert("PULSE_SERVER", "unix:" + runtime_ + "/native");
        return e;
    }

    // A started process does not listen yet, so success means that a fresh PulseContext could
    // connect within 10 s. That probe finds the server through this process's own PULSE_SERVER,
    // which must therefore be set before the first call.
    bool startServer() {
        server_ = std::make_unique<QProcess>();
        // Off the session bus: the session's own server holds the bus name a second one wants.
        QProcessEnvironment e = env();
        e.remove("DBUS_SESSION_BUS_ADDRESS");
        server_->setProcessEnvironment(e);
        server_->setProcessChannelMode(QProcess::MergedChannels);
        // Staying in the foreground keeps the server the direct child whose process id
        // stopServer() kills. With -n no default modules load, so "spk" is the only sink at first,
        // and without an idle limit the server stays up while no client is connected.
        server_->start("pulseaudio", {"--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no",
                                      "--load=module-native-protocol-unix auth-anonymous=1 socket=" + runtime_ + "/native",
                                      "--load=module-null-sink sink_name=spk"});
        if (!server_->waitForStarted(5000))
            return false;
        return waitUntil([] { PulseContext c; return c.connect(300); }, 10000);
    }

    void stopServer() {
        // The state check matters beyond saving work: processId() is 0 for a process that is not
        // running, and kill(0, ...) would signal the test's own process group.
        if (server_ && server_->state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(server_->processId()), SIGKILL);
            server_->waitForFinished(5000);
        }
    }

    bool pactl(const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env());
        p.start("pactl", args);
        return p.waitForFinished(10000) && p.exitCode() == 0;
    }

    // Returns while the tone is still playing. The caller must hold on to the result, because
    // destroying a QProcess kills a player that is still running.
    std::unique_ptr<QProcess> play(const QStringList& extra = {}) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env());
        p->start("paplay", extra + QStringList{tone_});
        p->waitForStarted(5000);
        return p;
    }

private slots:
    void initTestCase() {
        if (QStandardPaths::findExecutable("pulseaudio").isEmpty() || QStandardPaths::findExecutable("paplay").isEmpty())
            QSKIP("pulseaudio and paplay are needed");
        runtime_ = dir_.filePath("run");
        QVERIFY(QDir().mkpath(runtime_));
        ::chmod(runtime_.toLocal8Bit().constData(), 0700);
        // Every connection of this process goes to the private server.
        qputenv("PULSE_SERVER", ("unix:" + runtime_ + "/native").toLocal8Bit());
        // Three seconds, 48,000 samples at 16 kHz. With a peak of 0.4 only the samples close to a
        // zero crossing stay under the 0.01 limit of Heard, about 1.6 %, so the 8000 the tests
        // wait for is a small part of one playback.
        std::vector<float> tone(16000 * 3);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.4f * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / 16000.0));
        tone_ = dir_.filePath("tone.wav");
        QVERIFY(Wav::write(tone_, tone));
        QVERIFY(startServer());
    }

    void cleanupTestCase() { stopServer(); }

    void tapComesBackAfterARestart() {
        LogWatch log;
        UserDefaults defaults(dir_.filePath("defaults.json"));
        ProcessTapSource tap(&defaults);
        Heard heard;
        tap.setOnSamples(heard.handler());
        tap.open();
        {
            auto player = play();
            QVERIFY(waitUntil([&] { return heard.loud > 8000; }, 30000));
            player->waitForFinished(10000);
        }
        stopServer();
        // The loss must be logged before the server is started again, so that the line about the
        // return belongs to this restart.
        QVERIFY(waitUntil([&] { return log.has("call tap: sound server lost"); }, 30000));
        QVERIFY(startServer());
        QVERIFY(waitUntil([&] { return log.has("call tap: sound server back"); }, 30000));
        // The first player has ended by now, so whatever is counted from here on was heard through
        // the new connection.
        heard.loud = 0;
        {
            auto player = play();
            QVERIFY2(waitUntil([&] { return heard.loud > 8000; }, 30000), qPrintable(log.lines().join('\n')));
            player->waitForFinished(10000);
        }
        tap.stop();
    }

    void tapHearsASecondSink() {
        QVERIFY(pactl({"load-module", "module-null-sink", "sink_name=other"}));
        UserDefaults defaults(dir_.filePath("defaults2.json"));
        ProcessTapSource tap(&defaults);
        Heard heard;
        tap.setOnSamples(heard.handler());
        tap.open();
        // The tone goes to "other" alone, so a tap listening only to "spk" would count nothing.
        auto player = play({"--device=other"});
        QVERIFY(waitUntil([&] { return heard.loud > 8000; }, 30000));
        player->waitForFinished(10000);
        tap.stop();
    }

    void outputMonitorComesBackAfterARestart() {
        LogWatch log;
        SystemAudioSource monitor;
        Heard heard;
        monitor.setOnSamples(heard.handler());
        test::runTask(monitor.start(nullptr));
        QCOMPARE(monitor.monitor(), QString("spk.monitor"));
        stopServer();
        QVERIFY(waitUntil([&] { return log.has("system audio: sound server lost"); }, 30000));
        QVERIFY(startServer());
        QVERIFY2(waitUntil([&] { return log.has("system audio: sound server back, listening on spk.monitor"); }, 30000),
                 qPrintable(log.lines().join('\n')));
        // Nothing was played before the restart, so the counter needs no reset here.
        auto player = play();
        QVERIFY(waitUntil([&] { return heard.loud > 8000; }, 30000));
        player->waitForFinished(10000);
        // A new default output is followed.
        QVERIFY(pactl({"load-module", "module-null-sink", "sink_name=desk"}));
        QVERIFY(pactl({"set-default-sink", "desk"}));
        QVERIFY(waitUntil([&] { return monitor.monitor() == "desk.monitor"; }, 30000));
        // Read without waiting: the line has to be in the log by the time monitor() names the new
        // sink.
        QVERIFY(log.has("system audio: default output now desk"));
        monitor.stop();
    }
};

VELMO_TEST_CLASS(PulseRestartTest)
#include "PulseRestartTest.moc"
