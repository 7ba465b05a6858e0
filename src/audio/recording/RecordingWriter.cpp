#include "audio/recording/RecordingWriter.h"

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
    encoder_ = std::make_unique<AacEncoder>();
    QString error;
    if (!encoder_->open(sampleRate, bitRate, &error))
        throw PlatformError(encoderFailed, error);
    caf_ = std::make_unique<CafWriter>();
    CafWriter::Format format;
    format.sampleRate = sampleRate;
    format.framesPerPacket = static_cast<quint32>(encoder_->frameSize());
    const QByteArray cookie = CafWriter::aacCookie(encoder_->audioSpecificConfig(), static_cast<quint32>(bitRate),
                                                   static_cast<quint32>(bitRate), 6144 / 8);
    if (!caf_->open(path, format, cookie, encoder_->priming()))
        throw PlatformError(fileCode(*caf_), QStringLiteral("%1: %2").arg(path, caf_->errorString()));
}

void RecordingWriter::write(std::span<const float> samples) {
    if (!isOpen())
        throw PlatformError(fileFailed, QStringLiteral("%1: the file is not open").arg(path_));
    QString error;
    CafWriter* caf = caf_.get();
    const bool ok = encoder_->encode(
        samples, [caf](const char* data, int size) { return caf->writePacket(data, size); }, &error);
    // Each block reaches the disk at once: a crash then costs only what the encoder holds.
    if (!ok || !caf->flush())
        throw PlatformError(ok || error.isEmpty() ? fileCode(*caf) : encoderFailed, QStringLiteral("%1: %2").arg(path_, error.isEmpty() ? caf->errorString() : error));
    frames_ += static_cast<qint64>(samples.size());
    packetsOnDisk_ = caf->packets();
}

qint64 RecordingWriter::framesOnDisk() const {
    if (!encoder_)
        return 0;
    const qint64 encoded = packetsOnDisk_ * encoder_->frameSize() - encoder_->priming();
    return std::clamp<qint64>(encoded, 0, frames_);
}

void RecordingWriter::close() {
    if (!isOpen())
        return;
    QString error;
    CafWriter* caf = caf_.get();
    const bool ok = encoder_->finish([caf](const char* data, int size) { return caf->writePacket(data, size); }, &error);
    if (!ok) {
        caf->close(frames_, encoder_->priming(), 0);
        throw PlatformError(fileCode(*caf), QStringLiteral("%1: %2").arg(path_, error.isEmpty() ? caf->errorString() : error));
    }
    const qint64 total = caf->packets() * encoder_->frameSize();
    const qint64 remainder = std::max<qint64>(0, total - encoder_->priming() - frames_);
    if (!caf->close(frames_, encoder_->priming(), static_cast<qint32>(remainder)))
        throw PlatformError(fileCode(*caf), QStringLiteral("%1: %2").arg(path_, caf->errorString()));
}

}  // namespace velmo
