/*
 * Turns pairs of frame count and clock reading into a delivery rate: observe keeps a first pair as
 * reference, and the pair that closes the window becomes the next reference.
 */
#include "audio/capture/DeviceClock.h"

#include <chrono>
#include <cmath>

namespace velmo {

double DeviceClock::hostTicksPerSecond() {
    using Period = std::chrono::steady_clock::period;
    static const double ticks = static_cast<double>(Period::den) / static_cast<double>(Period::num);
    return ticks;
}

quint64 DeviceClock::hostNow() {
    return static_cast<quint64>(std::chrono::steady_clock::now().time_since_epoch().count());
}

double DeviceClock::nearest(double measured) {
    double best = standardRates[0];
    for (double rate : standardRates) {
        if (std::abs(rate - measured) < std::abs(best - measured))
            best = rate;
    }
    return best;
}

std::optional<double> DeviceClock::observe(double sampleTime, quint64 hostTime, double ticksPerSecond) {
    // A count or clock that stands still or runs backwards restarts the window, which also keeps
    // the unsigned subtraction below from wrapping.
    if (!start_ || hostTime <= start_->host || sampleTime <= start_->sample) {
        start_ = Reference{sampleTime, hostTime};
        return std::nullopt;
    }
    const double elapsed = static_cast<double>(hostTime - start_->host) / ticksPerSecond;
    if (elapsed < windowSeconds)
        return std::nullopt;
    // 24,100 frames in 0.5 s measure 48,200 and snap to 48,000; 20,000 frames measure 40,000, 9.3
    // % off 44,100, and give nothing.
    const double measured = (sampleTime - start_->sample) / elapsed;
    start_ = Reference{sampleTime, hostTime};
    const double snapped = nearest(measured);
    if (std::abs(measured / snapped - 1.0) < tolerance)
        return snapped;
    return std::nullopt;
}

}  // namespace velmo
