/*
 * Records the monitor of the default output, so that what the computer plays arrives as 16 kHz
 * mono blocks. start() connects a PulseContext, opens a PulseCapture on it and subscribes to
 * server events. Blocks reach take() on the pulse thread and go to the samples handler there, or
 * else are queued to this object's thread for the Utterancer. Events and stream trouble are queued
 * to that thread too, where the capture is reopened on the current default output, or serverLost()
 * begins timed attempts that last until both server and output are back.
 */
#include "audio/capture/SystemAudioSource.h"

#include <QMetaObject>
#include <QtEndian>

#include "audio/capture/AudioError.h"
#include "audio/capture/CallAudio.h"
#include "audio/capture/PulseCapture.h"
#include "audio/capture/PulseContext.h"
#include "audio/cutting/Utterancer.h"
#include "platform/Clock.h"
#include "platform/Log.h"

namespace velmo {

SystemAudioSource::SystemAudioSource(std::optional<QString> dumpPath, QObject* parent, Clock* clock)
    : QObject(parent), clock_(clock ? clock : Clock::system()) {
    if (dumpPath) {
        auto file = std::make_unique<QFile>(*dumpPath);
        // If the file cannot be opened, dump_ stays null and capture works without a dump.
        if (file->open(QIODevice::WriteOnly | QIODevice::Truncate))
            dump_ = std::move(file);
    }
}

SystemAudioSource::~SystemAudioSource() { stop(); }

void SystemAudioSource::setOnSamples(SamplesHandler handler) {
    std::lock_guard guard(handlerMutex_);
    onSamples_ = std::move(handler);
}

void SystemAudioSource::setOnError(std::function<void(const QString&)> handler) {
    std::lock_guard guard(handlerMutex_);
    onError_ = std::move(handler);
}

QCoro::Task<void> SystemAudioSource::start(Utterancer* utterancer) {
    utterancer_ = utterancer;
    // Lets start() be called again while running: the earlier capture, connection and timer are
    // gone before new ones are made.
    stop();
    pulse_ = std::make_unique<PulseContext>(QStringLiteral("Velmo system sound"));
    QString why;
    // Nothing to listen to (no sound server, no output): the same error as a missing display.
    const auto noOutput = [] { return AudioError::make(AudioError::noDisplay, QStringLiteral("화면 정보를 읽지 못했어요.")); };
    const auto server = pulse_->connect(3000, &why) ? pulse_->serverInfo() : std::nullopt;
    const auto sink = server ? pulse_->sinkInfo(server->defaultSink) : std::nullopt;
    if (!sink || sink->monitorSource.isEmpty()) {
        pulse_.reset();
        throw noOutput();
    }
    if (!openCapture(&why)) {
        pulse_.reset();
        throw PlatformError(1, why, QStringLiteral("pulse"));
    }
    // A new default output, or the server going away, is handled on our thread.
    pulse_->subscribe(PA_SUBSCRIPTION_MASK_SERVER, [this](int event, quint32) {
        // The handler runs on the pulse thread, where the blocking queries in pulseEvent() would
        // wait for answers that same thread has to deliver.
        QMetaObject::invokeMethod(this, [this, event] { pulseEvent(event); }, Qt::QueuedConnection);
    });
    co_return;
}

// Captures the monitor of the current default output; false with the server's reason.
bool SystemAudioSource::openCapture(QString* why) {
    if (capture_) {
        capture_->stop();
        capture_.reset();
    }
    // Stays empty if opening fails, so the next server event that finds an output with a monitor
    // tries again.
    monitor_.clear();
    const auto server = pulse_->serverInfo();
    const auto sink = server ? pulse_->sinkInfo(server->defaultSink) : std::nullopt;
    if (!sink || sink->monitorSource.isEmpty()) {
        *why = QStringLiteral("no default output");
        return false;
    }
    auto capture = std::make_unique<PulseCapture>(*pulse_);
    PulseCapture::Options options;
    options.device = sink->monitorSource;
    options.rate = 16000;  // the server converts to what we ask
    options.channels = 1;
    options.blockFrames = blockFrames;
    options.streamName = QStringLiteral("Velmo system sound");
    auto onBlock = [this](const float* data, size_t frames, int channels) { take(data, frames, channels); };
    // Queued because streamTrouble() may destroy the very capture whose callback is running here.
    auto onTrouble = [this] { QMetaObject::invokeMethod(this, [this] { streamTrouble(); }, Qt::QueuedConnection); };
    if (!capture->start(options, onBlock, onTrouble, why))
        return false;
    capture_ = std::move(capture);
    monitor_ = sink->monitorSource;
    return true;
}

void SystemAudioSource::pulseEvent(int event) {
    if (!pulse_)
        return;
    if (event < 0) {
        serverLost();
        return;
    }
    if (serverLost_)
        return;
    const auto server = pulse_->serverInfo();
    const auto sink = server ? pulse_->sinkInfo(server->defaultSink) : std::nullopt;
    // Server events also cover a new default input, so an unchanged monitor means nothing to do.
    // If no output is found, the present capture is kept.
    if (!sink || sink->monitorSource == monitor_)
        return;
    Log::info(QStringLiteral("system audio: default output now ") + sink->name);
    QString why;
    if (!openCapture(&why))
        reportStop(why);
}

void SystemAudioSource::streamTrouble() {
    if (!pulse_ || serverLost_)
        return;
    // A lost server ends the stream as well, so this and event -1 can both arrive. Whichever comes
    // first sets serverLost_, and the other is ignored.
    if (!pulse_->connected()) {
        serverLost();
        return;
    }
    // The output went away or the server ended the stream: take whatever is the default now.
    QString why;
    if (!openCapture(&why))
        reportStop(why);
}

void SystemAudioSource::reportStop(const QString& why) {
    Log::info(QStringLiteral("system audio: stopped: ") + why);
    std::function<void(const QString&)> handler;
    {
        std::lock_guard guard(handlerMutex_);
        // Copied so that it is called without the mutex and may itself call setOnError().
        handler = onError_;
    }
    if (handler)
        handler(QStringLiteral("시스템 소리 받기가 멈췄어요: ") + why);
}

void SystemAudioSource::serverLost() {
    // An event -1 can still be queued when the connection is already back; connected() filters it
    // out.
    if (!pulse_ || serverLost_ || pulse_->connected())
        return;
    serverLost_ = true;
    Log::info(QStringLiteral("system audio: sound server lost, reconnecting"));
    if (capture_) {
        capture_->stop();
        capture_.reset();
    }
    monitor_.clear();
    reconnectLater();
}

void SystemAudioSource::reconnectLater() {
    QPointer<SystemAudioSource> self(this);
    reconnect_ = clock_->callAfter(reconnectMs, [self] {
        // The pointer is null once the object is destroyed, and pulse_ is null once it has been
        // stopped.
        if (!self || !self->pulse_)
            return;
        self->reconnect_ = 0;
        QString why;
        // The server may answer before its outputs are back: keep trying until one is.
        if (!self->pulse_->connect(1000, &why) || !self->openCapture(&why)) {
            // Each timer fires once, so a failed attempt arms the next. If the server is back but
            // has no output yet, connect() returns at once next time and only the capture is
            // retried.
            self->reconnectLater();
            return;
        }
        // Cleared only on success. Failed attempts raise event -1 themselves, and the flag keeps
        // those from starting a second chain of timers.
        self->serverLost_ = false;
        Log::info(QStringLiteral("system audio: sound server back, listening on ") + self->monitor_);
    });
}

void SystemAudioSource::stop() {
    if (reconnect_ != 0) {
        clock_->cancel(reconnect_);
        reconnect_ = 0;
    }
    serverLost_ = false;
    // The handler is removed first, so no new events are queued during the teardown.
    if (pulse_)
        pulse_->subscribe(PA_SUBSCRIPTION_MASK_NULL, nullptr);
    // The capture goes before pulse_, because it holds a reference to that context and locks its
    // loop to stop.
    if (capture_) {
        capture_->stop();
        capture_.reset();
    }
    monitor_.clear();
    pulse_.reset();
    // With the capture stopped, take() no longer writes to the file from the pulse thread.
    if (dump_)
        dump_->flush();
}

// Averages the channels of each frame: stereo {0.2, 0.4, 1.0, 0.0} becomes {0.3, 0.5}. Null data
// or a clear lowest flag bit gives nullopt, and a channel count below 1 is read as 1.
std::optional<std::vector<float>> SystemAudioSource::floats(const float* data, size_t frames, int channels, unsigned flags) {
    if (!data || !(flags & 1u))
        return std::nullopt;
    const int c = std::max(channels, 1);
    std::vector<float> out(frames, 0.0f);
    for (size_t i = 0; i < frames; ++i) {
        float sum = 0;
        for (int k = 0; k < c; ++k)
            sum += data[i * static_cast<size_t>(c) + static_cast<size_t>(k)];
        out[i] = sum / static_cast<float>(c);
    }
    return out;
}

void SystemAudioSource::take(const float* data, size_t frames, int channels) {
    // On the sound server's thread, one block at a time.
    if (paused_.load())
        return;
    if (!loggedFormat_) {
        loggedFormat_ = true;
        Log::info(QStringLiteral("system audio: ") + CallAudio::decimal(16000.0) + QStringLiteral(" Hz, ") +
                  QString::number(channels) + QStringLiteral(" ch, flags ") + QString::number(formatFlags) +
                  QStringLiteral(", ") + QString::number(frames) + QStringLiteral(" frames/buffer"));
    }
    auto samples = floats(data, frames, channels, formatFlags);
    if (!samples || samples->empty())
        return;
    if (dump_) {
        // The dump holds the mono samples as bare little-endian floats with no header, so a reader
        // has to know rate and format.
        QByteArray bytes(static_cast<qsizetype>(samples->size() * sizeof(float)), Qt::Uninitialized);
        for (size_t i = 0; i < samples->size(); ++i)
            qToLittleEndian<float>((*samples)[i], bytes.data() + i * sizeof(float));
        dump_->write(bytes);
    }
    {
        std::lock_guard guard(handlerMutex_);
        // The handler replaces the Utterancer path. It runs under the mutex, so setOnSamples()
        // waits for a running call and must not be called from inside one.
        if (onSamples_) {
            onSamples_(std::span<const float>(*samples));
            return;
        }
    }
    // The block moves into the queued call, as the capture's buffer is gone by the time it runs.
    // Calls still queued when this object is destroyed are discarded.
    QMetaObject::invokeMethod(
        this,
        [this, block = std::move(*samples)] {
            if (!utterancer_)
                return;
            // feedMix() gets two buffers of equal length; this source fills only the second.
            const std::vector<float> silent(block.size(), 0.0f);
            utterancer_->feedMix(silent, block);
        },
        Qt::QueuedConnection);
}

}  // namespace velmo
