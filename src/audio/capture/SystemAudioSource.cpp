#include "audio/capture/SystemAudioSource.h"

#include <QMetaObject>
#include <QtEndian>

#include "audio/capture/AudioError.h"
#include "audio/capture/CallAudio.h"
#include "audio/capture/PulseCapture.h"
#include "audio/capture/PulseContext.h"
#include "audio/cutting/Utterancer.h"
#include "platform/Log.h"

namespace velmo {

SystemAudioSource::SystemAudioSource(std::optional<QString> dumpPath, QObject* parent) : QObject(parent) {
    if (dumpPath) {
        auto file = std::make_unique<QFile>(*dumpPath);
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
    stop();
    auto pulse = std::make_unique<PulseContext>(QStringLiteral("Velmo system sound"));
    QString why;
    // Nothing to listen to (no sound server, no output): the same error as a missing display.
    const auto noOutput = [] { return AudioError::make(AudioError::noDisplay, QStringLiteral("화면 정보를 읽지 못했어요.")); };
    if (!pulse->connect(3000, &why))
        throw noOutput();
    const auto server = pulse->serverInfo();
    const auto sink = server ? pulse->sinkInfo(server->defaultSink) : std::nullopt;
    if (!sink || sink->monitorSource.isEmpty())
        throw noOutput();
    auto capture = std::make_unique<PulseCapture>(*pulse);
    PulseCapture::Options options;
    options.device = sink->monitorSource;
    options.rate = 16000;  // the server converts to what we ask
    options.channels = 1;
    options.blockFrames = blockFrames;
    options.streamName = QStringLiteral("Velmo system sound");
    auto onBlock = [this](const float* data, size_t frames, int channels) { take(data, frames, channels); };
    auto onTrouble = [this] {
        std::function<void(const QString&)> handler;
        {
            std::lock_guard guard(handlerMutex_);
            handler = onError_;
        }
        if (handler)
            handler(QStringLiteral("시스템 소리 받기가 멈췄어요: ") + QStringLiteral("the sound server ended the stream"));
    };
    if (!capture->start(options, onBlock, onTrouble, &why))
        throw PlatformError(1, why, QStringLiteral("pulse"));
    pulse_ = std::move(pulse);
    capture_ = std::move(capture);
    co_return;
}

void SystemAudioSource::stop() {
    if (capture_) {
        capture_->stop();
        capture_.reset();
    }
    pulse_.reset();
    if (dump_)
        dump_->flush();
}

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
        QByteArray bytes(static_cast<qsizetype>(samples->size() * sizeof(float)), Qt::Uninitialized);
        for (size_t i = 0; i < samples->size(); ++i)
            qToLittleEndian<float>((*samples)[i], bytes.data() + i * sizeof(float));
        dump_->write(bytes);
    }
    {
        std::lock_guard guard(handlerMutex_);
        if (onSamples_) {
            onSamples_(std::span<const float>(*samples));
            return;
        }
    }
    QMetaObject::invokeMethod(
        this,
        [this, block = std::move(*samples)] {
            if (!utterancer_)
                return;
            const std::vector<float> silent(block.size(), 0.0f);
            utterancer_->feedMix(silent, block);
        },
        Qt::QueuedConnection);
}

}  // namespace velmo
