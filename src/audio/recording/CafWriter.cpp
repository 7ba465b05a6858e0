#include "audio/recording/CafWriter.h"

#include <QFileInfo>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "audio/recording/CafInfo.h"
#include "platform/BoundedFile.h"
#include "platform/Log.h"
#include "platform/PlatformError.h"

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

// The "pakt" chunk: packet count, valid frames, priming, remainder, then every size.
QByteArray packetTable(const std::vector<quint32>& sizes, qint64 validFrames, qint32 primingFrames,
                       qint32 remainderFrames) {
    QByteArray table;
    be64(table, static_cast<quint64>(sizes.size()));
    be64(table, static_cast<quint64>(validFrames));
    be32(table, static_cast<quint32>(primingFrames));
    be32(table, static_cast<quint32>(remainderFrames));
    for (quint32 s : sizes)
        varint(table, s);
    QByteArray pakt;
    chunkHeader(pakt, "pakt", table.size());
    pakt.append(table);
    return pakt;
}

// Sidecar: "VPKT", version 1, frames per packet, priming frames, then one big-endian
// 32-bit size per packet, appended as the packets are written.
constexpr char kSidecarMagic[4] = {'V', 'P', 'K', 'T'};
constexpr int kSidecarHeader = 16;
// Four bytes a packet: room for days of audio, far more than one part ever holds.
constexpr qint64 kMaxSidecarBytes = 64LL * 1024 * 1024;

// Opens one of the recording's own files for writing, made for the user alone when new: a
// link in its place is not followed (truncating or finishing it would change the file it
// points at, one outside Velmo's folders) and only a regular file is taken, without
// blocking on a FIFO. Made or emptied first when `truncate`, else only an existing file is
// opened. errno tells why it failed.
bool openOwn(QFile& file, const QString& path, QIODevice::OpenMode mode, bool truncate) {
    const int access = mode.testFlag(QIODevice::ReadOnly) ? O_RDWR : O_WRONLY;
    const int fd = ::open(QFile::encodeName(path).constData(),
                          access | (truncate ? O_CREAT : 0) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (truncate && ::ftruncate(fd, 0) != 0)) {
        const int error = errno ? errno : EINVAL;
        ::close(fd);
        errno = S_ISREG(st.st_mode) ? error : EINVAL;
        return false;
    }
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        errno = EIO;
        return false;
    }
    return true;
}

// Velmo's own mark in a recording: a "uuid" chunk (CAF's chunk for a writer's own data,
// which every reader skips) of this identifier, holding the identity of the file it was
// written into: its inode and its birth time. A copy of the file (a backup put back with
// "cp -p", a file the user made) is another file and carries another identity, whatever
// its name and mode; a rename keeps it.
constexpr char kMarkId[16] = {'\x5e', '\x1d', '\x7a', '\x43', '\x0c', '\x9b', '\x4e', '\x21',
                              '\x8f', '\x56', 'V',      'e',      'l',      'm',      'o',      'R'};
constexpr qint64 kMarkBytes = 16 + 8 + 8 + 4;

// The identity of the open file: inode, birth seconds and nanoseconds. Nothing when the
// file system keeps no birth time: without it a copy could not be told from the file.
std::optional<QByteArray> identityOf(int fd) {
    struct statx st {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &st) != 0 || !(st.stx_mask & STATX_BTIME))
        return std::nullopt;
    QByteArray id;
    be64(id, st.stx_ino);
    be64(id, static_cast<quint64>(st.stx_btime.tv_sec));
    be32(id, st.stx_btime.tv_nsec);
    return id;
}

}  // namespace

CafWriter::~CafWriter() {
    if (file_.isOpen())
        file_.close();
    // Left in place: without its closing the file needs the sidecar to be read again.
    if (sidecar_.isOpen())
        sidecar_.close();
}

QString CafWriter::sidecarPath(const QString& path) { return path + QStringLiteral(".packets"); }

