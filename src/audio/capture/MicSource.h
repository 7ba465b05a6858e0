#pragma once
// The microphone: captures the default PulseAudio source, converts every block to 16 kHz mono
// float and hands it to the Utterancer on the main thread (or to onSamples on the capture
// thread), and follows changes of the default source while it runs. Monitors of outputs and
// our own call-sound devices never count as microphones.
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "audio/capture/MicWatching.h"
#include "audio/cutting/Samples.h"
#include "audio/capture/SoundSource.h"
#include "platform/Clock.h"
#include "platform/PlatformError.h"

namespace velmo {

class Utterancer;
class PulseContext;
class PulseCapture;
class Resampler;

class MicSource final : public QObject, public SoundSource, public MicWatching {
    Q_OBJECT
public:
    // Names of our own call-sound devices start with this; they are never a microphone.
    static constexpr const char* callSoundPrefix = "ai.velmo.call-sound.";
    static constexpr int bufferFrames = 4096;     // capture block at the device's rate
    static constexpr qint64 retapDelayMs = 500;   // a burst of device changes leads to one re-tap
    static constexpr qint64 reconnectMs = 2000;   // while the sound server is away

    explicit MicSource(Clock* clock = Clock::system(), QObject* parent = nullptr);
    ~MicSource() override;

    // SoundSource: start(u) is start(u, false).
    QCoro::Task<void> start(Utterancer* utterancer) override;
    // waitForDevice: a missing microphone is no error; the source watches and reports one
    // once it is connected (onInput(false) now, onInput(true) then).
    QCoro::Task<void> start(Utterancer* utterancer, bool waitForDevice);
    void stop() override;
    bool paused() const override { return paused_.load(); }
    void setPaused(bool paused) override { paused_.store(paused); }

    // MicWatching
    void setOnInput(std::function<void(bool)> handler) override { onInput_ = std::move(handler); }
    // Set before start: blocks then go here on the capture thread instead of to the Utterancer.
    void setOnSamples(SamplesHandler handler);

    // The server's default source when it is a real microphone: present, not a monitor of
    // an output, not our own call-sound device. `defaultSource` receives the default's
    // name whatever it is. Blocks until the server answers; not on the pulse thread.
    static std::optional<QString> realMicrophone(PulseContext& pulse, QString* defaultSource = nullptr);

    // The one "no microphone" error (domain "velmo", code 4).
    static PlatformError noInput();

    bool tapping() const { return tapping_; }
    bool watching() const { return watching_; }
    // The PulseAudio source being captured, empty when not tapping.
    QString device() const { return device_; }

private:
    void tap();  // throws PlatformError
    void untap();
    void unwatch();
    void inputChanged();
    void moveTap();
    void reconnectLater();
    void deliver(const std::vector<float>& samples);
    void pulseEvent(int event, quint32 index);
    // The default source when it is a real microphone (not a monitor, not our own device).
    std::optional<QString> realDefaultInput();

    Clock* clock_;
    QPointer<Utterancer> utterancer_;
    bool tapping_ = false;
    bool outageLogged_ = false;  // "microphone: no input" said for the outage under way
    bool watching_ = false;
    Clock::TimerId retap_ = 0;
    std::atomic<bool> paused_{false};
    std::function<void(bool)> onInput_;
    std::mutex samplesMutex_;
    SamplesHandler onSamples_;
    QString device_;
    QString lastDefault_;
    quint32 sourceIndex_ = 0xffffffffu;
    std::unique_ptr<PulseContext> pulse_;
    std::unique_ptr<PulseCapture> capture_;
    std::unique_ptr<Resampler> resampler_;
};

}  // namespace velmo
