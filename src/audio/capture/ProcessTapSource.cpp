/*
 * Joins the playback streams of applications into one mono signal. On the object's own thread,
 * refresh() compares the streams the server lists with those being captured and starts or drops
 * captures to match; server events, ended captures and reconnects all lead back to it. On the
 * sound server's thread each block is folded to mono, queued per stream, summed across streams,
 * timed against the host clock, converted, and passed to the handler or else posted to the
 * Utterancer. One mutex guards the stream map and its queues, and it must be free whenever a
 * capture is stopped.
 */
#include "audio/capture/ProcessTapSource.h"

#include <QMetaObject>
#include <cmath>
#include <unistd.h>

#include "audio/capture/AudioError.h"
#include "audio/capture/CallAudio.h"
#include "audio/capture/PulseCapture.h"
#include "audio/capture/PulseContext.h"
#include "audio/cutting/Utterancer.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

namespace velmo {

namespace {
const QString kPrepare = QStringLiteral("회의 앱 소리를 받을 준비를 하지 못했어요");
const QString kFormat = QStringLiteral("회의 앱 소리의 형식을 읽지 못했어요");
const QString kStart = QStringLiteral("회의 앱 소리를 받기 시작하지 못했어요");
}  // namespace

// One followed stream. Its capture callbacks hold a raw pointer to it, so it has to stay in the
// map until the capture has been stopped.
struct ProcessTapSource::Stream {
    quint32 index = PA_INVALID_INDEX;
    quint32 sink = PA_INVALID_INDEX;  // the sink whose monitor carries it
    QString application;
    std::unique_ptr<PulseCapture> capture;
    std::vector<float> pending;  // mono frames not yet summed (guarded by streamsMutex_)
    // Set by the capture's end callback and read by refresh(), which drops the stream and opens a
    // new one if the server still lists it.
    std::atomic<bool> broken{false};
};

ProcessTapSource::ProcessTapSource(UserDefaults* defaults, Clock* clock, QObject* parent)
    : QObject(parent), defaults_(defaults), clock_(clock ? clock : Clock::system()) {}

ProcessTapSource::~ProcessTapSource() { stop(); }

PlatformError ProcessTapSource::error(const QString& message) { return AudioError::make(AudioError::noInput, message); }

void ProcessTapSource::setOnSamples(SamplesHandler handler) {
    std::lock_guard guard(handlerMutex_);
    onSamples_ = std::move(handler);
}

// Nothing is awaited here: co_return makes this a coroutine, so a PlatformError from open()
// reaches the caller through the task.
QCoro::Task<void> ProcessTapSource::start(Utterancer* utterancer) {
    utterancer_ = utterancer;
    open();
    co_return;
}

// Callers work out the status before the call, which matters because stop() destroys the
// connection it is read from.
void ProcessTapSource::fail(const QString& message, int status) {
    Log::info(QStringLiteral("call tap: ") + message + QStringLiteral(" (") + QString::number(status) + QStringLiteral(")"));
    stop();
    throw error(message);
}

void ProcessTapSource::open() {
    stop();
    pulse_ = std::make_unique<PulseContext>(QStringLiteral("Velmo call sound"));
    QString why;
    if (!pulse_->connect(3000, &why))
        fail(kPrepare, pulse_->context() ? -pa_context_errno(pulse_->context()) : -1);

    // The default sink sets the rate every application's sound is asked at.
    const auto server = pulse_->serverInfo();
    const auto sink = server ? pulse_->sinkInfo(server->defaultSink) : std::nullopt;
    if (!sink)
        fail(kFormat, -PA_ERR_NOENTITY);
    // The rate is a divisor when takeBlock() works out a block's length in seconds, so zero cannot
    // be accepted.
    if (sink->spec.rate == 0) {
        stop();
        throw error(kFormat);
    }
    readDefaultSink();
    Log::info(QStringLiteral("call tap: ") + CallAudio::decimal(captureRate_) + QStringLiteral(" Hz tap, ") +
              CallAudio::decimal(captureRate_) + QStringLiteral(" Hz device, ") + QString::number(captureChannels_) +
              QStringLiteral(" ch, self ") + (includesSelf_ ? QStringLiteral("in") : QStringLiteral("out")));

    const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_SERVER);
    // On the sound server's thread: the streams are rebuilt on ours. stop() unsubscribes
    // before we go, and a queued call dies with us.
    const bool subscribed = pulse_->subscribe(mask, [this](int event, quint32) {
        QMetaObject::invokeMethod(
            this,
            [this, event] {
                // A negative event is taken as news of the connection rather than of a stream;
                // serverLost() then checks for itself whether the connection is down.
                if (event < 0)
                    serverLost();
                else
                    refreshSoon();
            },
            Qt::QueuedConnection);
    });
    if (!subscribed)
        fail(kStart, -pa_context_errno(pulse_->context()));
    // Streams already playing cause no event, so the first pass is made by hand. It comes after
    // subscribing, so a stream that starts in between is still noticed.
    refresh();
}

