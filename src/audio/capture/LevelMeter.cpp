/*
 * Records the default input and turns it into a stream of loudness values: start opens a
 * connection, looks up the source and starts the capture, whose callback cuts the sound into
 * blocks on the pulse thread and queues each level to the main thread. A failed start undoes what
 * it opened, so it can simply be called again.
 */
#include "audio/capture/LevelMeter.h"

#include <QMetaObject>
#include <QPointer>
#include <cmath>
#include <vector>

#include "audio/capture/PulseCapture.h"
#include "audio/capture/PulseContext.h"

namespace velmo {

LevelMeter::LevelMeter(QObject* parent) : QObject(parent) {}

LevelMeter::~LevelMeter() { stop(); }

float LevelMeter::rms(std::span<const float> samples) {
    if (samples.empty())
        return 0;
    // Summed in double so that small squares are not lost in a long block. Samples 0.3 and -0.4
    // give the root of 0.25 / 2, about 0.354.
    double sum = 0;
    for (float s : samples)
        sum += static_cast<double>(s) * s;
    return static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size())));
}

bool LevelMeter::start() {
    if (running())
        return true;
    pulse_ = std::make_unique<PulseContext>(QStringLiteral("Velmo level"));
    if (!pulse_->connect(3000)) {
        pulse_.reset();
        return false;
    }
    const auto server = pulse_->serverInfo();
    const auto info = server ? pulse_->sourceInfo(server->defaultSource) : std::nullopt;
    if (!info || info->spec.channels == 0 || info->spec.rate == 0) {
        pulse_.reset();
        return false;
    }
    PulseCapture::Options options;
    options.device = info->name;
    options.blockFrames = blockFrames;
    options.streamName = QStringLiteral("Velmo level");
    // Channel 0 gathered into whole blocks on the pulse thread; each block's level goes to
    // the main thread, where a meter already gone drops it.
    auto pending = std::make_shared<std::vector<float>>();
    QPointer<LevelMeter> self(this);
    auto onBlock = [pending, self](const float* data, size_t frames, int channels) {
        for (size_t f = 0; f < frames; ++f) {
            // Frames are interleaved, so channel 0 of frame f in stereo sits at 2f. A delivery of
            // 1,500 frames yields one level and leaves 476 samples pending for the next.
            pending->push_back(data[f * static_cast<size_t>(channels)]);
            if (pending->size() == static_cast<size_t>(blockFrames)) {
                const float level = rms(*pending);
                pending->clear();
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, level] {
                        // A level queued before stop may be delivered after it; running() is false
                        // by then and drops it.
                        if (self && self->running())
                            emit self->measured(level);
                    },
                    Qt::QueuedConnection);
            }
        }
    };
    capture_ = std::make_unique<PulseCapture>(*pulse_);
    if (!capture_->start(options, onBlock, [] {})) {
        capture_.reset();
        pulse_.reset();
        return false;
    }
    return true;
}

void LevelMeter::stop() {
    // The capture was built on the context, so it goes first.
    if (capture_) {
        capture_->stop();
        capture_.reset();
    }
    pulse_.reset();
}

bool LevelMeter::running() const { return capture_ && capture_->running(); }

QString LevelMeter::device() const { return capture_ ? capture_->sourceName() : QString(); }

}  // namespace velmo
