// Meeting audio against the test session's PulseAudio: speech played by another program
// into the default sink reaches the Utterancer as the meeting side (`them`), speech into the
// microphone pipe as the user's side (`me`); the probe hears its chime on the default sink
// and not on another one; no capture stream of ours outlives a start that failed.
// ctest-labels: pulse
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include "audio/capture/AudioError.h"
#include "audio/capture/CallAudio.h"
#include "audio/capture/CallAudioProbe.h"
#include "audio/capture/MixSource.h"
#include "audio/capture/ProcessTapSource.h"
#include "audio/capture/PulseContext.h"
#include "audio/capture/SystemAudioSource.h"
#include "audio/cutting/Utterancer.h"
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

bool run(const QString& program, const QStringList& args, QString* out = nullptr, int timeoutMs = 15000) {
    QProcess p;
    p.start(program, args);
    const bool ok = p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return ok;
}

using velmo::test::LogWatch;

// Recording streams this process holds on the server.
int ourCaptureStreams() {
    QString out;
    if (!run(QStringLiteral("pactl"), {"list", "source-outputs"}, &out))
        return -1;
    const QString mark = QStringLiteral("application.process.id = \"%1\"").arg(::getpid());
    return static_cast<int>(out.count(mark));
}

class FailingMic final : public MixSource::Mic {
public:
    QCoro::Task<void> start(Utterancer*, bool) override {
        throw AudioError::make(AudioError::formatUnconvertible, QStringLiteral("마이크 형식을 바꾸지 못했어요."));
        co_return;
    }
    void stop() override {}
    void setPaused(bool) override {}
    void setOnSamples(SamplesHandler) override {}
    void setOnInput(std::function<void(bool)>) override {}
};