// The server delivers every application's stream at the rate we ask: the default sink's.
void ProcessTapSource::readDefaultSink() {
    const auto server = pulse_->serverInfo();
    const auto sink = server ? pulse_->sinkInfo(server->defaultSink) : std::nullopt;
    // When no usable default sink is found, the previous index, rate and channel count stay in
    // force.
    if (!sink || sink->spec.rate == 0)
        return;
    sinkIndex_ = sink->index;
    monitor_ = sink->monitorSource;
    captureRate_ = static_cast<double>(sink->spec.rate);
    captureChannels_ = std::max(1, static_cast<int>(sink->spec.channels));
    // The nominal rate is the starting point; receive() replaces it once the device clock has
    // measured the real one.
    resampler_.set(captureRate_);
}

void ProcessTapSource::serverLost() {
    // One outage may be reported several times, and the queued call may run after the connection
    // has returned. Only the first report of a real loss gets through; the flag falls again on a
    // successful reconnect or in stop().
    if (!pulse_ || serverLost_ || pulse_->connected())
        return;
    serverLost_ = true;
    Log::info(QStringLiteral("call tap: sound server lost, reconnecting"));
    dropAllStreams();
    reconnectLater();
}

void ProcessTapSource::reconnectLater() {
    QPointer<ProcessTapSource> self(this);
    // Each failed attempt arms the next, so this goes on until a connection succeeds or stop()
    // cancels the timer.
    reconnect_ = clock_->callAfter(reconnectMs, [self] {
        if (!self || !self->pulse_)
            return;
        self->reconnect_ = 0;
        if (!self->pulse_->connect(1000)) {
            self->reconnectLater();
            return;
        }
        // The connection subscribes again by itself; the streams are found anew.
        self->serverLost_ = false;
        // Forgets the timing from before the outage, so the gap is not measured as a slow device.
        self->lastBlockHost_ = 0;
        self->deviceClock_.restart();
        self->readDefaultSink();
        Log::info(QStringLiteral("call tap: sound server back, ") + CallAudio::decimal(self->captureRate_) +
                  QStringLiteral(" Hz"));
        self->refresh();
    });
}

// Merges bursts: five events handled before the queued call runs lead to one refresh.
void ProcessTapSource::refreshSoon() {
    if (refreshQueued_ || !pulse_)
        return;
    refreshQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the work, so a change reported from here on asks for another pass.
            refreshQueued_ = false;
            refresh();
        },
        Qt::QueuedConnection);
}

int ProcessTapSource::followedStreams() const {
    std::lock_guard guard(streamsMutex_);
    return static_cast<int>(streams_.size());
}

// The pointer stays valid between the two locked sections because entries are erased only here,
// after the capture has stopped. An unknown index is ignored.
void ProcessTapSource::dropStream(quint32 index) {
    Stream* stream = nullptr;
    {
        std::lock_guard guard(streamsMutex_);
        auto it = streams_.find(index);
        if (it == streams_.end())
            return;
        stream = it->second.get();
    }
    // Stopping waits for a block in progress: never with our lock held (the block takes it).
    if (stream->capture)
        stream->capture->stop();
    std::lock_guard guard(streamsMutex_);
    streams_.erase(index);
}

void ProcessTapSource::dropAllStreams() {
    // The indexes are copied first, since dropStream() takes the same non-recursive mutex and
    // erases from the map being walked.
    std::vector<quint32> all;
    {
        std::lock_guard guard(streamsMutex_);
        for (const auto& [index, stream] : streams_)
            all.push_back(index);
    }
    for (quint32 index : all)
        dropStream(index);
}

