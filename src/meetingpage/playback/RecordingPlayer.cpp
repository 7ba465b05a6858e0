/*
 * Loads a meeting's files on a worker thread, feeds the joined time line through a PlaybackStream
 * into a sink, and derives the position from what the sink has consumed. play() spawns the load,
 * install() builds sink and stream, and startRun() restarts both from frame_. The sink's frames
 * are counted after the tempo change and at the output rate, so runFrame_ and runRate_ are kept to
 * map them back to source frames. Until install() has run, stream_ is null, and toggle() and
 * seek() only change published properties, which install() then reads.
 */
#include "meetingpage/playback/RecordingPlayer.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <qcoro/qcorofuture.h>

#include "archive/store/RecordingState.h"
#include "meetingpage/playback/AudioDeviceSink.h"
#include "meetingpage/playback/PlaybackStream.h"
#include "platform/Log.h"
#include "platform/Notifier.h"
#include "platform/Spawn.h"

namespace velmo {

RecordingPlayer::RecordingPlayer(Clock* clock, PlaybackSinkFactory sinks, QObject* parent)
    : QObject(parent), clock_(clock), sinks_(sinks ? std::move(sinks) : PlaybackSinkFactory(&AudioDeviceSink::make)) {
    connect(&Notifier::shared(), &Notifier::meetingStarted, this, &RecordingPlayer::stop);
}

// The ticker goes first because its callback uses the sink and stream that endRun() frees.
RecordingPlayer::~RecordingPlayer() {
    stopTicker();
    endRun();
}

// ---- properties -------------------------------------------------------------------------

void RecordingPlayer::setMeetingID(const QString& id) {
    if (meetingID_ == id)
        return;
    meetingID_ = id;
    emit meetingIDChanged();
}

void RecordingPlayer::setPlaying(bool playing) {
    if (playing_ == playing)
        return;
    playing_ = playing;
    emit playingChanged();
}

void RecordingPlayer::setPositionMs(qint64 ms) {
    if (positionMs_ == ms)
        return;
    positionMs_ = ms;
    emit positionMsChanged();
}

void RecordingPlayer::setDurationMs(qint64 ms) {
    if (durationMs_ == ms)
        return;
    durationMs_ = ms;
    emit durationMsChanged();
}

void RecordingPlayer::setRate(float rate) {
    if (rate_ != rate) {
        rate_ = rate;
        emit rateChanged();
    }
    // Without an active run the rate is only stored, and the next startRun() picks it up. During
    // one, currentFrame() must be read first: it needs the old runFrame_ and runRate_, which
    // startRun() overwrites.
    if (playing_ && running_) {
        // The new speed starts where the old one is now.
        frame_ = currentFrame();
        startRun();
    }
}

void RecordingPlayer::setVolume(float volume) {
    if (volume_ != volume) {
        volume_ = volume;
        emit volumeChanged();
    }
    if (sink_)
        sink_->setVolume(volume_);
}

// ---- operations -------------------------------------------------------------------------

void RecordingPlayer::stop() {
    // A load still in flight compares this number when it resumes, and gives up.
    ++generation_;
    stopTicker();
    endRun();
    setPlaying(false);
    setMeetingID(QString());
    setPositionMs(0);
    setDurationMs(0);
}

void RecordingPlayer::play(const QString& meeting, const QStringList& files, qint64 fromMs) {
    stop();
    if (files.isEmpty())
        return;
    const quint64 generation = ++generation_;
    setMeetingID(meeting);
    // Set before any sound exists, so that a toggle() during loading can clear it and install()
    // then stays paused.
    setPlaying(true);
    setPositionMs(std::max<qint64>(0, fromMs));
    setDurationMs(std::llround(RecordingState::seconds(files) * 1000.0));

    QPointer<RecordingPlayer> self(this);
    // Started after the current code, so that play() never installs before it returns.
    spawnOnMain([self, generation, meeting, files]() -> QCoro::Task<void> {
        // Named, not temporaries: g++ 12 may destroy a temporary awaited object twice.
        const QFuture<RecordingTimeline> loading = QtConcurrent::run([files]() { return RecordingTimeline::load(files); });
        QCoro::Task<RecordingTimeline> loaded = qCoro(loading).waitForFinished();
        const RecordingTimeline timeline = co_await std::move(loaded);
        if (timeline.isEmpty())
            Log::info(QStringLiteral("recording load failed: ") + meeting);
        if (!self || self->generation_ != generation)
            co_return;  // stopped or replaced meanwhile
        // Checked only after the generation: a stale load that failed would otherwise stop the
        // newer recording.
        if (timeline.isEmpty()) {
            self->stop();
            co_return;
        }
        self->install(timeline);
    });
}

void RecordingPlayer::install(const RecordingTimeline& timeline) {
    // The sink comes first because the stream converts to the sink's format.
    sink_ = sinks_();
    sink_->setVolume(volume_);
    stream_ = std::make_unique<PlaybackStream>(timeline, sink_->format());
    // Read the position now, so that a seek made while loading wins.
    frame_ = std::min(timeline.frameAtMs(positionMs_), timeline.totalFrames());
    if (playing_) {
        startRun();
        startTicker();
    }
}

void RecordingPlayer::startRun() {
    runFrame_ = frame_;
    runRate_ = rate_;
    // restart() zeroes the handed count that currentFrame() sets against the sink's buffered
    // count, so the sink stops before it and starts after it.
    sink_->stop();
    stream_->restart(frame_, runRate_);
    sink_->start(stream_.get());
    running_ = true;
}

// From here on currentFrame() answers frame_, so callers store the resting place there first.
void RecordingPlayer::pauseRun() {
    sink_->stop();
    stream_->halt();
    running_ = false;
}

// Also works with nothing loaded. The sink was given a bare pointer to the stream, so it is
// stopped and destroyed before the stream goes.
void RecordingPlayer::endRun() {
    if (sink_)
        sink_->stop();
    if (stream_)
        stream_->halt();
    running_ = false;
    sink_.reset();
    stream_.reset();
}

qint64 RecordingPlayer::currentFrame() const {
    if (!stream_ || !running_)
        return frame_;
    // What the sink has played, counted in source frames: handed minus still buffered,
    // back to the source rate, times the speed it was made at.
    const qint64 played = std::max<qint64>(0, stream_->handedFrames() - sink_->bufferedFrames());
    // With a 16000 Hz source and a 48000 Hz sink, 48000 frames handed and 4800 still buffered
    // leave 43200 played. A third of that is 14400, and at 1.5 times the speed the position is
    // 21600 source frames past runFrame_.
    const double ratio = static_cast<double>(stream_->timeline().sampleRate) / stream_->outputFormat().sampleRate();
    const qint64 frame = runFrame_ + std::llround(static_cast<double>(played) * ratio * runRate_);
    return std::min(frame, stream_->timeline().totalFrames());
}

void RecordingPlayer::refresh() {
    if (!stream_ || !playing_)
        return;
    const qint64 ms = stream_->timeline().msAtFrame(currentFrame());
    // The duration comes from RecordingState::seconds() and not from the time line, so the two can
    // differ; the clamp keeps the position within the published length.
    setPositionMs(std::clamp<qint64>(ms, 0, durationMs_));
}

void RecordingPlayer::tick() {
    if (!stream_ || !playing_)
        return;
    refresh();
    // A drained stream has only handed its sound over. Ending before the sink's buffer is empty
    // would cut off the last of it, since pauseRun() stops the sink.
    if (stream_->drained() && sink_->bufferedFrames() == 0)
        reachedEnd();
}

void RecordingPlayer::reachedEnd() {
    stopTicker();
    frame_ = stream_->timeline().totalFrames();
    pauseRun();
    setPlaying(false);
    // Exactly the duration, which is how toggle() recognises an ended recording.
    setPositionMs(durationMs_);
}

void RecordingPlayer::toggle() {
    if (meetingID_.isEmpty())
        return;
    if (!stream_) {
        setPlaying(!playing_);  // still loading: the load decides whether to start
        return;
    }
    if (playing_) {
        // Both calls come before the state changes: refresh() does nothing once playing_ is false,
        // and currentFrame() no longer counts the run once running_ is false.
        refresh();
        frame_ = currentFrame();
        setPlaying(false);
        pauseRun();
        stopTicker();
        return;
    }
    if (positionMs_ >= durationMs_)
        seek(0);  // an ended recording starts again from the beginning
    setPlaying(true);
    startRun();
    startTicker();
}

void RecordingPlayer::seek(qint64 toMs) {
    qint64 target = std::max<qint64>(0, toMs);
    // A duration of 0 sets no upper limit here.
    if (durationMs_ >= 1)
        target = std::min(target, durationMs_);
    setPositionMs(target);
    if (!stream_)
        return;
    frame_ = std::min(stream_->timeline().frameAtMs(target), stream_->timeline().totalFrames());
    // While paused only frame_ moves, and the next startRun() begins there.
    if (running_)
        startRun();
}

// The limits lie midway between the steps, so a rate in between also lands on one: 1.1 gives 1.5,
// and 1.75 gives 1.
float RecordingPlayer::rateAfter(float rate) {
    if (rate < 1.25f)
        return 1.5f;
    if (rate < 1.75f)
        return 2.0f;
    return 1.0f;
}

void RecordingPlayer::nextRate() { setRate(rateAfter(rate_)); }

// ---- ticker -----------------------------------------------------------------------------

void RecordingPlayer::startTicker() {
    stopTicker();
    QPointer<RecordingPlayer> self(this);
    ticker_ = clock_->callAfter(tickMs, [self]() {
        if (!self)
            return;
        // This timer has fired, so its id is cleared before startTicker() would cancel it.
        self->ticker_ = 0;
        // Armed again before tick(), so that reachedEnd() inside tick() can cancel the new timer.
        // The other way round, ticking would go on after the end.
        self->startTicker();
        self->tick();
    });
}

void RecordingPlayer::stopTicker() {
    if (ticker_ != 0)
        clock_->cancel(ticker_);
    ticker_ = 0;
}

// ---- pure lookups -------------------------------------------------------------------------

std::optional<CurrentWord> RecordingPlayer::currentWord(const QList<TranscriptLine>& lines, qint64 atMs) {
    std::optional<CurrentWord> best;
    qint64 bestStart = 0;
    for (const TranscriptLine& line : lines) {
        if (line.words && !line.words->isEmpty()) {
            for (int i = 0; i < line.words->size(); ++i) {
                const qint64 start = (*line.words)[i].start;
                // No order is assumed, so every word is compared. With starts 100, 400 and 400 and
                // atMs 450, the >= lets the second 400 replace the first, giving index 2.
                if (start <= atMs && (!best || start >= bestStart)) {
                    best = CurrentWord{line.key, i};
                    bestStart = start;
                }
            }
        } else if (line.audioAt && *line.audioAt <= atMs && (!best || *line.audioAt >= bestStart)) {
            best = CurrentWord{line.key, -1};
            bestStart = *line.audioAt;
        }
    }
    return best;
}

std::optional<QString> RecordingPlayer::speaker(const QList<TranscriptLine>& lines, qint64 atMs) {
    const TranscriptLine* best = nullptr;
    for (const TranscriptLine& line : lines) {
        if (line.audioAt && *line.audioAt <= atMs && (!best || *line.audioAt > *best->audioAt))
            best = &line;
    }
    // If the chosen line has no voice the answer is empty; no earlier line stands in.
    return best ? best->voice : std::nullopt;
}

QString RecordingPlayer::timeLabel(qint64 ms) {
    if (ms < 0)
        ms = 0;
    if (ms < 3'600'000) {
        // Cut, not rounded: 61,999 ms shows as 1:01.
        const qint64 seconds = ms / 1000;
        return QString::asprintf("%lld:%02lld", seconds / 60, seconds % 60);
    }
    return QString::asprintf("%lld:%02lld:%02lld", ms / 3'600'000, ms / 60'000 % 60, ms / 1000 % 60);
}

}  // namespace velmo
