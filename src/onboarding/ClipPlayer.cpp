#include "onboarding/ClipPlayer.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "audio/recording/RecordingReader.h"
#include "meetingpage/playback/AudioDeviceSink.h"
#include "meetingpage/playback/SinkConverter.h"
#include "platform/PlatformError.h"

namespace velmo {

namespace {

// The whole file in the sink's format; empty when it cannot be read.
QByteArray decodeFor(const QString& path, const QAudioFormat& format) {
    try {
        RecordingReader reader;
        // A practice clip Velmo ships (a package may keep it as a link) or the speech
        // synthesizer's output: none of Velmo's data.
        reader.open(path, 16000, BoundedFile::Links::follow);
        SinkConverter converter(16000, format);
        QByteArray out;
        for (;;) {
            const std::vector<float> block = reader.read(16000);
            if (block.empty())
                break;
            out += converter.convert(block);
        }
        out += converter.flush();
        return out;
    } catch (const PlatformError&) {
        return {};
    }
}

}  // namespace

ClipPlayer::ClipPlayer(PlaybackSinkFactory makeSink, QObject* parent)
    : QObject(parent), makeSink_(makeSink ? std::move(makeSink) : PlaybackSinkFactory(&AudioDeviceSink::make)) {}

ClipPlayer::~ClipPlayer() { stop(); }

void ClipPlayer::play(const QString& path) {
    stop();
    if (!sink_)
        sink_ = makeSink_();
    const int generation = ++generation_;
    const QAudioFormat format = sink_->format();
    auto* watcher = new QFutureWatcher<QByteArray>(this);
    QPointer<ClipPlayer> self(this);
    connect(watcher, &QFutureWatcher<QByteArray>::finished, this, [self, watcher, generation, path] {
        watcher->deleteLater();
        // A newer play or a stop since then wins.
        if (self && self->generation_ == generation)
            self->begin(path, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([path, format] { return decodeFor(path, format); }));
}

void ClipPlayer::begin(const QString& path, const QByteArray& pcm) {
    if (pcm.isEmpty())
        return;
    pcm_ = pcm;
    buffer_.setData(pcm_);
    buffer_.open(QIODevice::ReadOnly);
    playing_ = path;
    sink_->start(&buffer_);
    emit started(path);
}

void ClipPlayer::stop() {
    ++generation_;
    if (sink_)
        sink_->stop();
    buffer_.close();
    playing_.clear();
}

}  // namespace velmo
