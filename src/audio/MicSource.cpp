#include "audio/MicSource.h"

#include "audio/AudioError.h"
#include "audio/PulseCapture.h"
#include "audio/PulseContext.h"
#include "audio/Resampler.h"
#include "audio/Utterancer.h"

namespace velmo {

MicSource::MicSource(Clock* clock, QObject* parent) : QObject(parent), clock_(clock) {}

MicSource::~MicSource() { stop(); }

PlatformError MicSource::noInput() {
    return AudioError::make(AudioError::noInput,
                            QStringLiteral("마이크를 찾지 못했어요. 마이크나 이어폰을 연결한 뒤 다시 시작해 주세요."));
}

QCoro::Task<void> MicSource::start(Utterancer* utterancer) { return start(utterancer, false); }

QCoro::Task<void> MicSource::start(Utterancer* utterancer, bool waitForDevice) {
    utterancer_ = utterancer;
    (void)waitForDevice;
    throw noInput();
    co_return;
}

void MicSource::stop() {}

void MicSource::setOnSamples(SamplesHandler handler) {
    std::lock_guard guard(samplesMutex_);
    onSamples_ = std::move(handler);
}

}  // namespace velmo
