#pragma once
// An output that takes whatever it is given and plays nothing: for a player that must run
// where no sound may come out (benches, tests, practice runs without a device).
#include <QAudioFormat>

#include "meetingpage/playback/PlaybackSink.h"

namespace velmo {

class SilentSink final : public PlaybackSink {
public:
    QAudioFormat format() const override {
        QAudioFormat f;
        f.setSampleRate(16000);
        f.setChannelCount(1);
        f.setSampleFormat(QAudioFormat::Float);
        return f;
    }
    void start(QIODevice*) override {}
    void stop() override {}
    qint64 bufferedFrames() const override { return 0; }
    void setVolume(float) override {}
};

}  // namespace velmo
