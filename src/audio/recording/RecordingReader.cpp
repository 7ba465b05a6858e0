/*
 * Turns a recording file into mono float samples at a chosen rate, handed out in blocks. Opening
 * checks the file once and keeps that handle, and FFmpeg reads through callbacks on it. From there
 * packets go through the decoder, a mono converter, the trimming of priming and padding, and a
 * resampler when the rates differ, into a buffer that reads are served from. Opening has to
 * succeed before reading. Decoding happens only as reads ask for it, and failures come out as
 * PlatformError, which the two static helpers turn into plain answers.
 */
#include "audio/recording/RecordingReader.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "audio/recording/CafInfo.h"
#include "audio/recording/FfmpegLog.h"
#include "audio/cutting/Resampler.h"
#include "platform/BoundedFile.h"
#include "platform/Log.h"
#include "platform/PlatformError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
}

namespace velmo {

namespace {
// The code carried by the PlatformError: the first for anything that stops the opening, the second
// for a conversion or decoding failure afterwards.
enum ReadCode { openFailed = 1, readFailed = 2 };

constexpr int kIoBufferBytes = 65536;

}  // namespace

// Everything one opened recording owns. FFmpeg's callbacks get this object's address as their
// opaque pointer, so it must stay in one place while the format context lives.
struct RecordingReader::Impl {
    QString path;
    // The file as opened and checked here: the decoder reads from it rather than opening
    // the path again, so a FIFO or device put in its place can never reach it.
    std::unique_ptr<QFile> source;
    AVIOContext* io = nullptr;
    // The decoder's own place in the file, in bytes. Reads pass it explicitly and seeks only
    // change this number, so the position of the QFile itself plays no part.
    qint64 ioPosition = 0;
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    int sourceRate = 0;
    int outRate = 16000;
    qint64 frames = 0;         // at the output rate
    qint64 skip = 0;           // source samples still to drop (encoder priming)
    qint64 remaining = -1;     // source samples still to deliver; -1: up to the end
    std::unique_ptr<Resampler> resampler;
    // Samples ready for the caller, mono and at the output rate. Those before `bufferStart` have
    // been delivered and wait to be erased.
    std::vector<float> buffer;
    std::vector<float> mono;
    size_t bufferStart = 0;
    // The file has no more packets, though the decoder may still hold frames. `ended` follows once
    // those are out too.
    bool demuxEnded = false;
    bool ended = false;
    qint64 position = 0;

