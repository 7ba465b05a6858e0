#include "audio/capture/CallAudioProbe.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <vector>

#include "audio/capture/CallAudio.h"
#include "audio/capture/ProcessTapSource.h"
#include "audio/capture/PulseContext.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/PlatformError.h"
#include "platform/UserDefaults.h"

namespace velmo {

namespace {

// The highest level seen; written on the capture thread, read by the probe.
struct Peak {
    std::mutex lock;
    float v = 0;
    float value() {
        std::lock_guard guard(lock);
        return v;
    }
};

// One chime on its own connection; stop() (or going away) ends it.
class Chime {
public:
    explicit Chime(QString sink) : sink_(std::move(sink)) {}
    ~Chime() { stop(); }

    // A failure leaves the chime silent: the probe then reports what it heard.
    void play() {
        pulse_ = std::make_unique<PulseContext>(QStringLiteral("Velmo chime"));
        if (!pulse_->connect(3000))
            return;
        QString target = sink_;
        if (target.isEmpty()) {
            if (const auto server = pulse_->serverInfo())
                target = server->defaultSink;
        }
        const auto info = pulse_->sinkInfo(target);
        const double rate = info && info->spec.rate > 0 ? info->spec.rate : 48000.0;
        const std::vector<float> samples = CallAudioProbe::chime(rate);

        PulseContext::Locker lock(*pulse_);
        pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(rate), 1};
        stream_ = pa_stream_new(pulse_->context(), "Velmo chime", &spec, nullptr);
        if (!stream_)
            return;
        pa_stream_set_state_callback(
            stream_, [](pa_stream*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); },
            pulse_->mainloop());
        const QByteArray device = sink_.toUtf8();
        if (pa_stream_connect_playback(stream_, sink_.isEmpty() ? nullptr : device.constData(), nullptr,
                                       PA_STREAM_NOFLAGS, nullptr, nullptr) < 0)
            return;
        pa_stream* s = stream_;
        pulse_->waitUntil(
            [s] {
                const auto state = pa_stream_get_state(s);
                return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
            },
            3000);
        if (pa_stream_get_state(stream_) != PA_STREAM_READY)
            return;
        pa_stream_write(stream_, samples.data(), samples.size() * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
        // Shorter than the buffer the server waits to fill: start playing now.
        if (pa_operation* op = pa_stream_trigger(stream_, nullptr, nullptr))
            pa_operation_unref(op);
    }

    void stop() {
        if (stream_) {
            PulseContext::Locker lock(*pulse_);
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
            stream_ = nullptr;
        }
        pulse_.reset();
    }

private:
    QString sink_;
    std::unique_ptr<PulseContext> pulse_;
    pa_stream* stream_ = nullptr;
};

}  // namespace

std::vector<float> CallAudioProbe::chime(double rate) {
    const auto total = static_cast<size_t>(rate * 1.1);
    std::vector<float> out(total);
    for (size_t n = 0; n < total; ++n) {
        const double t = static_cast<double>(n) / rate;
        const double omega = 2.0 * std::numbers::pi * (t < 0.5 ? 659.25 : 880.0);
        const double local = t < 0.5 ? t : t - 0.5;
        const double envelope = std::min(local * 40.0, 1.0) * std::max(1.0 - local / 0.55, 0.0);
        out[n] = static_cast<float>(envelope * std::sin(t * omega) * 0.03);
    }
    return out;
}

QCoro::Task<CallAudioState> CallAudioProbe::run(float threshold) { return run(threshold, Options{}); }

QCoro::Task<CallAudioState> CallAudioProbe::run(float threshold, Options options) {
    Clock* clock = options.clock ? options.clock : Clock::system();
    UserDefaults& defaults = options.defaults ? *options.defaults : UserDefaults::standard();

    auto tap = std::make_unique<ProcessTapSource>(&defaults, clock);
    tap->setIncludesSelf(true);  // the chime is our own sound
    auto peak = std::make_shared<Peak>();
    tap->setOnLevel([peak](float level) {
        std::lock_guard guard(peak->lock);
        peak->v = std::max(level, peak->v);
    });
    tap->setOnSamples([](std::span<const float>) {});
    try {
        tap->open();
    } catch (const PlatformError&) {
        co_return CallAudioState::unknown;  // the tap has logged why
    }

    if (peak->value() <= threshold) {
        Chime first(options.chimeSink);
        first.play();
        auto wait = clock->sleep(chimeWaitMs);
        co_await std::move(wait);
        first.stop();
    }
    if (peak->value() <= threshold) {
        auto pause = clock->sleep(pauseMs);
        co_await std::move(pause);
        Chime second(options.chimeSink);
        second.play();
        auto wait = clock->sleep(chimeWaitMs);
        co_await std::move(wait);
        second.stop();
    }
    tap->stop();

    const float heard = peak->value();
    const CallAudioState state = heard > threshold ? CallAudioState::granted : CallAudioState::silent;
    if (!options.stillWanted || options.stillWanted())
        CallAudio::record(state, defaults, *clock);
    Log::info(QStringLiteral("call audio probe: ") + rawValue(state) + QStringLiteral(", peak ") + CallAudio::decimal(heard));
    co_return state;
}

}  // namespace velmo
