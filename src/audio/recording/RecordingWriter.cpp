/*
 * Encodes float samples to AAC packets and lays them into CAF files, letting one encoder run on
 * across several files. write() pushes samples through the encoder, whose packets reach the
 * current file through sink(); continueIn() swaps that file beneath the running encoder, and
 * close() drains the encoder and settles the valid frame count. Because the encoder holds samples
 * back, frames handed over and audio held by the files are counted apart. open() must come first:
 * write() and continueIn() throw without an open file, while close() just returns.
 */
#include "audio/recording/RecordingWriter.h"

#include <QFile>
#include <algorithm>

#include "audio/recording/AacEncoder.h"
#include "audio/recording/CafWriter.h"
#include "platform/PlatformError.h"

namespace velmo {

namespace {
// Failures of the recording files; the text goes into the log.
enum WriteCode { encoderFailed = 1, fileFailed = 2 };
}  // namespace

RecordingWriter::RecordingWriter() = default;

RecordingWriter::~RecordingWriter() {
    if (isOpen()) {
        try {
            close();
        } catch (const PlatformError&) {
        }
    }
}

bool RecordingWriter::isOpen() const { return caf_ && caf_->isOpen(); }

// With the encoder gone, audioOnDisk() and framesOnDisk() return 0, so a caller that needs either
// figure must ask before this.
void RecordingWriter::abandon() {
    if (caf_)
        caf_->abandon();
    caf_.reset();
    encoder_.reset();
}

namespace {
int fileCode(const CafWriter& caf) { return caf.errorCode() ? caf.errorCode() : fileFailed; }
}  // namespace

void RecordingWriter::open(const QString& path, int sampleRate, int bitRate) {
    path_ = path;
    frames_ = 0;
    packetsOnDisk_ = 0;
    framesBefore_ = 0;
    handedBefore_ = 0;
    lastPacket_.clear();
    sampleRate_ = sampleRate;
    encoder_ = std::make_unique<AacEncoder>();
    QString error;
    if (!encoder_->open(sampleRate, bitRate, &error))
        throw PlatformError(encoderFailed, error);
    priming_ = encoder_->priming();
    cookie_ = CafWriter::aacCookie(encoder_->audioSpecificConfig(), static_cast<quint32>(bitRate),
                                   static_cast<quint32>(bitRate), 6144 / 8);
    caf_ = std::make_unique<CafWriter>();
    if (!caf_->open(path, cafFormat(), cookie_, priming_))
        throw PlatformError(fileCode(*caf_), QStringLiteral("%1: %2").arg(path, caf_->errorString()));
}

AacEncoder::PacketSink RecordingWriter::sink() {
    return [this](const char* data, int size) {
        lastPacket_ = QByteArray(data, size);
        return caf_->writePacket(data, size);
    };
}

CafWriter::Format RecordingWriter::cafFormat() const {
    CafWriter::Format format;
    format.sampleRate = sampleRate_;
    format.framesPerPacket = static_cast<quint32>(encoder_->frameSize());
    return format;
}

void RecordingWriter::continueIn(const QString& path) {
    if (!isOpen())
        throw PlatformError(fileFailed, QStringLiteral("%1: the file is not open").arg(path_));
    const qint64 total = caf_->packets() * encoder_->frameSize();
    const qint64 primed = std::min<qint64>(priming_, total);
    // The next file opens with a copy of the last packet as its priming: played alone, its
    // first own packet then decodes as it does in the whole (AAC overlaps each frame with
    // the one before); a join leaves the copy out.
    const bool copy = !lastPacket_.isEmpty();
    // Priming that this file was too short to hold passes on, plus one packet for the copy: with
    // priming 2112 and 1024-frame packets, a file ending after one packet takes 1024, and the next
    // gets 1088 + 1024 = 2112.
    const qint32 nextPriming = static_cast<qint32>(priming_ - primed) + (copy ? encoder_->frameSize() : 0);
    // The new file is made ready before the old one is closed, so a failure here leaves the old
    // one open to take the encoder's rest.
    auto next = std::make_unique<CafWriter>();
    const bool opened =
        next->open(path, cafFormat(), cookie_, nextPriming) &&
        (!copy || next->writePacket(lastPacket_.constData(), static_cast<int>(lastPacket_.size()))) && next->flush();
    if (!opened) {
        const PlatformError error(fileCode(*next), QStringLiteral("%1: %2").arg(path, next->errorString()));
        next.reset();
        QFile::remove(path);
        QFile::remove(CafWriter::sidecarPath(path));
        // Nothing stays in the encoder for a file that never comes: this one takes it all.
        close();
        throw error;
    }
    if (!caf_->close(total - primed, static_cast<qint32>(primed), 0)) {
        next.reset();
        QFile::remove(path);
        QFile::remove(CafWriter::sidecarPath(path));
        throw PlatformError(fileCode(*caf_), QStringLiteral("%1: %2").arg(path_, caf_->errorString()));
    }
    packetsOnDisk_ = next->packets();
    caf_ = std::move(next);
    // With 16000 frames handed over, 15 packets of 1024 and priming 2112, this file holds 15360 -
    // 2112 = 13248; the other 2752 fall to the next file.
    framesBefore_ += total - primed;
    handedBefore_ += frames_;
    priming_ = nextPriming;
    frames_ = 0;
    path_ = path;
}

void RecordingWriter::write(std::span<const float> samples) {
    if (!isOpen())
        throw PlatformError(fileFailed, QStringLiteral("%1: the file is not open").arg(path_));
    QString error;
    CafWriter* caf = caf_.get();
    const bool ok = encoder_->encode(samples, sink(), &error);
    // Each block reaches the disk at once: a crash then costs only what the encoder holds.
    if (!ok || !caf->flush())
        throw PlatformError(ok || error.isEmpty() ? fileCode(*caf) : encoderFailed, QStringLiteral("%1: %2").arg(path_, error.isEmpty() ? caf->errorString() : error));
    // Counted only after the flush has succeeded, so a throw above leaves both counters as they
    // were.
    frames_ += static_cast<qint64>(samples.size());
    packetsOnDisk_ = caf->packets();
}

qint64 RecordingWriter::audioOnDisk() const {
    return encoder_ ? std::max<qint64>(0, packetsOnDisk_ * encoder_->frameSize() - priming_) : 0;
}

qint64 RecordingWriter::framesOnDisk() const {
    if (!encoder_)
        return 0;
    // Just after a switch with 13248 of 16000 frames held, this gives 13248 + 0 - 16000 = -2752.
    // The cap at frames_ keeps the final packet's padding from counting as audio.
    return std::min<qint64>(framesBefore_ + audioOnDisk() - handedBefore_, frames_);
}

void RecordingWriter::close() {
    if (!isOpen())
        return;
    QString error;
    CafWriter* caf = caf_.get();
    const bool ok = encoder_->finish(sink(), &error);
    const qint64 total = caf->packets() * encoder_->frameSize();
    const qint32 primed = static_cast<qint32>(std::min<qint64>(priming_, total));
    // This file's share of the audio: what was handed over and the earlier files lack.
    const qint64 audio = std::max<qint64>(0, handedBefore_ + frames_ - framesBefore_);
    // After a failed drain the packets may fall short of the audio handed over, so the valid count
    // is held to what they contain.
    if (!ok) {
        caf->close(std::min(audio, total - primed), primed, 0);
        throw PlatformError(fileCode(*caf), QStringLiteral("%1: %2").arg(path_, error.isEmpty() ? caf->errorString() : error));
    }
    // What the packets hold beyond priming and audio is padding: four packets of 1024, priming
    // 1024 and 2752 frames of audio leave 4096 - 1024 - 2752 = 320.
    const qint64 remainder = std::max<qint64>(0, total - primed - audio);
    if (!caf->close(total - primed - remainder, primed, static_cast<qint32>(remainder)))
        throw PlatformError(fileCode(*caf), QStringLiteral("%1: %2").arg(path_, caf->errorString()));
    packetsOnDisk_ = caf->packets();
}

}  // namespace velmo
