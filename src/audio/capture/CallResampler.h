#pragma once
// Conversion of the meeting audio to 16 kHz mono: one libsoxr converter for the current
// input rate, replaced only when the rate really changes, keeping its filter state from
// block to block (the stream is never told that it ended).
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace velmo {

class Resampler;

class CallResampler {
public:
    static constexpr double outRate = 16000.0;

    CallResampler();
    ~CallResampler();
    CallResampler(const CallResampler&) = delete;
    CallResampler& operator=(const CallResampler&) = delete;

    // Prepares conversion from `rate`; true only when the converter was replaced. A rate
    // that is not positive, the current one, or one no converter can be made for: false,
    // and the old converter stays.
    bool set(double rate);
    // One block; nothing when no converter is set, the block is empty or conversion failed.
    std::optional<std::vector<float>> convert(std::span<const float> samples);
    // The current input rate, 0 when none is set.
    double inRate() const;

private:
    std::unique_ptr<Resampler> converter_;
};

}  // namespace velmo
