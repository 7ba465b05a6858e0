#include "audio/capture/FileSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "audio/cutting/Utterancer.h"
#include "audio/cutting/Wav.h"
#include "platform/BoundedFile.h"
#include "platform/PlatformError.h"

namespace velmo {

FileSource::FileSource(QString path, std::optional<Speaker> side, Clock* clock, QObject* parent)
    : QObject(parent), path_(std::move(path)), side_(side), clock_(clock) {}

FileSource::~FileSource() { stop(); }

std::vector<float> FileSource::samplesOf(const QByteArray& bytes) { return Wav::decode(bytes); }

QCoro::Task<void> FileSource::start(Utterancer* utterancer) {
    utterancer_ = utterancer;
    // Only a regular file of bounded size: a FIFO or a device would block or never end.
    const std::optional<QByteArray> read = BoundedFile::read(path_, maxFileBytes);
    if (!read)
        throw PlatformError(ENOENT, QStringLiteral("could not read %1: %2").arg(path_, QString::fromLocal8Bit(std::strerror(ENOENT))));
    const QByteArray& bytes = *read;
    // Anything else would play as noise, or at the wrong speed.
    if (!Wav::isPlain(bytes))
        throw PlatformError(22, QStringLiteral("16 kHz 모노 16비트 WAV 파일만 재생할 수 있어요: %1").arg(path_));
    samples_ = samplesOf(bytes);
    position_ = 0;
    nextDue_ = clock_->elapsedMs();
    schedule();
    co_return;
}

void FileSource::stop() {
    if (timer_ != 0) {
        clock_->cancel(timer_);
        timer_ = 0;
    }
}

void FileSource::schedule() {
    // Ticks keep to a 0.1 s grid from the start, so a late tick does not push the rest back.
    nextDue_ += tickMs;
    const qint64 delay = std::max<qint64>(0, nextDue_ - clock_->elapsedMs());
    QPointer<FileSource> self(this);
    timer_ = clock_->callAfter(delay, [self]() {
        if (self)
            self->tick();
    });
}

void FileSource::tick() {
    timer_ = 0;
    Utterancer* u = utterancer_.data();
    if (!u)
        return;  // the cutter is gone: the replay ends quietly
    if (paused_) {
        schedule();
        return;
    }
    if (position_ < samples_.size()) {
        const size_t n = std::min<size_t>(chunk, samples_.size() - position_);
        std::span<const float> block(samples_.data() + position_, n);
        position_ += chunk;
        schedule();  // before feeding, so a handler that stops the source also stops the timer
        if (!side_) {
            u->feed(block);
        } else {
            const std::vector<float> zeros(n, 0.0f);
            if (*side_ == Speaker::me)
                u->feedMix(block, zeros);
            else
                u->feedMix(zeros, block);
        }
        return;
    }
    end();
}

void FileSource::end() {
    if (onEnd) {
        // The owner's stop flushes the last utterance.
        onEnd();
        return;
    }
    Utterancer* u = utterancer_.data();
    if (!u)
        return;
    if (auto last = u->cut(); last && u->onUtterance)
        u->onUtterance(*last);
}

}  // namespace velmo
