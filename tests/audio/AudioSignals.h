#pragma once
// Synthetic 16 kHz signals for the audio tests: silence, sine tones and clicks, laid out
// frame by frame (20 ms = 320 samples).
#include <QList>
#include <cmath>
#include <numbers>
#include <vector>

namespace velmo::test {

inline constexpr int kFrame = 320;

// A stretch of `frames` frames: a sine of `amp` at `hz` (0 amplitude is digital silence).
struct Segment {
    int frames = 0;
    float amp = 0;
    float hz = 440;
};

inline std::vector<float> tone(int frames, float amp, float hz = 440, long phaseStart = 0) {
    std::vector<float> out(static_cast<size_t>(frames) * kFrame);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = amp == 0 ? 0.0f
                          : amp * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz *
                                                              static_cast<double>(phaseStart + static_cast<long>(i)) / 16000.0));
    return out;
}

inline std::vector<float> render(const QList<Segment>& segments) {
    std::vector<float> out;
    long at = 0;
    for (const Segment& s : segments) {
        auto part = tone(s.frames, s.amp, s.hz, at);
        out.insert(out.end(), part.begin(), part.end());
        at += static_cast<long>(part.size());
    }
    return out;
}

inline std::vector<float> silence(int frames) { return std::vector<float>(static_cast<size_t>(frames) * kFrame, 0.0f); }

}  // namespace velmo::test
