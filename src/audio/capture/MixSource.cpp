/*
 * Two capture callbacks append 16 kHz blocks to a shared pair of buffers, and a timer that rearms
 * itself takes equal lengths off the front of both and feeds them to the Utterancer as one pair.
 * The lock inside the shared buffers is where the capture side and the mixing step meet. Starting
 * goes in a fixed order: meeting audio, then microphone, then timer. A stop or the destruction of
 * the mixer may come while either start is awaited, so both are checked after each wait.
 */
#include "audio/capture/MixSource.h"

#include "audio/capture/AudioError.h"
#include "audio/capture/CallAudio.h"
#include "audio/capture/MicSource.h"
#include "audio/cutting/Utterancer.h"
#include "platform/Log.h"

namespace velmo {

namespace {

// Forwards to a MicSource held by value, so the mixer depends on the narrow Mic interface alone
// and the second constructor can be given a different channel.
class MicChannel final : public MixSource::Mic {
public:
    explicit MicChannel(Clock* clock) : mic_(clock) {}
    QCoro::Task<void> start(Utterancer* utterancer, bool waitForDevice) override {
        return mic_.start(utterancer, waitForDevice);
    }
    void stop() override { mic_.stop(); }
    void setPaused(bool paused) override { mic_.setPaused(paused); }
    void setOnSamples(SamplesHandler handler) override { mic_.setOnSamples(std::move(handler)); }
    void setOnInput(std::function<void(bool)> handler) override { mic_.setOnInput(std::move(handler)); }

private:
    MicSource mic_;
};

}  // namespace

std::unique_ptr<MixSource::Mic> MixSource::microphone(Clock* clock) { return std::make_unique<MicChannel>(clock); }

MixSource::MixSource(Clock* clock, QObject* parent) : MixSource(microphone(clock), CallAudio::make(), clock, parent) {}

MixSource::MixSource(std::unique_ptr<Mic> mic, std::unique_ptr<CallAudioSource> system, Clock* clock, QObject* parent)
    : QObject(parent), clock_(clock), mic_(std::move(mic)), system_(std::move(system)) {}

MixSource::~MixSource() { stop(); }

void MixSource::setPaused(bool paused) {
    paused_ = paused;
    mic_->setPaused(paused);
    system_->setPaused(paused);
}

QCoro::Task<void> MixSource::start(Utterancer* utterancer) {
    stopped_ = false;
    // The sample handlers hold the buffers weakly: a block that arrives after the mixer is gone
    // finds nothing to lock and is dropped, while a block being inserted keeps the buffers alive
    // until it is done.
    std::weak_ptr<Buffers> weak = buffers_;
    mic_->setOnSamples([weak](std::span<const float> block) {
        if (auto b = weak.lock()) {
            std::lock_guard guard(b->lock);
            b->mic.insert(b->mic.end(), block.begin(), block.end());
        }
    });
    QPointer<MixSource> self(this);
    mic_->setOnInput([self](bool available) {
        if (self && self->onInput_)
            self->onInput_(available);
    });
    system_->setOnSamples([weak](std::span<const float> block) {
        if (auto b = weak.lock()) {
            std::lock_guard guard(b->lock);
            b->sys.insert(b->sys.end(), block.begin(), block.end());
        }
    });

    // The meeting audio first: when it cannot start, nothing else has been started.
    auto systemStart = system_->start(utterancer);
    co_await std::move(systemStart);
    // A stop() during the wait reached the children before this start had finished, so they are
    // stopped once more. With the mixer destroyed, no member may be touched.
    if (!self || stopped_) {
        if (self)
            stopChildren();
        co_return;
    }

    bool denied = false;
    try {
        auto micStart = mic_->start(utterancer, true);
        co_await std::move(micStart);
    } catch (const PlatformError& error) {
        // Only a refused permission is survivable: the call goes on alone and mix() fills the
        // empty microphone side with silence.
        if (!AudioError::is(error, AudioError::micPermissionDenied)) {
            // Nobody else knows the meeting audio runs: stop it before failing.
            if (self)
                stopChildren();
            throw;
        }
        denied = true;
    } catch (...) {
        if (self)
            stopChildren();
        throw;
    }
    if (!self)
        co_return;
    if (stopped_) {
        stopChildren();
        co_return;
    }
    if (denied) {
        Log::info(QStringLiteral("microphone not allowed: listening to the call only"));
        if (onInput_)
            onInput_(false);
    }
    utterancer_ = utterancer;
    schedule();
}

void MixSource::schedule() {
    if (stopped_)
        return;
    QPointer<MixSource> self(this);
    // One shot per tick. The next is armed after mix() returns, so a slow step delays later ones
    // instead of letting them pile up.
    timer_ = clock_->callAfter(tickMs, [self] {
        if (!self)
            return;
        // Cleared before mixing, because this timer has fired and a stop() from within mix() must
        // not cancel it.
        self->timer_ = 0;
        if (self->stopped_)
            return;
        self->mix();
        self->schedule();
    });
}

void MixSource::stopChildren() {
    mic_->stop();
    system_->stop();
}

void MixSource::stop() {
    // Set first, so that a start() still waiting sees it on resuming and never arms the timer.
    stopped_ = true;
    if (timer_ != 0) {
        clock_->cancel(timer_);
        timer_ = 0;
    }
    stopChildren();
}

// With 40000 samples in a and 5000 in b the lead is 35000, over the limit of 32000: 30200 are
// dropped and a keeps 9800, a lead of 4800. A lead of exactly 32000 is left alone. The limit must
// stay above keptLead, or the unsigned subtraction would wrap.
size_t MixSource::trimDrift(std::vector<float>& a, std::vector<float>& b) {
    auto trim = [](std::vector<float>& longer, size_t difference) {
        const size_t drop = difference - keptLead;
        longer.erase(longer.begin(), longer.begin() + static_cast<std::ptrdiff_t>(drop));
        return drop;
    };
    if (a.size() > b.size() && a.size() - b.size() > driftLimit)
        return trim(a, a.size() - b.size());
    if (b.size() > a.size() && b.size() - a.size() > driftLimit)
        return trim(b, b.size() - a.size());
    return 0;
}

void MixSource::mix() {
    Utterancer* utterancer = utterancer_.data();
    if (!utterancer)
        return;
    std::vector<float> micBlock;
    std::vector<float> callBlock;
    {
        std::lock_guard guard(buffers_->lock);
        auto& mic = buffers_->mic;
        auto& sys = buffers_->sys;
        // A side that delivers nothing at all is silent, not behind: it is filled before
        // any drift is measured, or a late tick would throw away the other side's sound.
        size_t n = std::min(mic.size(), sys.size());
        const size_t x = std::max(mic.size(), sys.size());
        // With an empty microphone buffer and 5600 call samples, 5600 zeros are added and both
        // sides go out whole. At exactly 4800 it still waits, since the empty side may only be
        // late.
        if (n == 0 && x > oneSidedFlush) {
            mic.resize(x, 0.0f);
            sys.resize(x, 0.0f);
            n = x;
        } else if (n == 0) {
            return;
        } else {
            const size_t dropped = trimDrift(mic, sys);
            if (dropped > 0)
                Log::info(QStringLiteral("mix: one side ran ") + QString::number(dropped) +
                          QStringLiteral(" samples ahead, dropped its oldest"));
            n = std::min(mic.size(), sys.size());
        }
        // The longer side's surplus stays in its buffer for the next tick.
        micBlock.assign(mic.begin(), mic.begin() + static_cast<std::ptrdiff_t>(n));
        callBlock.assign(sys.begin(), sys.begin() + static_cast<std::ptrdiff_t>(n));
        mic.erase(mic.begin(), mic.begin() + static_cast<std::ptrdiff_t>(n));
        sys.erase(sys.begin(), sys.begin() + static_cast<std::ptrdiff_t>(n));
    }
    // Called after the lock is released, so the Utterancer's work does not hold up the capture
    // callbacks.
    utterancer->feedMix(micBlock, callBlock);
}

}  // namespace velmo
