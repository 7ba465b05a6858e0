#pragma once
// Measures the rate at which a capture really delivers frames, over windows of at least
// half a second, and snaps the measurement to the nearest standard rate when it lies
// within 3 % of it. A value type, used on one capture thread.
#include <QtGlobal>
#include <optional>

namespace velmo {

class DeviceClock {
public:
    struct Reference {
        double sample = 0;  // frames delivered so far
        quint64 host = 0;   // monotonic clock ticks
    };

    static constexpr double windowSeconds = 0.5;
    static constexpr double tolerance = 0.03;
    static constexpr double standardRates[] = {8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000};

    // Ticks of the monotonic clock (steady_clock, nanoseconds) per second.
    static double hostTicksPerSecond();
    // Now on that clock.
    static quint64 hostNow();

    // Feeds one time stamp; a standard rate when a window closes on a measurement close to one.
    std::optional<double> observe(double sampleTime, quint64 hostTime, double ticksPerSecond);
    // Forgets the reference: the next time stamp starts a new window.
    void restart() { start_.reset(); }
    const std::optional<Reference>& start() const { return start_; }

    // The standard rate nearest to `measured` (the lower one on a tie).
    static double nearest(double measured);

private:
    std::optional<Reference> start_;
};

}  // namespace velmo
