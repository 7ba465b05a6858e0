#pragma once
// A sound source of the meeting application's sound (the other participants).
#include <QString>
#include <functional>

#include "audio/cutting/Samples.h"
#include "audio/capture/SoundSource.h"

namespace velmo {

class CallAudioSource : public SoundSource {
public:
    // When set (before start), every converted 16 kHz block goes to it on the capture
    // thread instead of to the Utterancer; an empty function means unset.
    virtual void setOnSamples(SamplesHandler handler) = 0;
    // Told, with a Korean text, when capture stops by itself.
    virtual void setOnError(std::function<void(const QString&)> handler) = 0;
};

}  // namespace velmo
