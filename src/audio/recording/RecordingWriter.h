#pragma once
// A recording file: 16 kHz mono float blocks in, AAC (24 kb/s) in a CAF container out.
// Every written block is handed to the operating system at once, with the packet sizes in
// the CAF writer's sidecar, so a crash leaves a file that CafWriter::finishCutOff mends.
//
// One encoding may run through several files (continueIn): each file ends where a packet
// ends and only the last holds the padding of its final frame; each later file begins with
// a copy of the packet before it, counted as priming. Without those copies the files'
// packets laid end to end are the one stream, which a join copies without decoding.
#include <QByteArray>
#include <QString>
#include <memory>
#include <span>

#include "audio/recording/AacEncoder.h"
#include "audio/recording/CafWriter.h"

namespace velmo {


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
    // Ends the file with the packets encoded so far (what the encoder still holds goes to
    // the next file) and goes on writing the same encoding into a new file at `path`.
    // Throws PlatformError. When the new file cannot be created, this one is closed whole
    // (nothing is held back) before the throw; when this one cannot be finished, the new
    // one is removed and this one stays, to be let go of (abandon).
    void continueIn(const QString& path);
    // Flushes the encoder and finishes the file; throws PlatformError on failure.
    void close();
    // Lets go of the file without finishing it (its disk failed): what reached the disk
    // stays, with the packet sidecar that CafWriter::finishCutOff mends it from later.
    void abandon();
    bool isOpen() const;
    // Frames handed to write() since this file began.
    qint64 frames() const { return frames_; }
    // Of the frames handed over since this file began, those that reached the disk whole
    // (in packets handed over with their sizes): what a file abandoned now holds once it is
    // finished from its sidecar. Below 0 when the file does not yet hold the last frames
    // the previous file was handed (the encoder still held them).
    qint64 framesOnDisk() const;
    // The frames of audio this file itself holds on disk, wherever they were handed over.
    qint64 audioOnDisk() const;
    const QString& path() const { return path_; }

private:
    CafWriter::Format cafFormat() const;
    AacEncoder::PacketSink sink();  // into the current file, noting the last packet

    QString path_;
    std::unique_ptr<AacEncoder> encoder_;
    std::unique_ptr<CafWriter> caf_;
    qint64 frames_ = 0;
    qint64 packetsOnDisk_ = 0;
    QByteArray cookie_;
    QByteArray lastPacket_;    // the last packet of this encoding
    int sampleRate_ = 16000;
    qint32 priming_ = 0;       // priming frames this file holds (or, before its packets, is to)
    qint64 framesBefore_ = 0;  // audio frames the earlier files of this encoding hold
    qint64 handedBefore_ = 0;  // frames handed to write() before this file began
};

}  // namespace velmo
