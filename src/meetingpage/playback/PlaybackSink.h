#pragma once
// Where the player's sound goes: a sink that pulls from a device at its own pace. Tests
// put a fake in its place whose played frames they advance by hand.
#include <QAudioFormat>
#include <QIODevice>
#include <functional>
#include <memory>

namespace velmo {

class PlaybackSink {
public:
    virtual ~PlaybackSink() = default;
    // The format the device is pulled in; fixed for the life of the sink.
    virtual QAudioFormat format() const = 0;
    // Starts pulling from the device with an empty buffer.
    virtual void start(QIODevice* device) = 0;
    // Stops and drops whatever it still holds.
    virtual void stop() = 0;
    // Frames pulled from the device but not yet heard.
    virtual qint64 bufferedFrames() const = 0;
    virtual void setVolume(float volume) = 0;
};

using PlaybackSinkFactory = std::function<std::unique_ptr<PlaybackSink>()>;

}  // namespace velmo
