#pragma once
// The sound of a remote meeting: the microphone (`me`) and the meeting application's sound
// (`them`) captured side by side into two buffers and, every 50 ms, fed to the Utterancer as
// two aligned channels of equal length. A channel that runs more than 2 s ahead loses its
// oldest samples; a channel that delivers nothing is replaced by silence once the other has
// more than 0.3 s waiting; without a usable microphone the meeting audio goes on alone.
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/capture/CallAudioSource.h"
#include "audio/capture/MicWatching.h"
#include "audio/cutting/Samples.h"
#include "audio/capture/SoundSource.h"
#include "platform/Clock.h"

namespace velmo {

class Utterancer;
class UserDefaults;

class MixSource final : public QObject, public SoundSource, public MicWatching {
    Q_OBJECT
public:
    static constexpr qint64 tickMs = 50;
    static constexpr size_t driftLimit = 32000;      // 2 s at 16 kHz
    static constexpr size_t keptLead = 4800;         // 0.3 s
    static constexpr size_t oneSidedFlush = 4800;    // more than this waiting on one side alone

    // What the mixer needs of its microphone channel (the microphone source in production).
    class Mic {
    public:
        virtual ~Mic() = default;
        // waitForDevice: a missing microphone is no error (reported through onInput).
        virtual QCoro::Task<void> start(Utterancer* utterancer, bool waitForDevice) = 0;
        virtual void stop() = 0;
        virtual void setPaused(bool paused) = 0;
        virtual void setOnSamples(SamplesHandler handler) = 0;
        virtual void setOnInput(std::function<void(bool)> handler) = 0;
    };
    // The default microphone.
    static std::unique_ptr<Mic> microphone(Clock* clock);

    // The default microphone and the meeting-audio source the stored settings choose.
    explicit MixSource(Clock* clock = Clock::system(), QObject* parent = nullptr);
    MixSource(std::unique_ptr<Mic> mic, std::unique_ptr<CallAudioSource> system, Clock* clock = Clock::system(),
              QObject* parent = nullptr);
    ~MixSource() override;

    QCoro::Task<void> start(Utterancer* utterancer) override;
    void stop() override;
    bool paused() const override { return paused_; }
    void setPaused(bool paused) override;
    void setOnInput(std::function<void(bool)> handler) override { onInput_ = std::move(handler); }

    // Drops the oldest samples of the buffer that leads the other by more than driftLimit,
    // so that it leads by keptLead afterwards; returns how many it dropped.
    static size_t trimDrift(std::vector<float>& a, std::vector<float>& b);

    // One mixing step (the timer's; public for the curious).
    void mix();
    bool running() const { return timer_ != 0; }
    CallAudioSource& system() { return *system_; }

private:
    struct Buffers {
        std::mutex lock;
        std::vector<float> mic;
        std::vector<float> sys;
    };
    void schedule();
    void stopChildren();

    Clock* clock_;
    std::unique_ptr<Mic> mic_;
    std::unique_ptr<CallAudioSource> system_;
    std::shared_ptr<Buffers> buffers_ = std::make_shared<Buffers>();
    Clock::TimerId timer_ = 0;
    QPointer<Utterancer> utterancer_;
    bool paused_ = false;
    bool stopped_ = false;
    std::function<void(bool)> onInput_ = [](bool) {};
};

}  // namespace velmo
