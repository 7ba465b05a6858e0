#pragma once
// Finds out whether other applications' sound can be heard: opens a tap that includes our
// own sound, plays a short two-note chime (twice at most) and listens for it. Records and
// returns "granted" when the peak level rose above the threshold, else "silent"; "unknown"
// (nothing recorded) when the tap cannot be opened. A probe its caller no longer wants
// records nothing, so a late result never overwrites a newer one.
#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

#include "audio/capture/CallAudioState.h"

namespace velmo {

class Clock;
class UserDefaults;

class CallAudioProbe {
public:
    CallAudioProbe() = delete;

    static constexpr qint64 chimeWaitMs = 1400;
    static constexpr qint64 pauseMs = 600;

    struct Options {
        Clock* clock = nullptr;           // waits; the process's clock when absent
        UserDefaults* defaults = nullptr; // where the result is recorded; the process's store when absent
        QString chimeSink;                // where the chime plays; empty: the default output
        // Asked when the result is in: false leaves the stored state alone (the caller has
        // moved on to a newer probe). Recorded always when absent.
        std::function<bool()> stillWanted;
    };

    // Onboarding passes 0.003. Never fails. Main thread.
    static QCoro::Task<CallAudioState> run(float threshold);
    static QCoro::Task<CallAudioState> run(float threshold, Options options);

    // The chime's samples at `rate`: E5 for 0.5 s, then A5, each with a 25 ms attack and a
    // linear decay over 0.55 s, peak 0.03; 1.1 s in all.
    static std::vector<float> chime(double rate);
};

}  // namespace velmo