// Writes 16-bit samples into a FIFO from a thread at the pace of a real microphone (the
// pipe source passes on whatever arrives at once, and a burst of seconds would read as drift).
std::thread writeToFifo(const QString& fifo, const QByteArray& pcm) {
    return std::thread([path = fifo.toStdString(), pcm] {
        const int fd = ::open(path.c_str(), O_WRONLY);
        if (fd < 0)
            return;
        constexpr qsizetype chunk = 1600;  // 50 ms
        qsizetype at = 0;
        while (at < pcm.size()) {
            const qsizetype end = std::min(pcm.size(), at + chunk);
            while (at < end) {
                const ssize_t n = ::write(fd, pcm.constData() + at, static_cast<size_t>(end - at));
                if (n <= 0) {
                    ::close(fd);
                    return;
                }
                at += n;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::close(fd);
    });
}

}  // namespace

class ProcessTapTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString speech_;      // speech with silence around it, as espeak-ng makes it
    QString speech16k_;   // the same at 16 kHz mono
    QString otherSink_;
    QString otherModule_;

    // Plays a file from another program while our event loop keeps running (the tap
    // follows new applications and hands blocks over on the main thread).
    static std::unique_ptr<QProcess> play(const QString& file) {
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral("paplay"), {file});
        p->waitForStarted(5000);
        return p;
    }
    static bool finish(QProcess& p) {
        waitUntil([&] { return p.state() == QProcess::NotRunning; }, 20000);
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    static bool allCarry(const QList<Utterancer::Utterance>& got, Speaker speaker) {
        for (const auto& u : got)
            if (u.speaker != speaker)
                return false;
        return !got.isEmpty();
    }

private slots:
    void initTestCase() {
        ::signal(SIGPIPE, SIG_IGN);  // a pipe source that went away is a failed write, not our end
        PulseContext probe;
        if (!probe.connect(1500))
            QSKIP("no PulseAudio server answers");
        if (QStandardPaths::findExecutable("espeak-ng").isEmpty() || QStandardPaths::findExecutable("sox").isEmpty() ||
            QStandardPaths::findExecutable("paplay").isEmpty())
            QSKIP("espeak-ng, sox and paplay are needed");
        const QString raw = dir_.filePath("raw.wav");
        QVERIFY(run("espeak-ng", {"-w", raw, "Hello everyone, the meeting can begin now."}));
        speech_ = dir_.filePath("speech.wav");
        speech16k_ = dir_.filePath("speech16k.wav");
        // Silence before and after: the cutter ends an utterance after 0.7 s of quiet.
        QVERIFY(run("sox", {raw, speech_, "pad", "0.3", "1.5"}));
        QVERIFY(run("sox", {speech_, "-r", "16000", "-c", "1", "-b", "16", speech16k_}));
        otherSink_ = QStringLiteral("velmotest_other_%1").arg(::getpid());
        QVERIFY(run("pactl", {"load-module", "module-null-sink", "sink_name=" + otherSink_}, &otherModule_));
    }

    void cleanupTestCase() {
        if (!otherModule_.isEmpty())
            run("pactl", {"unload-module", otherModule_});
    }

    void meetingAudioCarriesThem() {
        Utterancer cutter;
        QList<Utterancer::Utterance> got;
        cutter.onUtterance = [&](const Utterancer::Utterance& u) { got.append(u); };
        MixSource mix(MixSource::microphone(Clock::system()), std::make_unique<ProcessTapSource>(), Clock::system());
        test::runTask(mix.start(&cutter));
        auto player = play(speech_);
        QVERIFY(waitUntil([&] { return !got.isEmpty(); }, 30000));
        QVERIFY(finish(*player));
        mix.stop();
        QVERIFY2(allCarry(got, Speaker::them), qPrintable(QString::number(got.size())));
        QCOMPARE(ourCaptureStreams(), 0);
    }

    void microphoneSpeechCarriesMe() {
        // A pipe source of our own as the default input (restored afterwards).
        const QString fifo = dir_.filePath("mic.fifo");
        const QString name = QStringLiteral("velmotest_callmic_%1").arg(::getpid());
        QString module;
        QVERIFY(run("pactl", {"load-module", "module-pipe-source", "source_name=" + name, "file=" + fifo, "format=s16le",
                              "rate=16000", "channels=1"},
                    &module));
        QString oldDefault;
        run("pactl", {"get-default-source"}, &oldDefault);
        QVERIFY(run("pactl", {"set-default-source", name}));
        auto restore = qScopeGuard([&] {
            if (!oldDefault.isEmpty())
                run("pactl", {"set-default-source", oldDefault});
            run("pactl", {"unload-module", module});
        });
        QFile file(speech16k_);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray pcm = file.readAll().mid(Wav::headerSize);
        Utterancer cutter;
        QList<Utterancer::Utterance> got;
        cutter.onUtterance = [&](const Utterancer::Utterance& u) { got.append(u); };
        LogWatch log;
        MixSource mix(MixSource::microphone(Clock::system()), std::make_unique<ProcessTapSource>(), Clock::system());
        test::runTask(mix.start(&cutter));
        std::thread writer = writeToFifo(fifo, pcm);
        auto joined = qScopeGuard([&] { writer.join(); });  // before the pipe goes away
        QVERIFY2(waitUntil([&] { return !got.isEmpty(); }, 30000), qPrintable(log.lines().join(" | ")));
        mix.stop();
        QVERIFY2(allCarry(got, Speaker::me), qPrintable(QString::number(got.size())));
    }

    void tapAloneFeedsTheMeetingSide() {
        QTemporaryDir home;
        UserDefaults defaults(home.filePath("defaults.json"));
        Utterancer cutter;
        QList<Utterancer::Utterance> got;
        cutter.onUtterance = [&](const Utterancer::Utterance& u) { got.append(u); };
        LogWatch log;
        ProcessTapSource tap(&defaults);
        test::runTask(tap.start(&cutter));
        QCOMPARE(log.starting("call tap: ").size(), 1);
        QVERIFY(log.starting("call tap: ").first().endsWith(" ch, self out"));
        auto player = play(speech_);
        QVERIFY(waitUntil([&] { return !got.isEmpty(); }, 30000));
        QVERIFY(finish(*player));
        // The first audible block counted as permission.
        QVERIFY(waitUntil([&] { return CallAudio::lastState(defaults) == CallAudioState::granted; }, 30000));
        tap.stop();
        QVERIFY(allCarry(got, Speaker::them));
        QCOMPARE(ourCaptureStreams(), 0);
        tap.stop();  // twice is harmless
    }

    void screenCaptureHearsTheOutputAndDumpsIt() {
        const QString dump = dir_.filePath("dump.f32");
        Utterancer cutter;
        QList<Utterancer::Utterance> got;
        cutter.onUtterance = [&](const Utterancer::Utterance& u) { got.append(u); };
        size_t delivered = 0;
        LogWatch log;
        SystemAudioSource source(dump);
        QVERIFY(source.dumping());
        std::mutex m;
        source.setOnSamples([&](std::span<const float> block) {
            std::lock_guard guard(m);
            delivered += block.size();
        });
        test::runTask(source.start(&cutter));
        auto player = play(speech_);
        QVERIFY(finish(*player));
        source.stop();
        const QStringList format = log.starting("system audio: ");
        QCOMPARE(format.size(), 1);
        QVERIFY2(format.first().startsWith("system audio: 16000.0 Hz, 1 ch, flags 9, "), qPrintable(format.first()));
        QVERIFY(delivered > 16000);
        QCOMPARE(QFileInfo(dump).size(), qint64(delivered * 4));
    }

    void failedMicrophoneLeavesNoCaptureRunning() {
        Utterancer cutter;
        MixSource mix(std::make_unique<FailingMic>(), std::make_unique<ProcessTapSource>(), Clock::system());
        bool threw = false;
        try {
            test::runTask(mix.start(&cutter));
        } catch (const PlatformError& e) {
            threw = e.code == AudioError::formatUnconvertible;
        }
        QVERIFY(threw);
        QVERIFY(!static_cast<ProcessTapSource&>(mix.system()).running());
        QCOMPARE(ourCaptureStreams(), 0);
    }

    void probeHearsItsChimeOnTheDefaultOutput() {
        QTemporaryDir home;
        UserDefaults defaults(home.filePath("defaults.json"));
        // A tap that leaves us out, running meanwhile, must not hear the chime.
        ProcessTapSource excluding(&defaults);
        float excludedPeak = 0;
        excluding.setOnLevel([&](float l) { excludedPeak = std::max(excludedPeak, l); });
        excluding.setOnSamples([](std::span<const float>) {});
        excluding.open();
        LogWatch log;
        CallAudioProbe::Options options;
        options.defaults = &defaults;
        // Heard within the probe's two chimes (on a loaded machine the tap can come up after
        // the first has played): a probe that heard neither would say denied.
        const CallAudioState state = test::runTask(CallAudioProbe::run(0.003f, options));
        QCOMPARE(state, CallAudioState::granted);
        const QStringList lines = log.starting("call audio probe: ");
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith("call audio probe: granted, peak 0.0"), qPrintable(lines.first()));
        QVERIFY(lines.first().mid(QStringLiteral("call audio probe: granted, peak ").size()).toFloat() > 0.003f);
        QCOMPARE(CallAudio::lastState(defaults), CallAudioState::granted);
        QCOMPARE(excluding.followedStreams(), 0);
        QCOMPARE(excludedPeak, 0.0f);
        excluding.stop();
        QCOMPARE(ourCaptureStreams(), 0);
    }

    void probeStaysSilentWhenTheChimeGoesElsewhere() {
        QTemporaryDir home;
        UserDefaults defaults(home.filePath("defaults.json"));
        LogWatch log;
        CallAudioProbe::Options options;
        options.defaults = &defaults;
        options.chimeSink = otherSink_;
        const CallAudioState state = test::runTask(CallAudioProbe::run(0.003f, options));
        QCOMPARE(state, CallAudioState::silent);
        QCOMPARE(log.starting("call audio probe: "), QStringList({"call audio probe: silent, peak 0.0"}));
        QCOMPARE(CallAudio::lastState(defaults), CallAudioState::silent);
        QCOMPARE(ourCaptureStreams(), 0);
    }
};

VELMO_TEST_CLASS(ProcessTapTest)
#include "ProcessTapTest.moc"
