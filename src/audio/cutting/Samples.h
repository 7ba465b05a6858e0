#pragma once
// A block of 16 kHz mono samples as it travels between sources, the cutter and the recorder.
#include <functional>
#include <span>

namespace velmo {

// Receives one block; the span is only valid during the call (copy what you keep).
using SamplesHandler = std::function<void(std::span<const float>)>;

// Every sound source delivers this rate, one channel, 32-bit float.
inline constexpr int kSampleRate = 16000;

}  // namespace velmo
