#pragma once
// The packets of a finished CAF file of variable-size packets (AAC) as they stand: its
// format, magic cookie, packet table counts and the bytes of every packet. Files of one
// encoding read this way are laid end to end without decoding them.
#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "audio/recording/CafWriter.h"

namespace velmo {

struct CafPackets {
    CafWriter::Format format;
    QByteArray cookie;
    qint64 validFrames = 0;
    qint32 primingFrames = 0;
    qint32 remainderFrames = 0;
    std::vector<quint32> sizes;  // of each packet, in order
    QByteArray data;             // the packets, back to back

    // Nothing when the file is missing, a link, not a regular file, larger than maxBytes,
    // not a finished CAF file of
    // variable-size packets, or when its packet table and its data disagree.
    static std::optional<CafPackets> read(const QString& path, qint64 maxBytes);
};

}  // namespace velmo
