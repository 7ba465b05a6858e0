#pragma once
// Every way the app hears a meeting is a sound source: it delivers 16 kHz mono float samples
// into an Utterancer, which it holds only weakly (audio arriving after it is gone is dropped).
#include <qcoro/qcorotask.h>

namespace velmo {

class Utterancer;

class SoundSource {
public:
    virtual ~SoundSource() = default;

    // Begins delivering audio; returns once capture runs. Throws PlatformError (domain
    // "velmo") on failure. Call on the main thread.
    virtual QCoro::Task<void> start(Utterancer* utterancer) = 0;
    // Ends capture and releases the devices; safe in any state and more than once.
    virtual void stop() = 0;
    // While paused, captured audio is dropped, not buffered.
    virtual bool paused() const = 0;
    virtual void setPaused(bool paused) = 0;
};

}  // namespace velmo