bool CafWriter::failed(const QFileDevice& device, int error, bool named) {
    errorCode_ = error;
    const QString why = error ? QString::fromLocal8Bit(std::strerror(error)) : device.errorString();
    error_ = named ? QStringLiteral("%1: %2").arg(&device == &sidecar_ ? sidecarName_ : path_, why) : why;
    return false;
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

bool CafWriter::open(const QString& path, const Format& format, const QByteArray& magicCookie,
                     qint32 primingFrames) {
    error_.clear();
    errorCode_ = 0;
    sizes_.clear();
    dataBytes_ = 0;
    flushedBytes_ = 0;
    flushedPackets_ = 0;
    closed_ = false;
    path_ = path;
    sidecarName_ = sidecarPath(path);
    // What was said in a meeting is for the user alone, whatever the umask.
    errno = 0;
    if (!openOwn(file_, path, QIODevice::WriteOnly, true))
        return failed(file_, errno, false);
    QByteArray side(kSidecarMagic, 4);
    be32(side, 1);
    be32(side, format.framesPerPacket);
    be32(side, static_cast<quint32>(primingFrames));
    errno = 0;
    if (!openOwn(sidecar_, sidecarName_, QIODevice::WriteOnly, true) || sidecar_.write(side) != side.size() ||
        !sidecar_.flush()) {
        failed(sidecar_, errno, true);
        sidecar_.close();
        file_.close();
        return false;
    }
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

    // Velmo's mark, naming this very file; none where the disk keeps no birth time (such
    // a recording is never taken for one of Velmo's own by what it holds).
    if (const std::optional<QByteArray> identity = identityOf(file_.handle())) {
        chunkHeader(head, "uuid", kMarkBytes);
        head.append(kMarkId, 16);
        head.append(*identity);
    }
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
    errno = 0;
    if (file_.write(head) != head.size()) {
        failed(file_, errno, false);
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
    errno = 0;
    if (file_.write(data, size) != size)
        return failed(file_, errno, false);
    dataBytes_ += size;
    sizes_.push_back(static_cast<quint32>(size));
    QByteArray entry;
    be32(entry, static_cast<quint32>(size));
    errno = 0;
    if (sidecar_.isOpen() && sidecar_.write(entry) != entry.size())
        return failed(sidecar_, errno, true);
    return true;
}

bool CafWriter::flush() {
    if (!file_.isOpen())
        return true;
    // The audio before the sizes that name it: a crash between the two leaves bytes that
    // no size names, which a later finishCutOff cuts off.
    errno = 0;
    if (!file_.flush())
        return failed(file_, errno, false);
    errno = 0;
    if (sidecar_.isOpen() && !sidecar_.flush())
        return failed(sidecar_, errno, true);
    flushedBytes_ = dataBytes_;
    flushedPackets_ = static_cast<qint64>(sizes_.size());
    return true;
}

void CafWriter::abandon() {
    if (closed_ || path_.isEmpty())
        return;
    const QString audio = path_;
    const QString side = sidecarName_;
    if (file_.isOpen())
        file_.close();
    if (sidecar_.isOpen())
        sidecar_.close();
    // Shrinking needs no room, even on a full disk; a file the disk never took in full
    // is not grown.
    auto shrink = [](const QString& path, qint64 size) {
        if (!path.isEmpty() && QFileInfo(path).size() > size)
            QFile::resize(path, size);
    };
    shrink(audio, dataChunkSizePos_ + 12 + flushedBytes_);
    shrink(side, kSidecarHeader + 4 * flushedPackets_);
}

bool CafWriter::close(qint64 validFrames, qint32 primingFrames, qint32 remainderFrames) {
    if (!file_.isOpen()) {
        error_ = QStringLiteral("the file is not open");
        return false;
    }
    const QByteArray pakt = packetTable(sizes_, validFrames, primingFrames, remainderFrames);

    QByteArray dataSize;
    be64(dataSize, static_cast<quint64>(dataBytes_ + 4));  // the edit count belongs to the chunk
    errno = 0;
    const bool ok = file_.write(pakt) == pakt.size() && file_.seek(dataChunkSizePos_) &&
                    file_.write(dataSize) == dataSize.size() && file_.flush();
    if (!ok) {
        failed(file_, errno, false);
        file_.close();
        return false;
    }
    errno = 0;
    file_.close();
    if (file_.error() != QFileDevice::NoError)
        return failed(file_, errno, false);
    // The file is whole now; its sidecar has served.
    closed_ = true;
    sidecar_.close();
    QFile::remove(sidecarName_);
    return true;
}

bool CafWriter::isOwn(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st {};
    QByteArray head;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // The mark lies among the chunks before the audio, all of them small.
        head.resize(4096);
        const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
        head.resize(got > 0 ? got : 0);
    }
    const std::optional<QByteArray> identity = head.isEmpty() ? std::nullopt : identityOf(fd);
    ::close(fd);
    if (!identity)
        return false;
    if (path.endsWith(QLatin1String(".packets")))
        return head.size() >= kSidecarHeader && std::memcmp(head.constData(), kSidecarMagic, 4) == 0;
    if (head.size() < 8 || std::memcmp(head.constData(), "caff", 4) != 0)
        return false;
    for (qsizetype pos = 8; pos + 12 <= head.size();) {
        const qint64 size = static_cast<qint64>(qFromBigEndian<quint64>(head.constData() + pos + 4));
        const qsizetype body = pos + 12;
        if (std::memcmp(head.constData() + pos, "data", 4) == 0 || size < 0 || size > head.size())
            return false;
        if (std::memcmp(head.constData() + pos, "uuid", 4) == 0 && size == kMarkBytes && body + size <= head.size() &&
            std::memcmp(head.constData() + body, kMarkId, 16) == 0)
            return head.mid(body + 16, kMarkBytes - 16) == *identity;
        pos = body + size;
    }
    return false;
}

bool CafWriter::finishCutOff(const QString& path) {
    const std::optional<CafInfo> info = CafInfo::read(path);
    const QString side = sidecarPath(path);
    if (info && info->hasPacketTable && info->dataSize >= 0) {
        QFile::remove(side);  // closed after all; the sidecar is stale
        return true;
    }
    if (!info || info->dataSize >= 0)
        return false;
    // Read only as a regular file of a sidecar's size: a FIFO or device in its place would
    // hang the launch's recovery, an endless one fill its memory, and a link would make
    // whatever it points at the recording's packet table.
    QByteArray raw;
    try {
        raw = BoundedFile::read(side, kMaxSidecarBytes, BoundedFile::Links::refuse).value_or(QByteArray());
    } catch (const PlatformError& e) {
        Log::info(QStringLiteral("meeting audio sidecar skipped: ") + QFileInfo(side).fileName() + QStringLiteral(" (") +
                  BoundedFile::reason(e) + QLatin1Char(')'));
        return false;
    }
    if (raw.size() < kSidecarHeader || std::memcmp(raw.constData(), kSidecarMagic, 4) != 0 ||
        qFromBigEndian<quint32>(raw.constData() + 4) != 1)
        return false;
    const quint32 framesPerPacket = qFromBigEndian<quint32>(raw.constData() + 8);
    const auto priming = static_cast<qint32>(qFromBigEndian<quint32>(raw.constData() + 12));
    if (framesPerPacket == 0 || framesPerPacket != info->framesPerPacket)
        return false;
    // Only packets the file holds in full: the sidecar may name one the crash cut short.
    const qint64 available = QFileInfo(path).size() - info->dataOffset;
    std::vector<quint32> sizes;
    qint64 dataBytes = 0;
    for (qsizetype at = kSidecarHeader; at + 4 <= raw.size(); at += 4) {
        const quint32 size = qFromBigEndian<quint32>(raw.constData() + at);
        if (size == 0 || dataBytes + size > available)
            break;
        sizes.push_back(size);
        dataBytes += size;
    }
    const qint64 total = static_cast<qint64>(sizes.size()) * framesPerPacket;
    const qint64 valid = std::max<qint64>(0, total - priming);
    QFile file;
    if (!openOwn(file, path, QIODevice::ReadWrite, false))
        return false;
    QByteArray dataSize;
    be64(dataSize, static_cast<quint64>(dataBytes + 4));
    const QByteArray pakt = packetTable(sizes, valid, std::min<qint64>(priming, total), 0);
    const bool ok = file.resize(info->dataOffset + dataBytes) && file.seek(info->dataOffset + dataBytes) &&
                    file.write(pakt) == pakt.size() && file.seek(info->dataOffset - 12) &&
                    file.write(dataSize) == dataSize.size() && file.flush();
    file.close();
    if (!ok)
        return false;
    QFile::remove(side);
    return true;
}

}  // namespace velmo
