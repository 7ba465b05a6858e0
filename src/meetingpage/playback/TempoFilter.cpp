/*
 * Changes the speed of mono float sound with a libavfilter graph of abuffer, atempo, aformat and
 * abuffersink. process() feeds a block and returns whatever the graph has ready, possibly nothing;
 * flush() marks the end and collects the rest. For a tempo within a thousandth of 1 no graph is
 * built, and process() then copies its input.
 */
#include "meetingpage/playback/TempoFilter.h"

#include <QString>
#include <cstring>

#include "platform/PlatformError.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

namespace velmo {

namespace {

bool passesThrough(double tempo) { return tempo > 0.999 && tempo < 1.001; }

[[noreturn]] void fail(const char* what, int rc) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, buf, sizeof buf);
    throw PlatformError(1, QStringLiteral("tempo filter: %1 (%2)").arg(QLatin1String(what), QString::fromUtf8(buf)));
}

}  // namespace

TempoFilter::TempoFilter(int sampleRate, double tempo) : sampleRate_(sampleRate), tempo_(tempo) {
    if (passesThrough(tempo))
        return;
    graph_ = avfilter_graph_alloc();
    in_ = av_frame_alloc();
    out_ = av_frame_alloc();
    if (!graph_ || !in_ || !out_)
        fail("out of memory", AVERROR(ENOMEM));
    // The time base is one sample, so timestamps are plain sample counts.
    const QByteArray sourceArgs =
        QStringLiteral("time_base=1/%1:sample_rate=%1:sample_fmt=flt:channel_layout=mono").arg(sampleRate).toLatin1();
    int rc = avfilter_graph_create_filter(&source_, avfilter_get_by_name("abuffer"), "in", sourceArgs.constData(), nullptr, graph_);
    if (rc < 0)
        fail("no source", rc);
    AVFilterContext* atempo = nullptr;
    const QByteArray tempoArgs = QByteArray::number(tempo, 'f', 4);
    rc = avfilter_graph_create_filter(&atempo, avfilter_get_by_name("atempo"), "tempo", tempoArgs.constData(), nullptr, graph_);
    if (rc < 0)
        fail("no atempo", rc);
    AVFilterContext* format = nullptr;
    // Forces interleaved mono floats at the output, which pull() depends on when it reads data[0]
    // as a float array.
    rc = avfilter_graph_create_filter(&format, avfilter_get_by_name("aformat"), "format",
                                      "sample_fmts=flt:channel_layouts=mono", nullptr, graph_);
    if (rc < 0)
        fail("no aformat", rc);
    rc = avfilter_graph_create_filter(&sink_, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr, graph_);
    if (rc < 0)
        fail("no sink", rc);
    if ((rc = avfilter_link(source_, 0, atempo, 0)) < 0 || (rc = avfilter_link(atempo, 0, format, 0)) < 0 ||
        (rc = avfilter_link(format, 0, sink_, 0)) < 0)
        fail("cannot link", rc);
    if ((rc = avfilter_graph_config(graph_, nullptr)) < 0)
        fail("cannot configure", rc);
}

TempoFilter::~TempoFilter() {
    av_frame_free(&in_);
    av_frame_free(&out_);
    avfilter_graph_free(&graph_);
}

void TempoFilter::push(AVFrame* frame) {
    // The flag leaves the caller's reference in place, so process() still has to unref its frame.
    // A null frame marks the end of the input.
    const int rc = av_buffersrc_add_frame_flags(source_, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
    if (rc < 0)
        fail("cannot feed", rc);
}

void TempoFilter::pull(std::vector<float>& out) {
    for (;;) {
        const int rc = av_buffersink_get_frame(sink_, out_);
        // Neither is a failure: the graph wants more input, or has given everything after a flush.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return;
        if (rc < 0)
            fail("cannot read", rc);
        const auto* samples = reinterpret_cast<const float*>(out_->data[0]);
        out.insert(out.end(), samples, samples + out_->nb_samples);
        av_frame_unref(out_);
    }
}

std::vector<float> TempoFilter::process(std::span<const float> in) {
    if (!graph_)
        return {in.begin(), in.end()};
    std::vector<float> out;
    if (in.empty() || flushed_)
        return out;
    // Unref also resets the fields, so format, size and layout are set anew for each block;
    // av_frame_get_buffer() needs them to size the buffer.
    av_frame_unref(in_);
    in_->format = AV_SAMPLE_FMT_FLT;
    in_->sample_rate = sampleRate_;
    in_->nb_samples = static_cast<int>(in.size());
    in_->pts = pts_;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    av_channel_layout_copy(&in_->ch_layout, &mono);
    if (int rc = av_frame_get_buffer(in_, 0); rc < 0)
        fail("out of memory", rc);
    std::memcpy(in_->data[0], in.data(), in.size() * sizeof(float));
    // Consecutive blocks of 1024 samples are stamped 0, 1024, 2048, with no gap between them.
    pts_ += static_cast<long long>(in.size());
    push(in_);
    av_frame_unref(in_);
    pull(out);
    return out;
}

std::vector<float> TempoFilter::flush() {
    std::vector<float> out;
    if (!graph_ || flushed_)
        return out;
    // After this, a second flush() or a later process() returns nothing and does not feed the
    // ended graph.
    flushed_ = true;
    push(nullptr);
    pull(out);
    return out;
}

}  // namespace velmo
