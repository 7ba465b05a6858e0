#pragma once
// Streaming sample-rate conversion of one float channel (libsoxr); keeps its filter state
// from block to block. A rate equal to the target passes samples through unchanged.
#include <QString>
#include <span>
#include <vector>

struct soxr;

namespace velmo {

class Resampler {
public:
    Resampler(double inRate, double outRate = 16000.0);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // False when the converter could not be made (error() tells why).
    bool valid() const { return valid_; }
    const QString& error() const { return error_; }
    double inRate() const { return inRate_; }
    double outRate() const { return outRate_; }

    // Converts one block; the output holds what the filter has ready.
    std::vector<float> process(std::span<const float> in);
    // Ends the stream: returns what is left in the filter.
    std::vector<float> flush();

private:
    double inRate_;
    double outRate_;
    soxr* soxr_ = nullptr;
    bool valid_ = false;
    QString error_;
};

}  // namespace velmo
