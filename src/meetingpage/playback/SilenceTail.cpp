/*
 * Relays reads to the attached source and, once that has ended, serves tail_ bytes of silence
 * before ending itself. attach() clears the tail and sets the frame size, so setTailBytes() has to
 * follow it.
 */
#include "meetingpage/playback/SilenceTail.h"

#include <algorithm>
#include <cstring>

namespace velmo {

SilenceTail::SilenceTail(QObject* parent) : QIODevice(parent) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }

void SilenceTail::attach(QIODevice* source, const QAudioFormat& format) {
    disconnect(forward_);
    source_ = source;
    frameBytes_ = std::max(1, format.bytesPerFrame());
    // Unsigned 8-bit sound is silent at its midpoint; every other format at zero.
    silence_ = format.sampleFormat() == QAudioFormat::UInt8 ? char(0x80) : char(0);
    tail_ = 0;
    padded_ = 0;
    if (source)
        forward_ = connect(source, &QIODevice::readyRead, this, &QIODevice::readyRead);
}

void SilenceTail::setTailBytes(qint64 bytes) { tail_ = std::max<qint64>(0, bytes - bytes % frameBytes_); }

bool SilenceTail::atEnd() const { return (!source_ || source_->atEnd()) && padded_ >= tail_; }

qint64 SilenceTail::bytesAvailable() const {
    if (!source_)
        return 0;
    const qint64 waiting = source_->bytesAvailable();
    return waiting > 0 || !source_->atEnd() ? waiting : tail_ - padded_;
}

qint64 SilenceTail::readData(char* data, qint64 maxSize) {
    if (!source_)
        return 0;
    const qint64 n = source_->read(data, maxSize);
    // A source that is merely behind also reads 0 bytes; padding then would put silence in the
    // middle of the sound.
    if (n != 0 || !source_->atEnd())
        return n;
    qint64 k = std::min(maxSize, tail_ - padded_);
    // Never splits a frame: with 4-byte frames, room for 10 bytes takes 8.
    k -= k % frameBytes_;
    if (k <= 0)
        return 0;
    std::memset(data, silence_, static_cast<size_t>(k));
    padded_ += k;
    return k;
}

}  // namespace velmo
