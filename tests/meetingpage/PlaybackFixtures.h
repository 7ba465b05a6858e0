#pragma once
// Recordings made by the project's own recorder from a generated sweep, and a sink whose
// played frames a test advances by hand.
#include <QAudioFormat>
#include <QFile>
#include <QIODevice>
#include <QStringList>
#include <QTest>
#include <cmath>
#include <vector>

#include "audio/cutting/Wav.h"
#include "audio/recording/MeetingRecorder.h"
#include "audio/recording/RecordingReader.h"
#include "meetingpage/playback/PlaybackSink.h"
#include "meetingpage/playback/PlaybackStream.h"
#include "support/TaskTestUtil.h"

namespace velmo::test {

// A tone whose pitch wanders slowly, never silent and never repeating within seconds, so
// a stretch of it can be found again by correlation.
inline std::vector<float> sweep(qint64 samples, qint64 offset = 0) {
    std::vector<float> out(static_cast<size_t>(samples));
    double phase = 0;
    for (qint64 n = 0; n < offset; ++n)
        phase += 2 * M_PI * (500 + 300 * std::sin(2 * M_PI * double(n) / 16000 / 3.7)) / 16000;
    for (qint64 i = 0; i < samples; ++i) {
        const qint64 n = offset + i;
        out[size_t(i)] = 0.3f * float(std::sin(phase));
        phase += 2 * M_PI * (500 + 300 * std::sin(2 * M_PI * double(n) / 16000 / 3.7)) / 16000;
    }
    return out;
}

// Records `seconds` of the sweep, written first as a WAV image and fed to the recorder in
// 0.1 s blocks, into parts of `partSeconds`; returns the part files.
inline QStringList record(const QString& path, double seconds, double partSeconds = 60) {
    const auto samples = sweep(std::llround(seconds * 16000));
    const QByteArray wav = Wav::encode(samples);
    const auto decoded = Wav::decode(wav);
    MeetingRecorder recorder(path, partSeconds);
    for (size_t at = 0; at < decoded.size(); at += 1600) {
        const size_t n = std::min<size_t>(1600, decoded.size() - at);
        recorder.append(std::span<const float>(decoded.data() + at, n));
    }
    recorder.close();
    return MeetingRecorder::parts(path);
}

// Every frame of one file as RecordingReader gives it.
inline std::vector<float> decodeFile(const QString& path) {
    RecordingReader reader;
    reader.open(path);
    std::vector<float> all;
    for (;;) {
        const auto block = reader.read(16384);
        if (block.empty())
            return all;
        all.insert(all.end(), block.begin(), block.end());
    }
}

inline QAudioFormat monoFloat16k() {
    QAudioFormat f;
    f.setSampleRate(16000);
    f.setChannelCount(1);
    f.setSampleFormat(QAudioFormat::Float);
    return f;
}

class FakeSink final : public PlaybackSink {
public:
    explicit FakeSink(QAudioFormat format = monoFloat16k()) : format_(format) {}

    QAudioFormat format() const override { return format_; }
    void start(QIODevice* device) override {
        device_ = device;
        buffered_ = 0;
        ++starts;
    }
    void stop() override {
        device_ = nullptr;
        buffered_ = 0;
    }
    qint64 bufferedFrames() const override { return buffered_; }
    void setVolume(float v) override { volume = v; }

    bool pulling() const { return device_ != nullptr; }
    bool drained() const {
        auto* stream = qobject_cast<PlaybackStream*>(device_);
        return stream && stream->drained();
    }
    // Pulls `frames` from the device into the buffer, waiting for the decoder; returns
    // what it got (less at the end of the recording).
    std::vector<float> pull(qint64 frames, int timeoutMs = 10000) {
        std::vector<float> got;
        const int bpf = format_.bytesPerFrame();
        QByteArray bytes;
        waitUntil(
            [&] {
                if (!device_)
                    return true;
                const QByteArray more = device_->read((frames - bytes.size() / bpf) * bpf);
                bytes += more;
                return bytes.size() / bpf >= frames || (more.isEmpty() && drained());
            },
            timeoutMs);
        buffered_ += bytes.size() / bpf;
        if (format_.sampleFormat() == QAudioFormat::Float && format_.channelCount() == 1) {
            const auto* f = reinterpret_cast<const float*>(bytes.constData());
            got.assign(f, f + bytes.size() / 4);
        }
        return got;
    }
    // Plays what is buffered, up to `frames` (all by default).
    void hear(qint64 frames = -1) { buffered_ -= frames < 0 ? buffered_ : std::min(frames, buffered_); }
    std::vector<float> play(qint64 frames) {
        auto got = pull(frames);
        hear();
        return got;
    }

    int starts = 0;
    float volume = 1;

private:
    QAudioFormat format_;
    QIODevice* device_ = nullptr;
    qint64 buffered_ = 0;
};

}  // namespace velmo::test
