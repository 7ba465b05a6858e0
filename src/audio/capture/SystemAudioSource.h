#pragma once
// The computer's whole sound output, heard through the default sink's monitor at 16 kHz
// mono. It follows a change of the default output and comes back after the sound server
// restarts. It cannot leave our own sound out, which is why the per-application tap is the
// default choice. Given a dump path (the launch flag "--dump-audio <path>"), every delivered sample is
// also written to that file as raw 32-bit little-endian floats.
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "audio/capture/CallAudioSource.h"

namespace velmo {

class Clock;
class PulseContext;
class PulseCapture;
class Utterancer;

class SystemAudioSource final : public QObject, public CallAudioSource {
    Q_OBJECT
public:
    static constexpr int blockFrames = 1600;  // 0.1 s
    // The format flags of our blocks: 32-bit float (1) and packed (8).
    static constexpr unsigned formatFlags = 9;
    static constexpr qint64 reconnectMs = 500;  // while the sound server is away

    // With `dumpPath`, every captured block is also written there as raw float samples
    // (the shell's "--dump-audio" flag). `clock` times the reconnects (the system's).
    explicit SystemAudioSource(std::optional<QString> dumpPath = std::nullopt, QObject* parent = nullptr,
                               Clock* clock = nullptr);
    ~SystemAudioSource() override;

    QCoro::Task<void> start(Utterancer* utterancer) override;
    void stop() override;
    bool paused() const override { return paused_.load(); }
    void setPaused(bool paused) override { paused_.store(paused); }
    void setOnSamples(SamplesHandler handler) override;
    void setOnError(std::function<void(const QString&)> handler) override;

    bool dumping() const { return dump_ != nullptr; }
    bool running() const { return capture_ != nullptr; }
    // The monitor source being captured (empty while the server is away).
    QString monitor() const { return monitor_; }

    // Interleaved float frames to mono (each frame the mean of its channels); nothing when
    // the block is not float.
    static std::optional<std::vector<float>> floats(const float* data, size_t frames, int channels, unsigned flags);

private:
    void take(const float* data, size_t frames, int channels);
    bool openCapture(QString* why);
    void pulseEvent(int event);
    void streamTrouble();
    void serverLost();
    void reconnectLater();
    void reportStop(const QString& why);

    Clock* clock_;
    QString monitor_;
    bool serverLost_ = false;
    quint64 reconnect_ = 0;  // Clock::TimerId

    std::atomic<bool> paused_{false};
    std::mutex handlerMutex_;
    SamplesHandler onSamples_;
    std::function<void(const QString&)> onError_;
    QPointer<Utterancer> utterancer_;
    bool loggedFormat_ = false;
    std::unique_ptr<QFile> dump_;
    std::unique_ptr<PulseContext> pulse_;
    std::unique_ptr<PulseCapture> capture_;
};

}  // namespace velmo
