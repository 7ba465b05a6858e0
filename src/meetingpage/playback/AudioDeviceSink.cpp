#include "meetingpage/playback/AudioDeviceSink.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>
#include <algorithm>

namespace velmo {

namespace {
// Enough to ride out a busy main thread, short enough that a pause is heard at once.
constexpr int bufferMs = 200;
}  // namespace

AudioDeviceSink::AudioDeviceSink() {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    format_ = device.preferredFormat();
    if (!format_.isValid()) {
        format_.setSampleRate(48000);
        format_.setChannelCount(2);
        format_.setSampleFormat(QAudioFormat::Int16);
    }
    sink_ = std::make_unique<QAudioSink>(device, format_);
    sink_->setBufferSize(format_.bytesForDuration(bufferMs * 1000));
}

AudioDeviceSink::~AudioDeviceSink() {
    if (sink_)
        sink_->stop();
}

void AudioDeviceSink::start(QIODevice* device) {
    sink_->stop();
    sink_->setBufferSize(format_.bytesForDuration(bufferMs * 1000));
    tail_.attach(device, format_);
    sink_->start(&tail_);
    // The size the server granted bounds its start threshold; read once the sink is open.
    tail_.setTailBytes(std::max<qint64>(sink_->bufferSize(), format_.bytesForDuration(bufferMs * 1000)));
}

void AudioDeviceSink::stop() {
    sink_->stop();
    tail_.attach(nullptr, format_);
}

qint64 AudioDeviceSink::bufferedFrames() const {
    if (sink_->state() != QAudio::ActiveState && sink_->state() != QAudio::IdleState)
        return 0;
    // The silence behind the recording stands last in the buffer: what is left beside it is
    // the recording's own.
    const qint64 bytes = std::max<qint64>(0, sink_->bufferSize() - sink_->bytesFree() - tail_.paddedBytes());
    return bytes / std::max(1, format_.bytesPerFrame());
}

void AudioDeviceSink::setVolume(float volume) { sink_->setVolume(volume); }

}  // namespace velmo
