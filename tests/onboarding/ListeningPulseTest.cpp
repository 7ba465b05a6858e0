// ctest-labels: pulse
// The listen step against the test session's PulseAudio: the level meter hears a tone
// written into a pipe microphone, a monitor made the default input is no microphone and
// moves the meter with it, and the call-audio probe hears its chime on the null sink.
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <csignal>
#include <numbers>

#include "audio/capture/CallAudio.h"
#include "audio/capture/PulseContext.h"
#include "onboarding/OnboardingModel.h"
#include "platform/Preferences.h"
#include "platform/UserDefaults.h"
#include "support/PulseTools.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

class ListeningPulseTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString fifo_;
    QString mic_;
    QString monitor_;
    QString oldDefault_;
    test::PulseModules modules_;

    std::unique_ptr<OnboardingModel> model(UserDefaults& defaults) {
        auto services = OnboardingModel::Services::system({"velmo"});
        return std::make_unique<OnboardingModel>(nullptr, services, &defaults);
    }

private slots:
    void initTestCase() {
        ::signal(SIGPIPE, SIG_IGN);
        PulseContext probe;
        if (!probe.connect(1500))
            QSKIP("no PulseAudio server answers");
        const QString tag = QString::number(::getpid());
        mic_ = "velmotest_listen_mic_" + tag;
        const QString sink = "velmotest_listen_out_" + tag;
        monitor_ = sink + ".monitor";
        fifo_ = dir_.filePath("mic.fifo");
        QVERIFY(!modules_.load({"module-pipe-source", "source_name=" + mic_, "file=" + fifo_, "format=s16le", "rate=16000", "channels=1"})
                     .isEmpty());
        QVERIFY(!modules_.load({"module-null-sink", "sink_name=" + sink}).isEmpty());
        oldDefault_ = pactl({"get-default-source"});
    }
    void init() { pactl({"set-default-source", mic_}); }
    void cleanupTestCase() {
        if (!oldDefault_.isEmpty())
            pactl({"set-default-source", oldDefault_});
        modules_.unloadAll();
    }

    // A tone of RMS 0.05 reads as level 0.6 and is a voice.
    void meterHearsTheMicrophone() {
        QTemporaryDir home;
        UserDefaults defaults(home.filePath("defaults.json"));
        auto m = model(defaults);
        QVERIFY(m->micConnected());
        m->turnOnMic();
        QVERIFY(m->meterRunning());
        QCOMPARE(m->meterDevice(), mic_);
        m->startMeter();  // one meter at a time
        QCOMPARE(m->meterDevice(), mic_);

        std::vector<float> tone(16000 * 3);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<float>(0.05 * std::numbers::sqrt2 * std::sin(2 * std::numbers::pi * 440 * double(i) / 16000));
        writeToFifo(fifo_, tone);
        QVERIFY2(waitUntil([&] { return std::abs(m->level() - 0.6f) < 0.02f; }, 30000), qPrintable(QString::number(m->level())));
        QVERIFY(m->heardVoice());
        m->stopMeter();
        QVERIFY(!m->meterRunning());
        QCOMPARE(m->level(), 0.0f);
        QVERIFY(m->heardVoice());
    }

    // A monitor made the default input is no microphone; the running meter follows it.
    void monitorAsDefaultIsNoMicrophone() {
        QTemporaryDir home;
        UserDefaults defaults(home.filePath("defaults.json"));
        auto m = model(defaults);
        m->startMeter();
        QCOMPARE(m->meterDevice(), mic_);
        pactl({"set-default-source", monitor_});
        QVERIFY(waitUntil([&] { return !m->micConnected(); }, 30000));
        QVERIFY(waitUntil([&] { return m->meterDevice() == monitor_; }, 30000));
        pactl({"set-default-source", mic_});
        QVERIFY(waitUntil([&] { return m->micConnected() && m->meterDevice() == mic_; }, 30000));
        m->stopMeter();
    }

    // The probe plays its chime on the default output and hears it: granted, and stored.
    void probeOnTheNullSinkIsGranted() {
        QTemporaryDir home;
        UserDefaults defaults(home.filePath("defaults.json"));
        auto m = model(defaults);
        runTask(m->turnOnCallAudio());
        QCOMPARE(m->callAudio(), CallAudioState::granted);
        QVERIFY(!m->probing());
        QCOMPARE(CallAudio::lastState(defaults), CallAudioState::granted);
        QVERIFY(m->diagnosticsText().contains("\n마지막 확인 들림 · "));
    }
};

VELMO_TEST_CLASS(ListeningPulseTest)
#include "ListeningPulseTest.moc"
