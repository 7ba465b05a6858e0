#pragma once
// The clock the animated eyes read their frame times from: the process's real clock
// unless a test or the gallery puts a virtual one in its place, so that a picture of the
// eyes comes out the same on every run.
#include <QDateTime>

namespace velmo {

class Clock;

namespace EyeClock {

Clock* clock();
// nullptr goes back to the real clock.
void setClock(Clock* clock);
// Seconds since 1 January 2001, 00:00 UTC: the time base of the idle motions.
double secondsSince2001(const QDateTime& time);
double now();

}  // namespace EyeClock

}  // namespace velmo
