#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmo::engine {

// Mono samples in [-1, 1] at 16 kHz, whatever the WAV data held.
struct Audio {
    std::vector<float> samples;
    static constexpr int rate = 16000;
    double seconds() const { return double(samples.size()) / rate; }
};

// Reads RIFF/WAVE data with PCM 8/16/24/32-bit or 32-bit float samples, any channel count
// and rate (mixed to mono, resampled linearly to 16 kHz). Gives nothing for data that is
// not such a file; error names why.
std::optional<Audio> readWav(const std::string& bytes, std::string* error = nullptr);

// 16-bit PCM mono WAV bytes of the samples at the given rate (tests and tools).
std::string writeWav(const std::vector<float>& samples, int rate = 16000);

} // namespace velmo::engine
