/*
 * Walks the chunks of a CAF file after its eight-byte header, reading each twelve-byte chunk head
 * and only the bodies it needs, so the audio itself is skipped by seeking. The path overload opens
 * the file and hands it to the QFile overload, which does the parsing. A description and a data
 * chunk are required; the packet table is optional, since a recording still being written has none
 * yet.
 */
#include "audio/recording/CafInfo.h"

#include <QFile>
#include <QtEndian>
#include <cstring>

#include "platform/BoundedFile.h"
#include "platform/PlatformError.h"

namespace velmo {

std::optional<CafInfo> CafInfo::read(const QString& path) {
    try {
        // A FIFO or device named like a recording would block or never end a plain open; a
        // link would describe whatever it points at as the meeting's recording.
        const std::unique_ptr<QFile> file = BoundedFile::openRegular(path, BoundedFile::Links::refuse);
        return file ? read(*file) : std::nullopt;
    } catch (const PlatformError&) {
        return std::nullopt;
    }
}

std::optional<CafInfo> CafInfo::read(QFile& file) {
    const qint64 fileSize = file.size();
    if (!file.seek(0))
        return std::nullopt;
    const QByteArray head = file.read(8);
    if (head.size() != 8 || std::memcmp(head.constData(), "caff", 4) != 0 ||
        qFromBigEndian<quint16>(head.constData() + 4) != 1)
        return std::nullopt;
    CafInfo info;
    bool haveDesc = false;
    qint64 pos = 8;
    while (pos + 12 <= fileSize) {
        if (!file.seek(pos))
            return std::nullopt;
        const QByteArray ch = file.read(12);
        if (ch.size() != 12)
            return std::nullopt;
        // A stored size of all ones becomes -1 here, which marks a data chunk whose writer never
        // closed it.
        const qint64 size = static_cast<qint64>(qFromBigEndian<quint64>(ch.constData() + 4));
        const qint64 body = pos + 12;
        if (std::memcmp(ch.constData(), "desc", 4) == 0) {
            if (size != 32)
                return std::nullopt;
            const QByteArray d = file.read(32);
            if (d.size() != 32)
                return std::nullopt;
            const quint64 bits = qFromBigEndian<quint64>(d.constData());
            // The rate is a big-endian double: swapped as an integer first, then copied bit for
            // bit, as a cast would convert the number instead.
            std::memcpy(&info.sampleRate, &bits, sizeof bits);
            info.formatId = qFromBigEndian<quint32>(d.constData() + 8);
            info.bytesPerPacket = qFromBigEndian<quint32>(d.constData() + 16);
            info.framesPerPacket = qFromBigEndian<quint32>(d.constData() + 20);
            info.channels = qFromBigEndian<quint32>(d.constData() + 24);
            haveDesc = true;
        } else if (std::memcmp(ch.constData(), "pakt", 4) == 0) {
            if (size < 24)
                return std::nullopt;
            const QByteArray p = file.read(24);
            if (p.size() != 24)
                return std::nullopt;
            info.hasPacketTable = true;
            info.packets = static_cast<qint64>(qFromBigEndian<quint64>(p.constData()));
            info.validFrames = static_cast<qint64>(qFromBigEndian<quint64>(p.constData() + 8));
            info.primingFrames = qFromBigEndian<qint32>(p.constData() + 16);
            info.remainderFrames = qFromBigEndian<qint32>(p.constData() + 20);
        } else if (std::memcmp(ch.constData(), "data", 4) == 0) {
            info.dataOffset = body + 4;  // after the edit count
            // CafWriter::finishCutOff takes a negative dataSize as its sign to rebuild the table.
            // No later chunk can be located from here, so the walk ends.
            if (size < 0) {
                info.dataSize = -1;      // written up to the end, never finished
                break;
            }
            info.dataSize = size >= 4 ? size - 4 : 0;
        }
        if (size < 0 || body + size > fileSize)
            return std::nullopt;
        pos = body + size;
    }
    // Once a data chunk was seen dataOffset is at least 24 (8 + 12 + 4), so zero means there was
    // none.
    if (!haveDesc || info.dataOffset == 0)
        return std::nullopt;
    return info;
}

}  // namespace velmo
