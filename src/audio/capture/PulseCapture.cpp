/*
 * Opens a PulseAudio record stream and hands its blocks on as interleaved floats. start() settles
 * the sample format, registers the callbacks and blocks until the server has started or refused
 * the stream, or time runs out. After that onRead passes blocks to the block handler on the pulse
 * thread, while onState and onMoved call the trouble handler. The callbacks use the stream, format
 * and handlers that start() and stop() set and clear under the context's loop lock. The context
 * must be connected before start() and must outlive an open stream, since the destructor locks it
 * through stop().
 */
#include "audio/capture/PulseCapture.h"

#include "audio/capture/PulseContext.h"

namespace velmo {

PulseCapture::PulseCapture(PulseContext& context) : context_(context) {}

PulseCapture::~PulseCapture() { stop(); }

// Empties the stream's buffer in one go. Zero bytes means nothing is left, while a hole has a size
// but no data and must still be dropped to get past it. The data pointer is valid only until the
// drop, so a handler that needs the samples later must copy them. Example: 32768 bytes in stereo
// are 32768 / 8 = 4096 frames.
void PulseCapture::onRead(pa_stream* s, size_t, void* self) {
    auto* me = static_cast<PulseCapture*>(self);
    for (;;) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0)
            return;
        const size_t frameBytes = sizeof(float) * me->spec_.channels;
        if (data && me->onBlock_) {
            me->onBlock_(static_cast<const float*>(data), bytes / frameBytes, me->spec_.channels);
        }
        // A hole (data == nullptr) is dropped: nothing was recorded there.
        pa_stream_drop(s);
    }
}

// The signal wakes start(), which sleeps in waitUntil(). troubled_ limits the report to one per
// start, however many end states follow.
void PulseCapture::onState(pa_stream* s, void* self) {
    auto* me = static_cast<PulseCapture*>(self);
    pa_threaded_mainloop_signal(me->context_.mainloop(), 0);
    const pa_stream_state_t state = pa_stream_get_state(s);
    if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && !me->troubled_ && me->onTrouble_) {
        me->troubled_ = true;
        me->onTrouble_();
    }
}

// Leaves troubled_ alone, so each move is reported and a later failure still gets through.
void PulseCapture::onMoved(pa_stream*, void* self) {
    auto* me = static_cast<PulseCapture*>(self);
    if (me->onTrouble_)
        me->onTrouble_();
}

bool PulseCapture::start(const Options& options, BlockHandler onBlock, TroubleHandler onTrouble, QString* error) {
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    stop();
    if (!context_.connected())
        return fail(QStringLiteral("no sound server"));
    quint32 rate = options.rate;
    int channels = options.channels;
    // Only missing values are looked up: rate 0 with 2 channels on a 44100 Hz mono source gives
    // 44100 Hz and 2 channels. An application's stream is not looked up and gets the defaults
    // below, 48000 Hz and one channel.
    if ((rate == 0 || channels == 0) && options.monitorSinkInput == PA_INVALID_INDEX) {
        QString name = options.device;
        if (name.isEmpty()) {
            if (auto server = context_.serverInfo())
                name = server->defaultSource;
        }
        const auto info = context_.sourceInfo(name);
        if (!info)
            return fail(QStringLiteral("no such source: %1").arg(name));
        if (rate == 0)
            rate = info->spec.rate;
        if (channels == 0)
            channels = info->spec.channels;
    }
    if (rate == 0)
        rate = 48000;
    if (channels <= 0)
        channels = 1;

    // Locked only after the queries above, which lock and wait for themselves. No callback can run
    // until waitUntil() lets go of the lock, so format and handlers are in place before the first
    // block.
    PulseContext::Locker lock(context_);
    spec_.format = PA_SAMPLE_FLOAT32NE;
    spec_.rate = rate;
    // Limited before the cast, because 300 channels would otherwise wrap to 44 in a uint8_t.
    spec_.channels = static_cast<uint8_t>(std::min(channels, int(PA_CHANNELS_MAX)));
    if (!pa_sample_spec_valid(&spec_))
        return fail(QStringLiteral("unusable sample format"));
    stream_ = pa_stream_new(context_.context(), options.streamName.toUtf8().constData(), &spec_, nullptr);
    if (!stream_)
        return fail(QString::fromUtf8(pa_strerror(pa_context_errno(context_.context()))));
    onBlock_ = std::move(onBlock);
    onTrouble_ = std::move(onTrouble);
    troubled_ = false;
    pa_stream_set_read_callback(stream_, &PulseCapture::onRead, this);
    pa_stream_set_state_callback(stream_, &PulseCapture::onState, this);
    pa_stream_set_moved_callback(stream_, &PulseCapture::onMoved, this);
    if (options.monitorSinkInput != PA_INVALID_INDEX)
        pa_stream_set_monitor_stream(stream_, options.monitorSinkInput);

    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(-1);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    // The server counts in bytes: 4096 mono float frames are 4096 * 4 = 16384. The fields set to
    // -1 are left to the server.
    attr.fragsize = static_cast<uint32_t>(options.blockFrames) * static_cast<uint32_t>(pa_frame_size(&spec_));
    const QByteArray device = options.device.toUtf8();
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY |
                                                      (options.followMoves ? 0 : PA_STREAM_DONT_MOVE));
    if (pa_stream_connect_record(stream_, device.isEmpty() ? nullptr : device.constData(), &attr, flags) < 0) {
        const QString why = QString::fromUtf8(pa_strerror(pa_context_errno(context_.context())));
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_unref(stream_);
        stream_ = nullptr;
        return fail(why);
    }
    // Ends early on success and on failure alike; the state is read again below to tell them
    // apart.
    const bool settled = context_.waitUntil(
        [this] {
            const pa_stream_state_t state = pa_stream_get_state(stream_);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        },
        3000);
    if (settled && pa_stream_get_state(stream_) == PA_STREAM_READY)
        return true;
    const QString why = settled ? QString::fromUtf8(pa_strerror(pa_context_errno(context_.context())))
                                : QStringLiteral("the sound server did not start the stream");
    troubled_ = true;  // no trouble report for a start that failed
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_moved_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
    return fail(why);
}

void PulseCapture::stop() {
    if (!stream_)
        return;
    PulseContext::Locker lock(context_);
    // Callbacks go first, or the disconnect would come back through onState as trouble. Holding
    // the lock means none of them is halfway through on the pulse thread.
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_moved_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
    onBlock_ = nullptr;
    onTrouble_ = nullptr;
}

QString PulseCapture::sourceName() const {
    if (!stream_)
        return {};
    PulseContext::Locker lock(context_);
    // The string belongs to the stream, so it is copied while the lock is held.
    const char* name = pa_stream_get_device_name(stream_);
    return name ? QString::fromUtf8(name) : QString();
}

}  // namespace velmo
