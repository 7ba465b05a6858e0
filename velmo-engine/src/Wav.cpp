/*
 * Converts between WAV bytes and float samples. Reading walks the chunks up to the sample data,
 * checks the format, averages the channels of each frame and then brings the result to the fixed
 * rate of Audio. Writing produces a plain 44-byte header followed by 16-bit samples at the rate
 * given, without resampling. Multi-byte header fields and integer samples are put together byte by
 * byte, so that part does not depend on the machine's byte order.
 */
#include "Wav.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace velmo::engine {

namespace {

uint32_t le32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

bool fail(std::string* error, const char* why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

std::optional<Audio> readWav(const std::string& bytes, std::string* error)
{
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    if (n < 12 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WAVE", 4) != 0) {
        fail(error, "not a WAV file");
        return std::nullopt;
    }
    int format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    const unsigned char* data = nullptr;
    size_t dataLen = 0;
    size_t pos = 12;
    // Continues only while a full 8-byte chunk header remains. Chunks of other kinds are skipped.
    while (pos + 8 <= n) {
        const unsigned char* chunk = d + pos;
        size_t len = le32(chunk + 4);
        const size_t body = pos + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (len < 16 || body + 16 > n) {
                fail(error, "broken fmt chunk");
                return std::nullopt;
            }
            format = le16(d + body);
            channels = le16(d + body + 2);
            rate = le32(d + body + 4);
            bits = le16(d + body + 14);
            if (format == 0xFFFE && len >= 26 && body + 26 <= n)
                format = le16(d + body + 24); // extensible: the sub-format's first two bytes
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = d + body;
            // Streams written before their length was known carry 0 or 0xFFFFFFFF.
            dataLen = (len == 0 || body + len > n) ? n - body : len;
            // The scan ends at the sample data, so a fmt chunk has to come before it; otherwise
            // format is still 0 and the input is refused.
            break;
        }
        // Chunks are padded to an even length, and the padding is not part of len: a chunk of 5
        // bytes advances by 6.
        pos = body + len + (len & 1);
    }
    if (!format || !data) {
        fail(error, "no fmt or data chunk");
        return std::nullopt;
    }
    const bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool flt = format == 3 && bits == 32;
    // At least one channel and a supported bit depth also guarantee that frameBytes below is not
    // zero.
    if ((!pcm && !flt) || channels < 1 || channels > 16 || rate < 1000 || rate > 384000) {
        fail(error, "unsupported sample format");
        return std::nullopt;
    }
    const size_t frameBytes = size_t(bits / 8) * size_t(channels);
    // Rounds down, so an incomplete frame at the end is dropped.
    const size_t frames = dataLen / frameBytes;
    std::vector<float> mono(frames);
    for (size_t f = 0; f < frames; ++f) {
        double sum = 0;
        for (int c = 0; c < channels; ++c) {
            const unsigned char* s = data + f * frameBytes + size_t(c) * size_t(bits / 8);
            double v = 0;
            if (flt) {
                float x;
                std::memcpy(&x, s, 4);
                // One NaN or infinity would spoil the channel mean and everything computed from
                // it, so it counts as silence.
                v = std::isfinite(x) ? x : 0.0;
            } else if (bits == 8) {
                // 8-bit WAV samples are unsigned with 128 as the middle, unlike the wider signed
                // formats.
                v = (int(s[0]) - 128) / 128.0;
            } else if (bits == 16) {
                v = int16_t(le16(s)) / 32768.0;
            } else if (bits == 24) {
                // Places the three bytes at the top of the word so that the shift back down
                // extends the sign: FF FF FF becomes FFFFFF00 and then -1.
                int32_t x = int32_t(uint32_t(s[0]) << 8 | uint32_t(s[1]) << 16 | uint32_t(s[2]) << 24) >> 8;
                v = x / 8388608.0;
            } else {
                v = int32_t(le32(s)) / 2147483648.0;
            }
            sum += v;
        }
        // Averages instead of summing: 0.5 on the left and 0 on the right give 0.25. Float input
        // may exceed the range, hence the clamp.
        mono[f] = float(std::clamp(sum / channels, -1.0, 1.0));
    }
    Audio out;
    if (rate == uint32_t(Audio::rate)) {
        out.samples = std::move(mono);
    } else {
        // Input samples per output sample: 3 for 48000 Hz, 0.5 for 8000 Hz.
        const double step = double(rate) / Audio::rate;
        const size_t outLen = size_t(double(frames) / step);
        out.samples.resize(outLen);
        for (size_t i = 0; i < outLen; ++i) {
            const double x = double(i) * step;
            const size_t a = size_t(x);
            // When upsampling, the last positions can lie beyond the final sample, which is then
            // used for both neighbours. With no frames the loop does not run, so frames - 1 is not
            // evaluated.
            const size_t b = std::min(a + 1, frames - 1);
            const double t = x - double(a);
            out.samples[i] = float(mono[a] * (1 - t) + mono[b] * t);
        }
    }
    return out;
}

std::string writeWav(const std::vector<float>& samples, int rate)
{
    std::string out;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(char((v >> (8 * i)) & 0xFF));
    };
    auto put16 = [&](uint16_t v) {
        out.push_back(char(v & 0xFF));
        out.push_back(char(v >> 8));
    };
    const uint32_t dataLen = uint32_t(samples.size() * 2);
    out += "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 44 header bytes less 8 is 36.
    put32(36 + dataLen);
    out += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(1);
    put32(uint32_t(rate));
    // Bytes per second: one channel of two bytes per sample.
    put32(uint32_t(rate) * 2);
    put16(2);
    put16(16);
    out += "data";
    put32(dataLen);
    // Clamping comes first because louder values would not fit in 16 bits; 1.0 becomes 32767 and
    // -1.0 becomes -32767.
    for (float s : samples)
        put16(uint16_t(int16_t(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f))));
    return out;
}

} // namespace velmo::engine
