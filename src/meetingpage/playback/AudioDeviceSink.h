#pragma once
// The player's sink on the default sound output: QAudioSink in pull mode at the device's
// preferred format. What it pulls ends in silence as long as the device's buffer, so that a
// device that ran dry mid-play still plays the recording's last moments (see SilenceTail).
#include <memory>

#include "meetingpage/playback/PlaybackSink.h"
#include "meetingpage/playback/SilenceTail.h"

class QAudioSink;

namespace velmo {

class AudioDeviceSink final : public PlaybackSink {
public:
    AudioDeviceSink();
    ~AudioDeviceSink() override;

    QAudioFormat format() const override { return format_; }
    void start(QIODevice* device) override;
    void stop() override;
    qint64 bufferedFrames() const override;
    void setVolume(float volume) override;

    static std::unique_ptr<PlaybackSink> make() { return std::make_unique<AudioDeviceSink>(); }

private:
    QAudioFormat format_;
    std::unique_ptr<QAudioSink> sink_;
    SilenceTail tail_;
};

}  // namespace velmo
