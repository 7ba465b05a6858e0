#pragma once
// The meeting application's sound: every other application's output, on whichever sink it
// plays, captured per application through the monitor of its sink, followed as
// applications start, stop and move, and across a restart of the sound server; summed, folded to mono and converted to 16 kHz at
// the rate the server really delivers. The first audible block of a tap that leaves our own
// sound out records "granted" and posts the heard notification.
#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "audio/capture/CallAudioSource.h"
#include "audio/capture/CallResampler.h"
#include "audio/capture/DeviceClock.h"
#include "platform/PlatformError.h"

namespace velmo {

class Clock;
class PulseContext;
class UserDefaults;
class Utterancer;

class ProcessTapSource final : public QObject, public CallAudioSource {
    Q_OBJECT
public:
    static constexpr int blockFrames = 512;        // fragment asked of each application's stream
    static constexpr double lagSeconds = 0.2;      // a stream this far behind counts as silent
    static constexpr float audibleLevel = 0.000001f;
    static constexpr qint64 reconnectMs = 500;    // while the sound server is away

    // defaults/clock: where and when the permission state is recorded (the process's store
    // and clock when absent).
    explicit ProcessTapSource(UserDefaults* defaults = nullptr, Clock* clock = nullptr, QObject* parent = nullptr);
    ~ProcessTapSource() override;

    QCoro::Task<void> start(Utterancer* utterancer) override;
    void stop() override;
    bool paused() const override { return paused_.load(); }
    void setPaused(bool paused) override { paused_.store(paused); }
    void setOnSamples(SamplesHandler handler) override;
    void setOnError(std::function<void(const QString&)> handler) override { onError_ = std::move(handler); }

    // RMS level of every captured block before conversion, on the capture thread.
    void setOnLevel(std::function<void(float)> handler) { onLevel_ = std::move(handler); }
    // Whether our own sound is heard too (the permission probe); read when opening.
    void setIncludesSelf(bool includes) { includesSelf_ = includes; }
    bool includesSelf() const { return includesSelf_; }

    // Connects to the sound server and begins following the default sink's applications.
    // Throws PlatformError (domain "velmo", code 4) with a Korean text on failure.
    void open();

    // One summed mono block at the capture rate with its time stamp (frames delivered
    // before it, monotonic ticks): measured, converted and handed on. Capture thread.
    void receive(std::span<const float> samples, double sampleTime, quint64 hostTime);

    // State for the curious (main thread).
    bool running() const { return pulse_ != nullptr; }
    int followedStreams() const;
    double captureRate() const { return captureRate_; }
    double convertingFrom() const { return resampler_.inRate(); }

    static PlatformError error(const QString& message);

private:
    struct Stream;
    void refreshSoon();
    void refresh();
    void readDefaultSink();
    void serverLost();
    void reconnectLater();
    void dropStream(quint32 index);
    void dropAllStreams();
    void takeBlock(Stream* stream, const float* data, size_t frames, int channels);
    [[noreturn]] void fail(const QString& message, int status);

    UserDefaults* defaults_;
    Clock* clock_;
    std::atomic<bool> paused_{false};
    std::mutex handlerMutex_;
    SamplesHandler onSamples_;
    std::function<void(const QString&)> onError_;
    std::function<void(float)> onLevel_;
    bool includesSelf_ = false;
    QPointer<Utterancer> utterancer_;
    CallResampler resampler_;
    DeviceClock deviceClock_;
    bool confirmed_ = false;

    std::unique_ptr<PulseContext> pulse_;
    double captureRate_ = 0;
    int captureChannels_ = 2;
    quint32 sinkIndex_ = 0xffffffffu;
    QString monitor_;
    bool refreshQueued_ = false;
    bool serverLost_ = false;
    quint64 reconnect_ = 0;  // Clock::TimerId of the next reconnect attempt

    // Per-application streams; their blocks arrive on the sound server's thread.
    mutable std::mutex streamsMutex_;
    std::map<quint32, std::unique_ptr<Stream>> streams_;
    double framesOut_ = 0;
    quint64 lastBlockHost_ = 0;
    double lastBlockSeconds_ = 0;
};

}  // namespace velmo
