/*
 * Keeps one converter per input rate and runs each block through it, so set has to succeed once
 * before convert yields anything.
 */
#include "audio/capture/CallResampler.h"

#include "audio/cutting/Resampler.h"

namespace velmo {

CallResampler::CallResampler() = default;
CallResampler::~CallResampler() = default;

bool CallResampler::set(double rate) {
    // Written as a negation so that NaN is refused along with zero and negative rates.
    if (!(rate > 0))
        return false;
    if (converter_ && converter_->inRate() == rate)
        return false;
    auto next = std::make_unique<Resampler>(rate, outRate);
    if (!next->valid())
        return false;
    converter_ = std::move(next);
    return true;
}

std::optional<std::vector<float>> CallResampler::convert(std::span<const float> samples) {
    if (!converter_ || samples.empty())
        return std::nullopt;
    return converter_->process(samples);
}

double CallResampler::inRate() const { return converter_ ? converter_->inRate() : 0.0; }

}  // namespace velmo
