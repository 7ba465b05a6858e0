#pragma once
// AAC-LC encoding of mono float samples with FFmpeg's native "aac" encoder. Samples are
// gathered into the codec's 1024-sample frames; finished packets go to the sink.
#include <QByteArray>
#include <QString>
#include <functional>
#include <span>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace velmo {

class AacEncoder {
public:
    using PacketSink = std::function<bool(const char* data, int size)>;

    AacEncoder() = default;
    ~AacEncoder();
    AacEncoder(const AacEncoder&) = delete;
    AacEncoder& operator=(const AacEncoder&) = delete;

    bool open(int sampleRate, int bitRate, QString* error = nullptr);
    // Encodes what fills whole frames; keeps the rest for later.
    bool encode(std::span<const float> samples, const PacketSink& sink, QString* error = nullptr);
    // Encodes the last partial frame and drains the codec.
    bool finish(const PacketSink& sink, QString* error = nullptr);

    QByteArray audioSpecificConfig() const;
    int frameSize() const;
    int priming() const;  // encoder delay in samples
    qint64 samplesIn() const { return samplesIn_; }

private:
    bool sendFrame(const float* samples, int count, const PacketSink& sink, QString* error);
    bool drain(const PacketSink& sink, QString* error);

    AVCodecContext* codec_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::vector<float> carry_;
    qint64 samplesIn_ = 0;
    qint64 pts_ = 0;
};

}  // namespace velmo
