#include "audio/recording/CafWriter.h"

#include <QtEndian>
#include <cstring>

namespace velmo {

namespace {

void be16(QByteArray& b, quint16 v) {
    char p[2];
    qToBigEndian<quint16>(v, p);
    b.append(p, 2);
}
void be32(QByteArray& b, quint32 v) {
    char p[4];
    qToBigEndian<quint32>(v, p);
    b.append(p, 4);
}
void be64(QByteArray& b, quint64 v) {
    char p[8];
    qToBigEndian<quint64>(v, p);
    b.append(p, 8);
}
void chunkHeader(QByteArray& b, const char* type, qint64 size) {
    b.append(type, 4);
    be64(b, static_cast<quint64>(size));
}
// CAF's packet sizes: big-endian base-128, high bit set on every byte but the last.
void varint(QByteArray& b, quint64 v) {
    char tmp[10];
    int n = 0;
    do {
        tmp[n++] = static_cast<char>(v & 0x7f);
        v >>= 7;
    } while (v);
    for (int i = n - 1; i >= 0; --i)
        b.append(static_cast<char>(tmp[i] | (i > 0 ? 0x80 : 0)));
}
// An MPEG-4 descriptor: tag, length (always below 128 here), body.
QByteArray descriptor(quint8 tag, const QByteArray& body) {
    QByteArray d;
    d.append(static_cast<char>(tag));
    d.append(static_cast<char>(body.size() & 0x7f));
    d.append(body);
    return d;
}

}  // namespace

CafWriter::~CafWriter() {
    if (file_.isOpen())
        file_.close();
}

QByteArray CafWriter::aacCookie(const QByteArray& asc, quint32 avgBitRate, quint32 maxBitRate, quint32 bufferSize) {
    QByteArray config;
    config.append(static_cast<char>(0x40));  // MPEG-4 audio
    config.append(static_cast<char>(0x15));  // audio stream
    config.append(static_cast<char>((bufferSize >> 16) & 0xff));
    config.append(static_cast<char>((bufferSize >> 8) & 0xff));
    config.append(static_cast<char>(bufferSize & 0xff));
    be32(config, maxBitRate);
    be32(config, avgBitRate);
    config.append(descriptor(0x05, asc));  // decoder specific info: the AudioSpecificConfig

    QByteArray es;
    be16(es, 0);                 // ES_ID
    es.append(char(0));          // no dependency, URL or OCR stream
    es.append(descriptor(0x04, config));
    es.append(descriptor(0x06, QByteArray(1, char(0x02))));  // SL config: predefined MP4

    QByteArray cookie;
    be32(cookie, 0);  // version and flags of the "esds" payload
    cookie.append(descriptor(0x03, es));
    return cookie;
}

bool CafWriter::open(const QString& path, const Format& format, const QByteArray& magicCookie) {
    error_.clear();
    sizes_.clear();
    dataBytes_ = 0;
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray head;
    head.append("caff", 4);
    be16(head, 1);  // version
    be16(head, 0);  // flags

    chunkHeader(head, "desc", 32);
    quint64 rateBits;
    static_assert(sizeof(double) == sizeof(quint64));
    std::memcpy(&rateBits, &format.sampleRate, sizeof rateBits);
    be64(head, rateBits);
    be32(head, format.formatId);
    be32(head, format.formatFlags);
    be32(head, 0);  // bytes per packet: variable
    be32(head, format.framesPerPacket);
    be32(head, format.channels);
    be32(head, 0);  // bits per channel: compressed

    if (format.channels == 1) {
        chunkHeader(head, "chan", 12);
        be32(head, (100u << 16) | 1u);  // layout tag: mono
        be32(head, 0);                  // channel bitmap
        be32(head, 0);                  // no channel descriptions
    }
    if (!magicCookie.isEmpty()) {
        chunkHeader(head, "kuki", magicCookie.size());
        head.append(magicCookie);
    }
    // The data chunk's size stays "unknown" until close writes it.
    head.append("data", 4);
    dataChunkSizePos_ = head.size();
    be64(head, ~quint64(0));
    be32(head, 0);  // edit count
    if (file_.write(head) != head.size()) {
        file_.close();
        return false;
    }
    return true;
}

bool CafWriter::writePacket(const char* data, int size) {
    if (!file_.isOpen()) {
        error_ = QStringLiteral("the file is not open");
        return false;
    }
    if (size <= 0)
        return true;
    if (file_.write(data, size) != size)
        return false;
    dataBytes_ += size;
    sizes_.push_back(static_cast<quint32>(size));
    return true;
}

bool CafWriter::close(qint64 validFrames, qint32 primingFrames, qint32 remainderFrames) {
    if (!file_.isOpen()) {
        error_ = QStringLiteral("the file is not open");
        return false;
    }
    QByteArray table;
    be64(table, static_cast<quint64>(sizes_.size()));
    be64(table, static_cast<quint64>(validFrames));
    be32(table, static_cast<quint32>(primingFrames));
    be32(table, static_cast<quint32>(remainderFrames));
    for (quint32 s : sizes_)
        varint(table, s);
    QByteArray pakt;
    chunkHeader(pakt, "pakt", table.size());
    pakt.append(table);

    QByteArray dataSize;
    be64(dataSize, static_cast<quint64>(dataBytes_ + 4));  // the edit count belongs to the chunk
    const bool ok = file_.write(pakt) == pakt.size() && file_.seek(dataChunkSizePos_) &&
                    file_.write(dataSize) == dataSize.size() && file_.flush();
    if (!ok) {
        error_ = file_.errorString();
        file_.close();
        return false;
    }
    file_.close();
    if (file_.error() != QFileDevice::NoError) {
        error_ = file_.errorString();
        return false;
    }
    return true;
}

}  // namespace velmo
