#pragma once
// A recording file: 16 kHz mono float blocks in, AAC (24 kb/s) in a CAF container out.
// Every written block is handed to the operating system at once, with the packet sizes in
// the CAF writer's sidecar, so a crash leaves a file that CafWriter::finishCutOff mends.
#include <QString>
#include <memory>
#include <span>

namespace velmo {

class AacEncoder;
class CafWriter;

class RecordingWriter {
public:
    RecordingWriter();
    ~RecordingWriter();  // closes if still open
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    // Creates the file; throws PlatformError when it cannot. A failure of the file carries
    // the system's error number (ENOSPC on a full disk) when one is known.
    void open(const QString& path, int sampleRate = 16000, int bitRate = 24000);
    // Throws PlatformError when the encoder or the disk fails.
    void write(std::span<const float> samples);
    // Flushes the encoder and finishes the file; throws PlatformError on failure.
    void close();
    // Lets go of the file without finishing it (its disk failed): what reached the disk
    // stays, with the packet sidecar that CafWriter::finishCutOff mends it from later.
    void abandon();
    bool isOpen() const;
    qint64 frames() const { return frames_; }
    // The frames that reached the disk whole (in packets handed over with their sizes):
    // what a file abandoned now holds once it is finished from its sidecar.
    qint64 framesOnDisk() const;
    const QString& path() const { return path_; }

private:
    QString path_;
    std::unique_ptr<AacEncoder> encoder_;
    std::unique_ptr<CafWriter> caf_;
    qint64 frames_ = 0;
    qint64 packetsOnDisk_ = 0;
};

}  // namespace velmo