    // The format context is closed before its I/O context, which it still points to; FFmpeg leaves
    // a caller's own I/O context for the caller to free. The buffer is taken from `io->buffer`
    // because FFmpeg may have replaced the one allocated at opening. `source` is a member, so its
    // descriptor outlives this body.
    ~Impl() {
        swr_free(&swr);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    int fd() const { return source->handle(); }

    static int readIo(void* opaque, uint8_t* to, int size) {
        auto* self = static_cast<Impl*>(opaque);
        for (;;) {
            const ssize_t n = ::pread(self->fd(), to, size_t(size), off_t(self->ioPosition));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return AVERROR(errno);
            // FFmpeg expects its end-of-file code here, not a zero count.
            if (n == 0)
                return AVERROR_EOF;
            self->ioPosition += n;
            return int(n);
        }
    }

    static int64_t seekIo(void* opaque, int64_t offset, int whence) {
        auto* self = static_cast<Impl*>(opaque);
        auto size = [self]() -> int64_t {
            struct stat st {};
            return ::fstat(self->fd(), &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
        };
        // A question about the size, not a move: the position stays as it is.
        if (whence & AVSEEK_SIZE)
            return size();
        int64_t base = 0;
        switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            break;
        case SEEK_CUR:
            base = self->ioPosition;
            break;
        case SEEK_END:
            base = size();
            if (base < 0)
                return base;
            break;
        default:
            return AVERROR(EINVAL);
        }
        // A place before the start is refused and the old position kept. One past the end is
        // accepted, and the next read there reports the end. With 1000 bytes, SEEK_END and -100
        // lead to 900.
        if (base + offset < 0)
            return AVERROR(EINVAL);
        self->ioPosition = base + offset;
        return self->ioPosition;
    }

    [[noreturn]] void fail(int code, const QString& what, int rc) const {
        throw PlatformError(code, QStringLiteral("%1: %2 (%3)").arg(path, what, ffmpegError(rc)));
    }

    // Trims decoded samples at the source rate before they are resampled. Priming goes first,
    // since the valid count starts after it: with 2112 to skip and frames of 1024, two frames
    // vanish whole and the third gives its last 960. The padding behind the last valid sample is
    // then cut by `remaining`.
    void take(const float* samples, qint64 count) {
        if (skip > 0) {
            const qint64 drop = std::min(skip, count);
            skip -= drop;
            samples += drop;
            count -= drop;
        }
        if (remaining >= 0) {
            count = std::min(count, remaining);
            remaining -= count;
        }
        if (count <= 0)
            return;
        if (resampler) {
            auto out = resampler->process(std::span<const float>(samples, static_cast<size_t>(count)));
            buffer.insert(buffer.end(), out.begin(), out.end());
        } else {
            buffer.insert(buffer.end(), samples, samples + count);
        }
    }

    void convertFrame() {
        // An upper bound for the output, so the scratch buffer may be larger than needed; only the
        // `got` samples really converted are passed on.
        const int outCount = swr_get_out_samples(swr, frame->nb_samples);
        mono.resize(static_cast<size_t>(std::max(outCount, 0)));
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(mono.data())};
        const int got = swr_convert(swr, out, outCount, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (got < 0)
            fail(readFailed, QStringLiteral("cannot convert the audio"), got);
        take(mono.data(), got);
    }

    // Decodes until some output arrives or the file ends.
    void decodeMore() {
        // The decoder is asked for a frame before it is given another packet, so it has room when
        // one is sent. A frame that is all priming returns with nothing added, which is why the
        // caller loops.
        while (!ended) {
            int rc = avcodec_receive_frame(decoder, frame);
            if (rc == 0) {
                convertFrame();
                av_frame_unref(frame);
                return;
            }
            if (rc == AVERROR_EOF) {
                ended = true;
                // The resampler holds back a tail until it is flushed; without this the last
                // moments of sound would be missing.
                if (resampler) {
                    auto rest = resampler->flush();
                    buffer.insert(buffer.end(), rest.begin(), rest.end());
                }
                return;
            }
            if (rc != AVERROR(EAGAIN))
                fail(readFailed, QStringLiteral("cannot decode the audio"), rc);
            if (demuxEnded) {
                ended = true;
                return;
            }
            rc = av_read_frame(format, packet);
            if (rc < 0) {
                // The end of the data (the CAF demuxer answers EIO there too): drain the decoder.
                demuxEnded = true;
                // An empty packet tells the decoder that no more input comes, so it gives up its
                // delayed frames and then answers AVERROR_EOF.
                avcodec_send_packet(decoder, nullptr);
                continue;
            }
            if (packet->stream_index == stream) {
                rc = avcodec_send_packet(decoder, packet);
                // A packet refused as invalid data is passed over and decoding goes on with the
                // next; other errors end the read.
                if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA) {
                    av_packet_unref(packet);
                    fail(readFailed, QStringLiteral("cannot decode the audio"), rc);
                }
            }
            av_packet_unref(packet);
        }
    }
};

RecordingReader::RecordingReader() = default;
RecordingReader::~RecordingReader() = default;

// Starts afresh on each call, dropping whatever was open before. An output rate of zero or less
// means the recording's own rate.
void RecordingReader::open(const QString& path, int outRate, BoundedFile::Links links) {
    quietFfmpeg();
    d = std::make_unique<Impl>();
    d->path = path;
    d->outRate = outRate;
    try {
        d->source = BoundedFile::openRegular(path, links);
    } catch (const PlatformError& e) {
        // Something other than a recording under its name (a FIFO, a device, a link): worth
        // a line.
        Log::info(QStringLiteral("recording skipped: %1 (%2)").arg(QFileInfo(path).fileName(), BoundedFile::reason(e)));
        throw PlatformError(openFailed, QStringLiteral("%1: cannot open the recording (%2)").arg(path, BoundedFile::reason(e)));
    }
    if (!d->source)
        d->fail(openFailed, QStringLiteral("cannot open the recording"), AVERROR(ENOENT));
    // Used twice: to choose the demuxer, and at the end to learn the priming and valid counts.
    const auto caf = CafInfo::read(*d->source);
    // Allocated with av_malloc because FFmpeg may reallocate it. It belongs to the I/O context
    // once that exists; until then it is freed here.
    auto* ioBuffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    if (ioBuffer)
        d->io = avio_alloc_context(ioBuffer, kIoBufferBytes, 0, d.get(), &Impl::readIo, nullptr, &Impl::seekIo);
    if (!d->io)
        av_free(ioBuffer);
    d->format = d->io ? avformat_alloc_context() : nullptr;
    if (!d->format)
        d->fail(openFailed, QStringLiteral("out of memory"), AVERROR(ENOMEM));
    d->format->pb = d->io;
    // A well-formed CAF file, what Velmo records, goes straight to the CAF reader. Probing
    // would ask every format FFmpeg knows to look at the bytes first, some of them through
    // libraries of their own, and leave those libraries' pages in memory. Anything else is
    // probed, the name still guiding the choice as it would for a path.
    const AVInputFormat* known = caf ? av_find_input_format("caf") : nullptr;
    const QByteArray name = path.toUtf8();
    // On failure FFmpeg frees the format context and clears the pointer, so the destructor does
    // not free it again.
    if (int rc = avformat_open_input(&d->format, name.constData(), known, nullptr); rc < 0)
        d->fail(openFailed, QStringLiteral("cannot open the recording"), rc);
    // Reading ahead for stream details is needed only when the header gives no audio stream or no
    // sample rate. The stream is then looked up again, as that step may have found it.
    const int found = av_find_best_stream(d->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (found < 0 || d->format->streams[found]->codecpar->sample_rate <= 0) {
        if (int rc = avformat_find_stream_info(d->format, nullptr); rc < 0)
            d->fail(openFailed, QStringLiteral("cannot read the recording"), rc);
    }
    d->stream = av_find_best_stream(d->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (d->stream < 0)
        d->fail(openFailed, QStringLiteral("no audio in the recording"), d->stream);
    AVStream* st = d->format->streams[d->stream];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec)
        d->fail(openFailed, QStringLiteral("no decoder for the recording"), AVERROR_DECODER_NOT_FOUND);
    d->decoder = avcodec_alloc_context3(codec);
    d->packet = av_packet_alloc();
    d->frame = av_frame_alloc();
    if (!d->decoder || !d->packet || !d->frame)
        d->fail(openFailed, QStringLiteral("out of memory"), AVERROR(ENOMEM));
    if (int rc = avcodec_parameters_to_context(d->decoder, st->codecpar); rc < 0)
        d->fail(openFailed, QStringLiteral("cannot set up the decoder"), rc);
    if (int rc = avcodec_open2(d->decoder, codec, nullptr); rc < 0)
        d->fail(openFailed, QStringLiteral("cannot open the decoder"), rc);
    d->sourceRate = d->decoder->sample_rate;
    if (d->sourceRate <= 0 || d->decoder->ch_layout.nb_channels <= 0)
        d->fail(openFailed, QStringLiteral("the recording has no sample rate"), AVERROR_INVALIDDATA);
    // Settled before the resampler and the length are worked out, since both use it.
    if (outRate <= 0)
        outRate = d->outRate = d->sourceRate;

    // Format and channels only; a different rate is converted by our resampler afterwards,
    // so the priming and valid counts below stay in source samples.
    AVChannelLayout monoLayout = AV_CHANNEL_LAYOUT_MONO;
    // With the same rate on both sides the converter holds no samples back, so it needs no flush
    // at the end.
    if (int rc = swr_alloc_set_opts2(&d->swr, &monoLayout, AV_SAMPLE_FMT_FLT, d->sourceRate, &d->decoder->ch_layout,
                                     d->decoder->sample_fmt, d->sourceRate, 0, nullptr);
        rc < 0)
        d->fail(openFailed, QStringLiteral("cannot convert the audio"), rc);
    // Each channel gets an equal share in place of the converter's default mix: stereo samples 0.8
    // and 0.2 give 0.5. The matrix has to be set before swr_init.
    if (average_) {
        const int channels = d->decoder->ch_layout.nb_channels;
        const std::vector<double> weights(static_cast<size_t>(channels), 1.0 / channels);
        if (int rc = swr_set_matrix(d->swr, weights.data(), channels); rc < 0)
            d->fail(openFailed, QStringLiteral("cannot convert the audio"), rc);
    }
    if (int rc = swr_init(d->swr); rc < 0)
        d->fail(openFailed, QStringLiteral("cannot convert the audio"), rc);
    if (d->sourceRate != outRate) {
        d->resampler = std::make_unique<Resampler>(d->sourceRate, outRate);
        if (!d->resampler->valid())
            d->fail(openFailed, d->resampler->error(), AVERROR_EXTERNAL);
    }

    // The length comes from the packet table, else the stream's duration, else the container's.
    // With none of them it stays 0, though the file may still hold sound.
    qint64 sourceFrames = 0;
    if (caf && caf->hasPacketTable && caf->formatId == 0x61616320 /* 'aac ' */) {
        // Our own files say exactly which decoded samples are audio.
        d->skip = std::max<qint32>(0, caf->primingFrames);
        d->remaining = std::max<qint64>(0, caf->validFrames);
        sourceFrames = d->remaining;
    } else if (st->duration > 0 && st->duration != AV_NOPTS_VALUE) {
        sourceFrames = av_rescale_q(st->duration, st->time_base, AVRational{1, d->sourceRate});
    } else if (d->format->duration > 0) {
        sourceFrames = av_rescale(d->format->duration, d->sourceRate, AV_TIME_BASE);
    }
    // From source to output rate: 88200 frames at 44100 Hz become 32000 at 16000 Hz.
    d->frames = av_rescale(sourceFrames, outRate, d->sourceRate);
}

qint64 RecordingReader::frames() const { return d ? d->frames : 0; }
int RecordingReader::rate() const { return d ? d->outRate : 0; }
qint64 RecordingReader::position() const { return d ? d->position : 0; }

// Gives fewer samples than asked only when the recording runs out, so an empty block for a
// positive count marks the end.
std::vector<float> RecordingReader::read(int maxFrames) {
    std::vector<float> out;
    if (!d || maxFrames <= 0)
        return out;
    while (d->buffer.size() - d->bufferStart < static_cast<size_t>(maxFrames) && !d->ended)
        d->decodeMore();
    const size_t n = std::min(static_cast<size_t>(maxFrames), d->buffer.size() - d->bufferStart);
    const auto from = d->buffer.begin() + static_cast<std::ptrdiff_t>(d->bufferStart);
    out.assign(from, from + static_cast<std::ptrdiff_t>(n));
    d->bufferStart += n;
    // Delivered samples are erased in bulk, not at each read, to avoid moving the rest every time.
    // With reads of 16000 and samples left over, that is after the fifth, at 80000.
    if (d->bufferStart > 65536 || d->bufferStart == d->buffer.size()) {
        d->buffer.erase(d->buffer.begin(), d->buffer.begin() + static_cast<std::ptrdiff_t>(d->bufferStart));
        d->bufferStart = 0;
    }
    d->position += static_cast<qint64>(n);
    return out;
}

bool RecordingReader::isPlayable(const QString& path) {
    try {
        RecordingReader reader;
        reader.open(path);
        // A known length is enough and nothing is decoded. Only when it is 0 does one sample have
        // to come out as proof.
        if (reader.frames() > 0)
            return true;
        return !reader.read(1).empty();
    } catch (const PlatformError&) {
        return false;
    }
}

double RecordingReader::seconds(const QString& path) {
    try {
        RecordingReader reader;
        reader.open(path);
        // Taken from the stated length without decoding, so an unknown length gives 0, as a failed
        // opening does. The divisor has to match the rate `open` uses when none is given.
        return static_cast<double>(reader.frames()) / 16000.0;
    } catch (const PlatformError&) {
        return 0;
    }
}

}  // namespace velmo
