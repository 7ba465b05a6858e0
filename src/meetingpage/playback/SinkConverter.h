#pragma once
// Turns mono float samples of the recording into the sink's format: resampled to its rate
// (the project's resampler), copied to each of its channels, in its sample format.
#include <QAudioFormat>
#include <QByteArray>
#include <memory>
#include <span>

namespace velmo {

class Resampler;

class SinkConverter {
public:
    SinkConverter(int sourceRate, const QAudioFormat& format);
    ~SinkConverter();
    SinkConverter(const SinkConverter&) = delete;
    SinkConverter& operator=(const SinkConverter&) = delete;

    QByteArray convert(std::span<const float> in);
    // Ends the stream: what the resampler still holds.
    QByteArray flush();

private:
    QByteArray encode(std::span<const float> mono) const;

    QAudioFormat format_;
    std::unique_ptr<Resampler> resampler_;  // none when the rates agree
};

}  // namespace velmo
