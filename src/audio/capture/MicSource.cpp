/*
 * Captures the default microphone and turns each block into 16 kHz mono on the pulse thread, to be
 * handed to the samples handler there or else to the Utterancer on the main thread. start
 * connects, subscribes and calls tap. Server events and stream trouble meet in inputChanged, which
 * after a delay has moveTap take the capture down and build it anew; while no server answers,
 * reconnectLater polls instead. watching_ says the source is started, tapping_ that a capture was
 * set up, and the single timer retap_ serves both the delayed re-tap and the polling.
 */
#include "audio/capture/MicSource.h"

#include <QMetaObject>

#include "audio/capture/AudioError.h"
#include "audio/capture/PulseCapture.h"
#include "audio/capture/PulseContext.h"
#include "audio/cutting/Resampler.h"
#include "audio/cutting/Utterancer.h"
#include "platform/Log.h"

namespace velmo {

namespace {
const QString kPrefix = QString::fromLatin1(MicSource::callSoundPrefix);
}

MicSource::MicSource(Clock* clock, QObject* parent) : QObject(parent), clock_(clock) {}

MicSource::~MicSource() { stop(); }

PlatformError MicSource::noInput() {
    return AudioError::make(AudioError::noInput,
                            QStringLiteral("마이크를 찾지 못했어요. 마이크나 이어폰을 연결한 뒤 다시 시작해 주세요."));
}

void MicSource::setOnSamples(SamplesHandler handler) {
    // The capture callback holds this lock while it calls the handler, so once this returns the
    // old handler is not called again.
    std::lock_guard guard(samplesMutex_);
    onSamples_ = std::move(handler);
}

QCoro::Task<void> MicSource::start(Utterancer* utterancer) { return start(utterancer, false); }

QCoro::Task<void> MicSource::start(Utterancer* utterancer, bool waitForDevice) {
    // There is no microphone permission on this platform: capture counts as allowed.
    utterancer_ = utterancer;
    if (!pulse_)
        pulse_ = std::make_unique<PulseContext>(QStringLiteral("Velmo"));
    pulse_->connect(3000);  // no server: tap() reports no microphone
    // Takes effect now, or at the connect that follows the server's return.
    pulse_->subscribe(static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE),
                      [this](int event, quint32 index) {
                          // On the pulse thread: handled on the main thread, dropped with us.
                          QMetaObject::invokeMethod(
                              this, [this, event, index] { pulseEvent(event, index); }, Qt::QueuedConnection);
                      });
    // Set before tap, because unwatch does nothing without it and would leave the subscription in
    // place when tap throws.
    watching_ = true;
    try {
        tap();
    } catch (const PlatformError& error) {
        if (AudioError::is(error, AudioError::noInput) && waitForDevice) {
            Log::info(QStringLiteral("no microphone: listening to the call only until one is connected"));
            if (onInput_)
                onInput_(false);
            // With a connection, server events announce a new microphone; without one only polling
            // can find it.
            if (!pulse_ || !pulse_->connected())
                reconnectLater();
            co_return;
        }
        unwatch();
        throw;
    }
    co_return;
}

void MicSource::stop() {
    // Events and the timer are shut off first so that nothing taps again; then the capture ends,
    // before the context it was built on.
    unwatch();
    untap();
    pulse_.reset();
}

std::optional<QString> MicSource::realMicrophone(PulseContext& pulse, QString* defaultSource) {
    if (!pulse.connected())
        return std::nullopt;
    const auto server = pulse.serverInfo();
    if (!server || server->defaultSource.isEmpty())
        return std::nullopt;
    // Reported even if the source is rejected below, so that lastDefault_ can hold a monitor's
    // name and a later switch away from it is noticed.
    if (defaultSource)
        *defaultSource = server->defaultSource;
    if (server->defaultSource.startsWith(kPrefix))
        return std::nullopt;
    const auto info = pulse.sourceInfo(server->defaultSource);
    // A monitor hears an output, not the room; a vanished source is no microphone either.
    if (!info || info->isMonitor() || info->name.startsWith(kPrefix))
        return std::nullopt;
    return info->name;
}

std::optional<QString> MicSource::realDefaultInput() {
    if (!pulse_)
        return std::nullopt;
    return realMicrophone(*pulse_, &lastDefault_);
}

