/*
 * Encodes mono float samples to AAC packets with FFmpeg and hands each one to the caller's sink.
 * open() comes first; encode() then takes blocks of any length, sends whole codec frames and keeps
 * the remainder in carry_. finish() pads that remainder and drains the encoder. Each frame goes
 * through sendFrame(), which calls drain() at once, so packets reach the sink during the call that
 * completed their frame or a later one.
 */
#include "audio/recording/AacEncoder.h"

#include <algorithm>
#include <cstring>

#include "audio/recording/FfmpegLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

namespace velmo {

namespace {
void setError(QString* error, const QString& text) {
    if (error)
        *error = text;
}
}  // namespace

// FFmpeg's free functions accept null pointers, so this also cleans up after an open() that
// stopped halfway.
AacEncoder::~AacEncoder() {
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&codec_);
}

bool AacEncoder::open(int sampleRate, int bitRate, QString* error) {
    quietFfmpeg();
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec) {
        setError(error, QStringLiteral("no AAC encoder"));
        return false;
    }
    codec_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!codec_ || !frame_ || !packet_) {
        setError(error, QStringLiteral("out of memory"));
        return false;
    }
    // Planar float: with one channel, all samples lie in the first plane, so sendFrame() can copy
    // them in one piece.
    codec_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    codec_->sample_rate = sampleRate;
    av_channel_layout_default(&codec_->ch_layout, 1);
    codec_->bit_rate = bitRate;
    // One tick per sample, so pts_ is simply a running sample count.
    codec_->time_base = AVRational{1, sampleRate};
    codec_->profile = FF_PROFILE_AAC_LOW;
    // The AudioSpecificConfig goes into the container's magic cookie, not into the packets.
    codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The "fast" quantiser search takes less than half the time of the default two-loop
    // search and, on speech at 24 kb/s, measured no worse (SNR of the decoded signal);
    // a meeting is encoded while it runs, on the recorder's queue.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "aac_coder", "fast", 0);
    const int opened = avcodec_open2(codec_, codec, &options);
    // avcodec_open2 leaves options it did not recognise in the dictionary, so it is freed whether
    // or not opening succeeded.
    av_dict_free(&options);
    if (int rc = opened; rc < 0) {
        setError(error, QStringLiteral("cannot open the AAC encoder: %1").arg(ffmpegError(rc)));
        return false;
    }
    frame_->format = codec_->sample_fmt;
    frame_->sample_rate = sampleRate;
    av_channel_layout_copy(&frame_->ch_layout, &codec_->ch_layout);
    // The codec sets frame_size while opening, so the frame can only be sized now. Format, layout
    // and sample count must all be set before av_frame_get_buffer, which computes the buffer from
    // them.
    frame_->nb_samples = codec_->frame_size;
    if (int rc = av_frame_get_buffer(frame_, 0); rc < 0) {
        setError(error, QStringLiteral("cannot allocate an audio frame: %1").arg(ffmpegError(rc)));
        return false;
    }
    carry_.reserve(static_cast<size_t>(codec_->frame_size));
    return true;
}

// Before open() this answers 1024, the usual AAC-LC frame length.
int AacEncoder::frameSize() const { return codec_ ? codec_->frame_size : 1024; }
// Samples the encoder puts ahead of the real audio; playback has to skip them to stay aligned.
int AacEncoder::priming() const { return codec_ ? codec_->initial_padding : 0; }

QByteArray AacEncoder::audioSpecificConfig() const {
    if (!codec_ || !codec_->extradata)
        return {};
    return QByteArray(reinterpret_cast<const char*>(codec_->extradata), codec_->extradata_size);
}

