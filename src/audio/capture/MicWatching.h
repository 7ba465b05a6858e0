#pragma once
// A source that reports whether a microphone is available.
#include <functional>

namespace velmo {

class MicWatching {
public:
    virtual ~MicWatching() = default;
    // false: the microphone is gone; true: one is available again. Called on the main thread.
    virtual void setOnInput(std::function<void(bool)> handler) = 0;
};

}  // namespace velmo