// Everything missing on the way to a usable source, from the server to its format, is thrown as
// noInput, the kind start checks for when it may wait for a device.
void MicSource::tap() {
    if (!pulse_)
        pulse_ = std::make_unique<PulseContext>(QStringLiteral("Velmo"));
    if (!pulse_->connected()) {
        if (!pulse_->connect(3000))
            throw noInput();
    }
    const auto name = realDefaultInput();
    if (!name)
        throw noInput();
    const auto info = pulse_->sourceInfo(*name);
    if (!info || info->spec.channels == 0 || info->spec.rate == 0)
        throw noInput();

    auto resampler = std::make_unique<Resampler>(static_cast<double>(info->spec.rate), 16000.0);
    if (!resampler->valid())
        throw AudioError::make(AudioError::formatUnconvertible, QStringLiteral("마이크 형식을 바꾸지 못했어요."));
    resampler_ = std::move(resampler);

    capture_ = std::make_unique<PulseCapture>(*pulse_);
    PulseCapture::Options options;
    options.device = *name;
    options.rate = info->spec.rate;
    options.channels = info->spec.channels;
    options.blockFrames = bufferFrames;
    options.streamName = QStringLiteral("Velmo microphone");
    // The pointer stays valid for the callback because untap stops the capture before it frees the
    // resampler.
    Resampler* resampler_raw = resampler_.get();
    auto onBlock = [this, resampler_raw](const float* data, size_t frames, int channels) {
        // On the pulse thread. stop()/untap() wait for this to return before they go on.
        if (paused_.load() || frames == 0)
            return;
        std::vector<float> mono(frames);
        if (channels == 1) {
            std::copy(data, data + frames, mono.begin());
        } else {
            for (size_t f = 0; f < frames; ++f) {
                float sum = 0;
                for (int c = 0; c < channels; ++c)
                    sum += data[f * static_cast<size_t>(channels) + static_cast<size_t>(c)];
                // The average and not the sum, so the mix stays in range: stereo 0.6 and 0.8
                // become 0.7, where a sum of 1.4 would clip.
                mono[f] = sum / static_cast<float>(channels);
            }
        }
        // The converter's filter can hold samples back, so a block may yield nothing yet.
        std::vector<float> out = resampler_raw->process(mono);
        if (out.empty())
            return;
        {
            std::lock_guard guard(samplesMutex_);
            if (onSamples_) {
                onSamples_(std::span<const float>(out));
                return;
            }
        }
        // The samples move into the queued call, since out ends with this callback.
        QMetaObject::invokeMethod(
            this, [this, block = std::move(out)] { deliver(block); }, Qt::QueuedConnection);
    };
    auto onTrouble = [this] {
        QMetaObject::invokeMethod(this, [this] { inputChanged(); }, Qt::QueuedConnection);
    };
    QString why;
    if (!capture_->start(options, onBlock, onTrouble, &why)) {
        capture_.reset();
        resampler_.reset();
        throw PlatformError(1, QStringLiteral("microphone capture failed: %1").arg(why));
    }
    tapping_ = true;
    device_ = *name;
    // Kept because a REMOVE event names its source by index.
    sourceIndex_ = info->index;
}

void MicSource::deliver(const std::vector<float>& samples) {
    // Blocks still on their way when the source stops are dropped with it.
    if (!watching_)
        return;
    if (Utterancer* u = utterancer_.data())
        u->feed(samples);
}

void MicSource::untap() {
    if (capture_) {
        // Waits for a running callback, which may still be using the resampler freed below.
        capture_->stop();
        capture_.reset();
    }
    resampler_.reset();
    tapping_ = false;
    device_.clear();
    sourceIndex_ = PA_INVALID_INDEX;
}

void MicSource::unwatch() {
    if (!watching_)
        return;
    watching_ = false;
    // Cancels whichever is pending, the delayed re-tap or the next look for the server.
    if (retap_ != 0) {
        clock_->cancel(retap_);
        retap_ = 0;
    }
    if (pulse_)
        pulse_->subscribe(PA_SUBSCRIPTION_MASK_NULL, nullptr);
}

void MicSource::pulseEvent(int event, quint32 index) {
    if (!watching_)
        return;
    if (event < 0) {  // the connection to the sound server broke
        inputChanged();
        return;
    }
    const int facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const int type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    // Only the loss of the recorded source matters here; a newly plugged one counts once the
    // server makes it the default, which arrives as a server event.
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
        if (pulse_ && pulse_->defaultSourceChanged(event, lastDefault_))
            inputChanged();
    } else if (facility == PA_SUBSCRIPTION_EVENT_SOURCE && type == PA_SUBSCRIPTION_EVENT_REMOVE && tapping_ &&
               index == sourceIndex_) {
        inputChanged();
    }
}

void MicSource::inputChanged() {
    if (!watching_)
        return;
    // Each further event restarts the wait, so an unplugging that reports both a removed source
    // and a new default leads to one re-tap.
    if (retap_ != 0)
        clock_->cancel(retap_);
    QPointer<MicSource> self(this);
    retap_ = clock_->callAfter(retapDelayMs, [self] {
        if (self) {
            self->retap_ = 0;
            self->moveTap();
        }
    });
}

void MicSource::moveTap() {
    if (!watching_)
        return;
    // Read before untap clears it. onInput_ hears only of transitions: unplugging the sole
    // microphone gives false, plugging it in again gives true, and moving from one microphone to
    // another gives no call.
    const bool wasTapping = tapping_;
    untap();
    try {
        tap();
        outageLogged_ = false;
        if (wasTapping) {
            Log::info(QStringLiteral("microphone: input changed, listening on"));
        } else {
            Log::info(QStringLiteral("microphone: connected, listening again"));
            if (onInput_)
                onInput_(true);
        }
    } catch (const PlatformError& error) {
        // Once per outage: the retries while the server is away would repeat it endlessly.
        if (!outageLogged_) {
            outageLogged_ = true;
            Log::info(QStringLiteral("microphone: no input (") + error.description + QStringLiteral(")"));
        }
        if (wasTapping && onInput_)
            onInput_(false);
        // watching_ is asked again because the onInput_ handler may have stopped the source.
        if (watching_ && (!pulse_ || !pulse_->connected()))
            reconnectLater();
    }
}

void MicSource::reconnectLater() {
    // Without a sound server nothing reports a change: look for it again now and then,
    // quietly, and go through the usual re-tap once it answers.
    if (retap_ != 0)
        clock_->cancel(retap_);
    QPointer<MicSource> self(this);
    retap_ = clock_->callAfter(reconnectMs, [self] {
        if (!self || !self->watching_)
            return;
        self->retap_ = 0;
        // Each failed attempt schedules the next, until a connection succeeds or unwatch cancels
        // the timer.
        if (self->pulse_ && self->pulse_->connect(1000))
            self->moveTap();
        else
            self->reconnectLater();
    });
}

}  // namespace velmo