bool AacEncoder::encode(std::span<const float> samples, const PacketSink& sink, QString* error) {
    if (!codec_) {
        setError(error, QStringLiteral("the AAC encoder is not open"));
        return false;
    }
    // Counts only the caller's samples, not the silence finish() adds.
    samplesIn_ += static_cast<qint64>(samples.size());
    const size_t fs = static_cast<size_t>(codec_->frame_size);
    size_t at = 0;
    // Older samples go out first to keep the order. With 1024-sample frames and blocks of 1600,
    // the first block sends one frame and carries 576; the second adds 448 to complete a frame,
    // sends another, and carries 128.
    if (!carry_.empty()) {
        const size_t take = std::min(fs - carry_.size(), samples.size());
        carry_.insert(carry_.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(take));
        at = take;
        // The block was used up without completing a frame, so there is nothing to send yet.
        if (carry_.size() < fs)
            return true;
        if (!sendFrame(carry_.data(), static_cast<int>(fs), sink, error))
            return false;
        carry_.clear();
    }
    while (samples.size() - at >= fs) {
        if (!sendFrame(samples.data() + at, static_cast<int>(fs), sink, error))
            return false;
        at += fs;
    }
    // What is left is shorter than a frame, so carry_ is never full when a call succeeds.
    carry_.assign(samples.begin() + static_cast<std::ptrdiff_t>(at), samples.end());
    return true;
}

bool AacEncoder::finish(const PacketSink& sink, QString* error) {
    if (!codec_) {
        setError(error, QStringLiteral("the AAC encoder is not open"));
        return false;
    }
    if (!carry_.empty()) {
        // The last frame is padded with silence; the packet table marks it as remainder.
        carry_.resize(static_cast<size_t>(codec_->frame_size), 0.0f);
        if (!sendFrame(carry_.data(), codec_->frame_size, sink, error))
            return false;
        carry_.clear();
    }
    // A null frame switches the encoder to draining, so it gives up the packets it still holds and
    // takes no more audio. AVERROR_EOF means that it was already flushed, which is not treated as
    // a failure.
    if (int rc = avcodec_send_frame(codec_, nullptr); rc < 0 && rc != AVERROR_EOF) {
        setError(error, QStringLiteral("AAC encoding failed: %1").arg(ffmpegError(rc)));
        return false;
    }
    return drain(sink, error);
}

bool AacEncoder::sendFrame(const float* samples, int count, const PacketSink& sink, QString* error) {
    // The encoder may still hold a reference to the previous frame's buffer. This call gives
    // frame_ a buffer of its own in that case, so the copy below cannot change audio that is still
    // in use.
    if (int rc = av_frame_make_writable(frame_); rc < 0) {
        setError(error, QStringLiteral("AAC encoding failed: %1").arg(ffmpegError(rc)));
        return false;
    }
    frame_->nb_samples = count;
    std::memcpy(frame_->data[0], samples, sizeof(float) * static_cast<size_t>(count));
    frame_->pts = pts_;
    pts_ += count;
    if (int rc = avcodec_send_frame(codec_, frame_); rc < 0) {
        setError(error, QStringLiteral("AAC encoding failed: %1").arg(ffmpegError(rc)));
        return false;
    }
    // Emptying the output after each frame keeps the encoder ready to accept the next one.
    return drain(sink, error);
}

bool AacEncoder::drain(const PacketSink& sink, QString* error) {
    for (;;) {
        const int rc = avcodec_receive_packet(codec_, packet_);
        // EAGAIN means the encoder needs more input and EOF that it is fully flushed; both end the
        // loop as success.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0) {
            setError(error, QStringLiteral("AAC encoding failed: %1").arg(ffmpegError(rc)));
            return false;
        }
        const bool ok = sink(reinterpret_cast<const char*>(packet_->data), packet_->size);
        // Releases the packet data whether or not the sink accepted it, so the sink must copy what
        // it wants to keep.
        av_packet_unref(packet_);
        if (!ok) {
            // An empty text tells the caller that the sink refused the packet, as opposed to an
            // encoder error, which has a message.
            setError(error, QString());
            return false;
        }
    }
}

}  // namespace velmo
