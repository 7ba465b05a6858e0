/*
 * Turns float samples into a complete WAV image in memory and back. encode() builds the header and
 * data in one buffer, and write() stores that same image on disk. decode() relies on the fixed
 * header length alone, so isPlain() is the check to make first on bytes from elsewhere.
 */
#include "audio/cutting/Wav.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace velmo::Wav {

namespace {
void put32(char* p, quint32 v) { qToLittleEndian<quint32>(v, p); }
void put16(char* p, quint16 v) { qToLittleEndian<quint16>(v, p); }
}  // namespace

QByteArray encode(std::span<const float> samples, int sampleRate) {
    const quint32 dataSize = static_cast<quint32>(samples.size() * 2);
    QByteArray out(headerSize + static_cast<qsizetype>(dataSize), Qt::Uninitialized);
    char* h = out.data();
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own 8 leading bytes: 1600 samples make 3200 data bytes, a value
    // of 3236 and an image of 3244 bytes.
    put32(h + 4, 36 + dataSize);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    put32(h + 16, 16);
    put16(h + 20, 1);  // PCM
    put16(h + 22, 1);  // mono
    put32(h + 24, static_cast<quint32>(sampleRate));
    // Bytes per second, at two bytes per sample; the next field is the size of one mono frame.
    put32(h + 28, static_cast<quint32>(sampleRate * 2));
    put16(h + 32, 2);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, dataSize);
    char* p = h + headerSize;
    for (float s : samples) {
        // Limited to at most 1, then to at least -1 (a NaN ends up as -1 as well).
        float v = s <= 1.0f ? s : 1.0f;
        v = v >= -1.0f ? v : -1.0f;
        // 0.5 becomes 16383 and -1 becomes -32767, so -32768 is not produced.
        const auto q = static_cast<qint16>(v * 32767.0f);  // truncates toward zero
        qToLittleEndian<qint16>(q, p);
        p += 2;
    }
    return out;
}

std::vector<float> decode(const QByteArray& bytes) {
    std::vector<float> out;
    if (bytes.size() <= headerSize)
        return out;
    const qsizetype count = (bytes.size() - headerSize) / 2;
    out.resize(static_cast<size_t>(count));
    const char* p = bytes.constData() + headerSize;
    // Divides by the factor encode() uses, so full scale comes back as exactly 1 or -1.
    for (qsizetype i = 0; i < count; ++i)
        out[static_cast<size_t>(i)] = static_cast<float>(qFromLittleEndian<qint16>(p + 2 * i)) / 32767.0f;
    return out;
}

bool isPlain(const QByteArray& bytes) {
    if (bytes.size() < headerSize)
        return false;
    const char* h = bytes.constData();
    // An extra chunk before the samples would move "data" away from offset 36 and fail here. The
    // size fields are not compared, as decode() goes by the byte count.
    return std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, "WAVEfmt ", 8) == 0 &&
           qFromLittleEndian<quint16>(h + 20) == 1 &&      // PCM
           qFromLittleEndian<quint16>(h + 22) == 1 &&      // mono
           qFromLittleEndian<quint32>(h + 24) == 16000 &&  // rate
           qFromLittleEndian<quint16>(h + 34) == 16 &&     // bits
           std::memcmp(h + 36, "data", 4) == 0;
}

bool write(const QString& path, std::span<const float> samples, int sampleRate) {
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so an early
    // return leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = encode(samples, sampleRate);
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

}  // namespace velmo::Wav
