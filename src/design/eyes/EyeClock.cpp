/*
 * Hands out the set clock, or the system one while the shared pointer is null, and turns its time
 * into seconds since 2001 as a double, keeping the milliseconds.
 */
#include "design/eyes/EyeClock.h"

#include "platform/Clock.h"

namespace velmo::EyeClock {

namespace {

Clock*& current() {
    static Clock* clock = nullptr;
    return clock;
}

// 2001-01-01T00:00:00Z in milliseconds since 1970.
constexpr qint64 epoch2001Ms = 978307200000LL;

}  // namespace

Clock* clock() { return current() ? current() : Clock::system(); }

void setClock(Clock* clock) { current() = clock; }

double secondsSince2001(const QDateTime& time) { return double(time.toMSecsSinceEpoch() - epoch2001Ms) / 1000.0; }

double now() { return secondsSince2001(clock()->now()); }

}  // namespace velmo::EyeClock