void ProcessTapSource::refresh() {
    if (!pulse_ || !pulse_->connected())
        return;
    // Every application is heard on the monitor of the sink it plays to, whichever it is.
    std::map<quint32, QString> monitors;
    for (const auto& sink : pulse_->sinks())
        monitors.emplace(sink.index, sink.monitorSource);
    const qint64 ownPid = ::getpid();
    struct Wanted {
        QString application;
        quint32 sink;
    };
    std::map<quint32, Wanted> wanted;
    for (const auto& input : pulse_->sinkInputs()) {
        // A sink without a monitor offers nothing to capture, so its streams are passed over.
        if (!monitors.count(input.sink) || monitors.at(input.sink).isEmpty())
            continue;
        if (!includesSelf_ && input.processId == ownPid)
            continue;
        // The probe (our own chime included) measures what reaches the user's own output.
        if (includesSelf_ && input.sink != sinkIndex_)
            continue;
        wanted.emplace(input.index,
                       Wanted{input.applicationName.isEmpty() ? input.name : input.applicationName, input.sink});
    }
    std::vector<quint32> gone;
    {
        std::lock_guard guard(streamsMutex_);
        for (const auto& [index, stream] : streams_) {
            // The count test must come first, as at() throws for an index no longer wanted. A
            // stream that moved from sink 1 to sink 2 is dropped here and opened again below on
            // the monitor of sink 2.
            if (!wanted.count(index) || stream->broken.load() || wanted.at(index).sink != stream->sink)
                gone.push_back(index);
        }
    }
    for (quint32 index : gone)
        dropStream(index);

    for (const auto& [index, want] : wanted) {
        const QString& application = want.application;
        {
            std::lock_guard guard(streamsMutex_);
            if (streams_.count(index))
                continue;
        }
        auto stream = std::make_unique<Stream>();
        stream->index = index;
        stream->application = application;
        stream->sink = want.sink;
        stream->capture = std::make_unique<PulseCapture>(*pulse_);
        Stream* raw = stream.get();
        {
            // Entered in the map before its capture starts, because blocks may arrive at once and
            // takeBlock() sums over the map. The lock is released before start(), since those
            // blocks need it.
            std::lock_guard guard(streamsMutex_);
            streams_.emplace(index, std::move(stream));
        }
        PulseCapture::Options options;
        options.device = monitors.at(want.sink);
        options.monitorSinkInput = index;
        options.rate = static_cast<quint32>(captureRate_);
        options.channels = captureChannels_;
        options.blockFrames = blockFrames;
        options.streamName = QStringLiteral("Velmo call sound");
        QString why;
        const bool started = raw->capture->start(
            options, [this, raw](const float* data, size_t frames, int channels) { takeBlock(raw, data, frames, channels); },
            [this, raw] {
                // The application's stream ended or moved: look again.
                raw->broken.store(true);
                QMetaObject::invokeMethod(this, [this] { refreshSoon(); }, Qt::QueuedConnection);
            },
            &why);
        if (!started) {
            // Most often the application stopped playing while we looked: nothing to report.
            Log::info(QStringLiteral("call tap: cannot follow ") + application + QStringLiteral(": ") + why);
            dropStream(index);
        }
    }
}

void ProcessTapSource::takeBlock(Stream* stream, const float* data, size_t frames, int channels) {
    // On the sound server's thread (one thread for every stream of our connection).
    if (frames == 0)
        return;
    std::vector<float> summed;
    {
        std::lock_guard guard(streamsMutex_);
        // The buffer's size is in bytes: 512 stereo frames make 512 × 4 × 2 = 4096.
        const CallAudio::Buffer buffer{data, frames * sizeof(float) * static_cast<size_t>(channels), channels};
        const std::vector<float> mono = CallAudio::mono(std::span<const CallAudio::Buffer>(&buffer, 1));
        stream->pending.insert(stream->pending.end(), mono.begin(), mono.end());

        // Sum what every followed application has delivered; one that lags far behind (it
        // has paused its output) counts as silence instead of holding the others back.
        size_t shortest = SIZE_MAX;
        size_t longest = 0;
        for (const auto& [index, s] : streams_) {
            shortest = std::min(shortest, s->pending.size());
            longest = std::max(longest, s->pending.size());
        }
        size_t n = shortest;
        // At 48000 Hz the wait limit is 9600 samples. Queues of 300 and 900 give n = 300 and leave
        // 600 waiting. Queues of 0 and 9600 wait for more; 0 and 9700 give n = 9700, with the
        // empty stream adding nothing.
        if (n == 0) {
            if (static_cast<double>(longest) <= lagSeconds * captureRate_)
                return;
            n = longest;
        }
        summed.assign(n, 0.0f);
        for (auto& [index, s] : streams_) {
            // Less than n only when a silent stream is being passed over; its missing samples
            // count as zeros.
            const size_t take = std::min(n, s->pending.size());
            for (size_t i = 0; i < take; ++i)
                summed[i] += s->pending[i];
            s->pending.erase(s->pending.begin(), s->pending.begin() + static_cast<std::ptrdiff_t>(take));
        }
    }
    const quint64 now = DeviceClock::hostNow();
    // A delivery that comes later than its predecessor's length (the server or we were held
    // up, or every application went quiet) would read as a slower device: measure anew.
    const double since = lastBlockHost_ ? static_cast<double>(now - lastBlockHost_) / DeviceClock::hostTicksPerSecond() : 0;
    // After 512 frames at 48000 Hz, about 10.7 ms, the limit is 1.5 × 10.7 + 5 = 21 ms: a gap of
    // 15 ms is ordinary jitter, one of 30 ms restarts the measurement.
    if (lastBlockHost_ && since > 1.5 * lastBlockSeconds_ + 0.005)
        deviceClock_.restart();
    lastBlockHost_ = now;
    lastBlockSeconds_ = static_cast<double>(summed.size()) / captureRate_;
    // The stamp is the number of frames before this block, so it is read before the count grows:
    // after a first block of 512 the second is stamped 512.
    const double at = framesOut_;
    framesOut_ += static_cast<double>(summed.size());
    receive(summed, at, now);
}

