/*
 * Decodes a recording on a thread of its own and queues the converted bytes for a sink to pull.
 * restart and halt raise run_, which tells the worker that the block in its hands is out of date;
 * on a restart it seeks and builds a fresh tempo filter and converter before it queues more. lock_
 * guards the queue, the flags and the counters shared by both sides, and is released while
 * decoding so that a read doesn't wait for it.
 */
#include "meetingpage/playback/PlaybackStream.h"

#include <QMetaObject>
#include <cstring>
#include <memory>

#include "meetingpage/playback/JoinedDecoder.h"
#include "meetingpage/playback/SinkConverter.h"
#include "meetingpage/playback/TempoFilter.h"
#include "platform/Log.h"
#include "platform/PlatformError.h"

namespace velmo {

namespace {
constexpr int blockFrames = 2048;
// 500 ms at 48,000 Hz in 16-bit stereo is 96,000 bytes; the worker pauses once that much is
// waiting.
constexpr int aheadMs = 500;
}  // namespace

PlaybackStream::PlaybackStream(RecordingTimeline timeline, QAudioFormat format, QObject* parent)
    : QIODevice(parent), timeline_(std::move(timeline)), format_(format),
      aheadBytes_(std::max<qint64>(format.bytesForDuration(aheadMs * 1000), 4096)) {
    // Unbuffered: what a sink reads is what it got, so the count of handed frames holds.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    worker_ = std::thread([this] { work(); });
}

PlaybackStream::~PlaybackStream() {
    {
        std::lock_guard guard(lock_);
        quit_ = true;
    }
    wake_.notify_all();
    // The worker uses the members until it returns, so they must outlive it.
    worker_.join();
}

void PlaybackStream::restart(qint64 sourceFrame, double rate) {
    {
        std::lock_guard guard(lock_);
        ++run_;
        active_ = true;
        startFrame_ = sourceFrame;
        rate_ = rate;
        queue_.clear();
        queueStart_ = 0;
        ended_ = false;
        starved_ = false;
        handed_ = 0;
    }
    wake_.notify_all();
}

void PlaybackStream::halt() {
    std::lock_guard guard(lock_);
    // Makes a block now being decoded stale, so it can't land in the emptied queue. The count of
    // handed frames stays until the next restart.
    ++run_;
    active_ = false;
    queue_.clear();
    queueStart_ = 0;
    ended_ = false;
    starved_ = false;
}

qint64 PlaybackStream::handedFrames() const {
    std::lock_guard guard(lock_);
    return handed_;
}

bool PlaybackStream::drained() const {
    std::lock_guard guard(lock_);
    // ended_ tells a finished recording from a queue that is empty because decoding lags.
    return active_ && ended_ && queue_.size() == queueStart_;
}

bool PlaybackStream::atEnd() const { return drained(); }

qint64 PlaybackStream::bytesAvailable() const {
    std::lock_guard guard(lock_);
    return (queue_.size() - queueStart_) + QIODevice::bytesAvailable();
}

qint64 PlaybackStream::readData(char* data, qint64 maxSize) {
    qint64 n = 0;
    {
        std::lock_guard guard(lock_);
        const qint64 frameBytes = std::max(1, format_.bytesPerFrame());
        n = std::min<qint64>(maxSize, queue_.size() - queueStart_);
        // Whole frames only: with 4-byte frames, a request for 1,023 bytes gets at most 1,020.
        n -= n % frameBytes;
        if (n > 0) {
            std::memcpy(data, queue_.constData() + queueStart_, static_cast<size_t>(n));
            queueStart_ += n;
            handed_ += n / frameBytes;
            // Bytes already read stay in the queue until it is used up or more than aheadBytes_ of
            // them have gathered, which saves a cut on each read.
            if (queueStart_ > aheadBytes_ || queueStart_ == queue_.size()) {
                queue_.remove(0, queueStart_);
                queueStart_ = 0;
            }
        } else {
            // A read that gets nothing before the end asks the worker to announce the next data.
            starved_ = !ended_;
        }
    }
    wake_.notify_all();
    return n;
}

void PlaybackStream::work() {
    std::unique_lock guard(lock_);
    quint64 run = 0;
    bool ended = true;
    std::unique_ptr<JoinedDecoder> decoder;
    std::unique_ptr<TempoFilter> tempo;
    std::unique_ptr<SinkConverter> converter;
    for (;;) {
        wake_.wait(guard, [&] {
            return quit_ || (active_ && (run != run_ || (!ended && queue_.size() - queueStart_ < aheadBytes_)));
        });
        if (quit_)
            return;
        if (run != run_) {
            run = run_;
            // Copied while locked, since restart may change them during the seek.
            const qint64 from = startFrame_;
            const double rate = rate_;
            guard.unlock();
            ended = false;
            try {
                if (!decoder)
                    decoder = std::make_unique<JoinedDecoder>(timeline_);
                decoder->seek(from);
                tempo = std::make_unique<TempoFilter>(timeline_.sampleRate, rate);
                converter = std::make_unique<SinkConverter>(timeline_.sampleRate, format_);
            } catch (const PlatformError& e) {
                Log::info(QStringLiteral("recording playback failed: ") + e.description);
                ended = true;
            }
            guard.lock();
            if (ended && run == run_)
                ended_ = true;
            continue;
        }
        guard.unlock();
        QByteArray out;
        try {
            const auto block = decoder->read(blockFrames);
            if (block.empty()) {
                // The filter's remainder has to pass through the converter before the converter
                // gives up its own.
                const auto rest = tempo->flush();
                out = converter->convert(rest);
                out += converter->flush();
                ended = true;
            } else {
                out = converter->convert(tempo->process(block));
            }
        } catch (const PlatformError& e) {
            Log::info(QStringLiteral("recording playback failed: ") + e.description);
            ended = true;
        }
        guard.lock();
        if (run != run_)
            continue;  // restarted meanwhile: this block belongs to the old run
        queue_ += out;
        if (ended)
            ended_ = true;
        if (starved_ && (!out.isEmpty() || ended_)) {
            starved_ = false;
            // Queued, so the signal is emitted in the stream's own thread rather than the
            // worker's.
            QMetaObject::invokeMethod(this, [this] { emit readyRead(); }, Qt::QueuedConnection);
        }
    }
}

}  // namespace velmo
