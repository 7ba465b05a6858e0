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
// Writes encode(samples) to path; false on failure.
bool write(const QString& path, std::span<const float> samples, int sampleRate = 16000);

}  // namespace velmo::Wav
