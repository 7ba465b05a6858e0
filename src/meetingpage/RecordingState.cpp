/*
 * Measures recorded audio with libavformat and builds a text key from a meeting's recording facts.
 * The total is the sum of the single files, so a file that cannot be read adds 0 and does not
 * spoil the rest. The key joins its parts with spaces and changes when one of their texts changes.
 */
#include "meetingpage/RecordingState.h"

#include <QFile>
#include <charconv>

#include "archive/SavedMeeting.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace velmo {

namespace {

// Seconds of audio in one file: its frames over its sample rate; 0 when it does not open
// as audio or has no positive sample rate.
double fileSeconds(const QString& path) {
    if (!QFile::exists(path))
        return 0;
    // This level holds for the whole process, not only for this file.
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* ctx = nullptr;
    const QByteArray local = QFile::encodeName(path);
    // On failure libavformat frees the context itself, so there is nothing to close here.
    if (avformat_open_input(&ctx, local.constData(), nullptr, nullptr) < 0)
        return 0;
    double seconds = 0;
    if (avformat_find_stream_info(ctx, nullptr) >= 0) {
        const int index = av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (index >= 0) {
            AVStream* stream = ctx->streams[index];
            const int rate = stream->codecpar->sample_rate;
            if (rate > 0) {
                qint64 frames = 0;
                if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
                    // Converts time-base ticks to samples: 90000 ticks of 1/90000 s at a rate of
                    // 16000 are 16000 frames, 1 s.
                    frames = av_rescale_q(stream->duration, stream->time_base, AVRational{1, rate});
                } else {
                    // No stated length (a part still being written): count the packets.
                    AVPacket* packet = av_packet_alloc();
                    qint64 ticks = 0;
                    // Ends at the end of the file or at a read error, so what was read until then
                    // still counts. Packets of other streams are skipped, but each one must be
                    // unreferenced before the next read.
                    while (av_read_frame(ctx, packet) >= 0) {
                        if (packet->stream_index == index && packet->duration > 0)
                            ticks += packet->duration;
                        av_packet_unref(packet);
                    }
                    av_packet_free(&packet);
                    frames = av_rescale_q(ticks, stream->time_base, AVRational{1, rate});
                }
                if (frames > 0)
                    seconds = static_cast<double>(frames) / rate;
            }
        }
    }
    // Every path after a successful open comes through here, which is why the failures above nest
    // instead of returning.
    avformat_close_input(&ctx);
    return seconds;
}

QString shortestDecimal(double value) {
    char buf[64];
    // Writes the fewest digits that read back as the same value, and no terminating zero, so the
    // length comes from r.ptr.
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    QString text = QString::fromLatin1(buf, static_cast<int>(r.ptr - buf));
    // Whole numbers get a fraction, 12 becoming "12.0"; the letters tested keep exponents, "nan"
    // and "inf" unchanged.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')) &&
        !text.contains(QLatin1Char('i')))
        text += QStringLiteral(".0");
    return text;
}

}  // namespace

double RecordingState::seconds(const QStringList& files) {
    double total = 0;
    for (const QString& f : files)
        total += fileSeconds(f);
    return total;
}

QString RecordingState::checkKey(bool live, const SavedMeeting& meeting, qint64 audioRevision) {
    const QString recording = meeting.recording ? SavedMeeting::rawValue(*meeting.recording) : QStringLiteral("none");
    return QStringList{live ? QStringLiteral("true") : QStringLiteral("false"), recording,
                       shortestDecimal(meeting.recordingSeconds.value_or(-1.0)), QString::number(audioRevision)}
        .join(QLatin1Char(' '));
}

}  // namespace velmo
