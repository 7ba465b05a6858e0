/*
 * Loads a whole CAF file into memory, walks its chunks and copies out the format, cookie, packet
 * sizes and packet bytes. The walk does not fix the order of the chunks, so the checks that need
 * several of them wait until it ends. There the sizes must add up to the data and the frame counts
 * to the packets, which lets a caller cut the data by the sizes alone. Unlike CafInfo, it refuses
 * a file whose data chunk is still open.
 */
#include "audio/recording/CafPackets.h"

#include <QFile>
#include <QtEndian>
#include <cstring>

#include "platform/BoundedFile.h"
#include "platform/PlatformError.h"

namespace velmo {

namespace {

// CAF's packet sizes: big-endian base-128, high bit set on every byte but the last.
bool readVarint(const char*& at, const char* end, quint32& value) {
    // Each byte adds seven bits: 0x82 0x2C gives 2, then 2 * 128 + 44 = 300. Five bytes can carry
    // 35 bits, hence the 64-bit v and the range check below. Running out of bytes, or a fifth byte
    // with its high bit still set, fails and leaves value untouched.
    quint64 v = 0;
    for (int n = 0; n < 5 && at < end; ++n) {
        const auto byte = static_cast<quint8>(*at++);
        v = (v << 7) | (byte & 0x7f);
        if (!(byte & 0x80)) {
            if (v > 0xffffffffu)
                return false;
            value = static_cast<quint32>(v);
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<CafPackets> CafPackets::read(const QString& path, qint64 maxBytes) {
    // A part of Velmo's own recording: never a link (what it points at would be joined into
    // the recording) nor anything but a regular file within the limit.
    QByteArray all;
    try {
        // No result becomes an empty array, which the header check below turns into nothing.
        all = BoundedFile::read(path, maxBytes, BoundedFile::Links::refuse).value_or(QByteArray());
    } catch (const PlatformError&) {
        return std::nullopt;
    }
    if (all.size() < 8 || std::memcmp(all.constData(), "caff", 4) != 0 ||
        qFromBigEndian<quint16>(all.constData() + 4) != 1)
        return std::nullopt;
    CafPackets out;
    bool haveDesc = false, haveTable = false, haveData = false;
    qint64 packets = 0;
    const char* base = all.constData();
    const qint64 fileSize = all.size();
    for (qint64 pos = 8; pos < fileSize;) {
        if (fileSize - pos < 12)
            return std::nullopt;
        const char* head = base + pos;
        const auto size = static_cast<qint64>(qFromBigEndian<quint64>(head + 4));
        const qint64 body = pos + 12;
        // A data chunk of unknown size was never finished: no table to trust.
        if (size < 0 || size > fileSize - body)
            return std::nullopt;
        const char* b = base + body;
        if (std::memcmp(head, "desc", 4) == 0) {
            if (size != 32)
                return std::nullopt;
            const quint64 bits = qFromBigEndian<quint64>(b);
            std::memcpy(&out.format.sampleRate, &bits, sizeof bits);
            out.format.formatId = qFromBigEndian<quint32>(b + 8);
            out.format.formatFlags = qFromBigEndian<quint32>(b + 12);
            const quint32 bytesPerPacket = qFromBigEndian<quint32>(b + 16);
            out.format.framesPerPacket = qFromBigEndian<quint32>(b + 20);
            out.format.channels = qFromBigEndian<quint32>(b + 24);
            const quint32 bitsPerChannel = qFromBigEndian<quint32>(b + 28);
            // Only variable-size packets are described by the size table, and the frame total at
            // the end needs a fixed, nonzero count per packet.
            if (bytesPerPacket != 0 || bitsPerChannel != 0 || out.format.framesPerPacket == 0)
                return std::nullopt;
            haveDesc = true;
        } else if (std::memcmp(head, "kuki", 4) == 0) {
            // A deep copy, as the buffer b points into is gone once this returns.
            out.cookie = QByteArray(b, static_cast<qsizetype>(size));
        } else if (std::memcmp(head, "pakt", 4) == 0) {
            if (size < 24)
                return std::nullopt;
            packets = static_cast<qint64>(qFromBigEndian<quint64>(b));
            out.validFrames = static_cast<qint64>(qFromBigEndian<quint64>(b + 8));
            out.primingFrames = qFromBigEndian<qint32>(b + 16);
            out.remainderFrames = qFromBigEndian<qint32>(b + 20);
            // Every packet size takes at least one byte of the chunk, so a count above the chunk's
            // size cannot be true; refusing it here also bounds the reserve below.
            if (packets < 0 || packets > size || out.validFrames < 0 || out.primingFrames < 0 || out.remainderFrames < 0)
                return std::nullopt;
            const char* at = b + 24;
            const char* end = b + size;
            out.sizes.reserve(static_cast<size_t>(packets));
            for (qint64 i = 0; i < packets; ++i) {
                quint32 s = 0;
                if (!readVarint(at, end, s) || s == 0)
                    return std::nullopt;
                out.sizes.push_back(s);
            }
            haveTable = true;
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (size < 4)
                return std::nullopt;
            out.data = QByteArray(b + 4, static_cast<qsizetype>(size - 4));  // after the edit count
            haveData = true;
        }
        pos = body + size;
    }
    if (!haveDesc || !haveTable || !haveData)
        return std::nullopt;
    qint64 bytes = 0;
    for (quint32 s : out.sizes)
        bytes += s;
    // With 1024 frames per packet, 4 packets hold 4096 frames: 3000 valid, 1024 priming and 72
    // remainder fit exactly.
    const qint64 frames = packets * out.format.framesPerPacket;
    if (bytes != out.data.size() || frames != out.validFrames + out.primingFrames + out.remainderFrames)
        return std::nullopt;
    return out;
}

}  // namespace velmo
