#pragma once

#include "Wav.h"

#include <vector>

namespace velmo::engine {

// A simple voice print: the average log-mel spectrum of the voiced frames of an
// utterance (32 bands from 80 Hz to 7.6 kHz), with the overall level removed and scaled
// to unit length, so that two prints compare by cosine similarity.
struct VoiceFeatures {
    std::vector<float> vector; // empty when no voiced frame was found
    double voicedSeconds = 0;
};

constexpr int kVoiceDims = 32;

VoiceFeatures voiceFeatures(const Audio& audio);

// Cosine similarity; 0 when either vector is empty or the lengths differ.
double cosine(const std::vector<float>& a, const std::vector<float>& b);
void normalize(std::vector<float>& v);

// Weighted mean of prints (each weighted by its seconds), scaled to unit length.
struct WeightedPrint {
    std::vector<float> vector;
    double seconds = 0;
};
std::vector<float> mergePrints(const std::vector<WeightedPrint>& parts);

} // namespace velmo::engine