void ProcessTapSource::receive(std::span<const float> samples, double sampleTime, quint64 hostTime) {
    // Paused blocks are discarded after takeBlock() has emptied the queues, so no old sound comes
    // out on resuming.
    if (paused_.load() || samples.empty())
        return;
    // Follows the measured rate. A device called 48000 Hz that delivers 47950 frames a second
    // would otherwise yield about 15983 samples a second instead of 16000 and slowly fall behind
    // the microphone.
    if (const auto rate = deviceClock_.observe(sampleTime, hostTime, DeviceClock::hostTicksPerSecond())) {
        if (resampler_.set(*rate))
            Log::info(QStringLiteral("call tap: device rate now ") + CallAudio::decimal(*rate) + QStringLiteral(" Hz"));
    }
    double squares = 0;
    for (float v : samples)
        squares += static_cast<double>(v) * static_cast<double>(v);
    const float level = static_cast<float>(std::sqrt(squares / static_cast<double>(samples.size())));
    if (onLevel_)
        onLevel_(level);
    // Happens once in the life of the object, as stop() leaves the flag set. Digital silence has
    // level 0 and does not count as heard.
    if (!confirmed_ && !includesSelf_ && level > audibleLevel) {
        confirmed_ = true;
        CallAudio::record(CallAudioState::granted, defaults_ ? *defaults_ : UserDefaults::standard(), *clock_);
        CallAudio::postHeard();
    }
    auto converted = resampler_.convert(samples);
    if (!converted || converted->empty())
        return;
    {
        // Held during the call, so setOnSamples() returns only when the old handler is no longer
        // running. A handler must therefore not call setOnSamples() itself.
        std::lock_guard guard(handlerMutex_);
        if (onSamples_) {
            onSamples_(std::span<const float>(*converted));
            return;
        }
    }
    // Used alone: the meeting audio is the call channel beside a silent microphone, so
    // every utterance is attributed to the other side.
    QPointer<ProcessTapSource> self(this);
    // Posted to the object's own thread, where both it and the Utterancer are checked again, since
    // either may be gone by then.
    QMetaObject::invokeMethod(
        this,
        [self, block = std::move(*converted)] {
            if (!self || !self->utterancer_)
                return;
            const std::vector<float> silent(block.size(), 0.0f);
            self->utterancer_->feedMix(silent, block);
        },
        Qt::QueuedConnection);
}

// Undoes open() from the outside in and may be called at any stage, also when nothing was opened.
// Events are silenced first, then the captures go, and the connection they were built on goes
// last.
void ProcessTapSource::stop() {
    if (reconnect_ != 0) {
        clock_->cancel(reconnect_);
        reconnect_ = 0;
    }
    serverLost_ = false;
    if (pulse_)
        pulse_->subscribe(PA_SUBSCRIPTION_MASK_NULL, nullptr);
    dropAllStreams();
    pulse_.reset();
    // A refresh still queued finds no connection and returns. Clearing the flag keeps it from
    // blocking requests after a new open().
    refreshQueued_ = false;
    // Zero means no predecessor, so the first block after reopening is not compared with one from
    // the old connection.
    lastBlockHost_ = 0;
}

}  // namespace velmo
