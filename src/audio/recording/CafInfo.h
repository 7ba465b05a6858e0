#pragma once
// What the chunks of a CAF file say about its audio, read without decoding: format,
// packet table (frame counts, priming, remainder) and where the data lies.
#include <QString>
#include <optional>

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

    // Nothing when the file is missing or not a well-formed CAF file.
    static std::optional<CafInfo> read(const QString& path);
};

}  // namespace velmo
