#pragma once
// 16 kHz mono 16-bit PCM WAV images with the plain 44-byte header.
#include <QByteArray>
#include <QString>
#include <span>
#include <vector>

namespace velmo::Wav {

inline constexpr int headerSize = 44;

// Each sample limited to [-1, 1], times 32767, truncated toward zero.
QByteArray encode(std::span<const float> samples, int sampleRate = 16000);
// The header is skipped, not read; an odd last byte is ignored; each int16 / 32767.
std::vector<float> decode(const QByteArray& bytes);
// Whether the image is what decode() reads: RIFF/WAVE, PCM, 16 kHz, mono, 16-bit, with the
// samples right after the 44-byte header.
bool isPlain(const QByteArray& bytes);
// Writes encode(samples) to path; false on failure.
bool write(const QString& path, std::span<const float> samples, int sampleRate = 16000);

}  // namespace velmo::Wav
