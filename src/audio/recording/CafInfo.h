#pragma once
// What the chunks of a CAF file say about its audio, read without decoding: format,
// packet table (frame counts, priming, remainder) and where the data lies.
#include <QString>
#include <optional>

class QFile;

namespace velmo {

struct CafInfo {
    double sampleRate = 0;
    quint32 formatId = 0;
    quint32 channels = 0;
    quint32 framesPerPacket = 0;
    quint32 bytesPerPacket = 0;
    bool hasPacketTable = false;
    qint64 packets = 0;
    qint64 validFrames = 0;
    qint32 primingFrames = 0;
    qint32 remainderFrames = 0;
    qint64 dataOffset = 0;
    qint64 dataSize = -1;  // -1: up to the end (still being written)

    // Nothing when the file is missing, a link, not a regular file or not a well-formed CAF
    // file: the files it describes are Velmo's own recordings.
    static std::optional<CafInfo> read(const QString& path);
    // The same of a file already open for reading, from its start.
    static std::optional<CafInfo> read(QFile& file);
};

}  // namespace velmo
