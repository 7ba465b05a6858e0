/*
 * Encodes mono float blocks as the sink's bytes, resampling first when the rates differ. convert()
 * takes the blocks in order, and flush() follows the last one to fetch what the resampler held
 * back.
 */
#include "meetingpage/playback/SinkConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/cutting/Resampler.h"

namespace velmo {

SinkConverter::SinkConverter(int sourceRate, const QAudioFormat& format) : format_(format) {
    if (format.sampleRate() != sourceRate)
        resampler_ = std::make_unique<Resampler>(sourceRate, format.sampleRate());
}

SinkConverter::~SinkConverter() = default;

QByteArray SinkConverter::encode(std::span<const float> mono) const {
    const int channels = std::max(1, format_.channelCount());
    const int bytes = format_.bytesPerSample();
    QByteArray out(static_cast<qsizetype>(mono.size()) * channels * bytes, Qt::Uninitialized);
    char* at = out.data();
    for (float v : mono) {
        // Keeps the scaled values inside the integer types: 1.5 becomes 1 and then 32767 in Int16,
        // where unclamped it would not fit.
        v = std::clamp(v, -1.0f, 1.0f);
        char sample[4];
        switch (format_.sampleFormat()) {
        case QAudioFormat::UInt8: {
            // Centred on 128: -1 gives 1, 0 gives 128 and 1 gives 255.
            const auto s = static_cast<quint8>(std::lround(v * 127.0f) + 128);
            std::memcpy(sample, &s, 1);
            break;
        }
        case QAudioFormat::Int16: {
            const auto s = static_cast<qint16>(std::lround(v * 32767.0f));
            std::memcpy(sample, &s, 2);
            break;
        }
        case QAudioFormat::Int32: {
            // Scaled as double because a float cannot hold 2147483647; it would round up to
            // 2147483648, which overflows qint32.
            const auto s = static_cast<qint32>(std::llround(static_cast<double>(v) * 2147483647.0));
            std::memcpy(sample, &s, 4);
            break;
        }
        default:
            std::memcpy(sample, &v, 4);
            break;
        }
        for (int c = 0; c < channels; ++c) {
            std::memcpy(at, sample, static_cast<size_t>(bytes));
            at += bytes;
        }
    }
    return out;
}

QByteArray SinkConverter::convert(std::span<const float> in) {
    if (!resampler_)
        return encode(in);
    const auto out = resampler_->process(in);
    return encode(out);
}

QByteArray SinkConverter::flush() {
    if (!resampler_)
        return {};
    const auto out = resampler_->flush();
    return encode(out);
}

}  // namespace velmo
