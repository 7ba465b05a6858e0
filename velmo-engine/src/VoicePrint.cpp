/*
 * Reduces speech to a short vector that describes the shape of its spectrum, and compares or
 * merges such vectors. Audio is cut into overlapping frames, quiet frames are dropped, and each
 * remaining one passes through a window, an FFT and a mel filter bank. The logarithms of the band
 * energies are averaged over the frames, freed of their common level and scaled to unit length.
 * The window and the filter bank are built once, on first use, and only read afterwards.
 */
#include "VoicePrint.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace velmo::engine {

namespace {

constexpr int kFrame = 400; // 25 ms
constexpr int kHop = 160;   // 10 ms
constexpr int kFft = 512;

// In-place radix-2 transform; the length must be a power of two. The first loop reorders the input
// by reversed index bits, the second merges blocks of doubling length.
void fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Swaps each pair once; without the test the second visit would undo the first. For n = 8,
        // entries 1 and 4 trade places.
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double ang = -2 * M_PI / double(len);
        const std::complex<double> wl(std::cos(ang), std::sin(ang));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (size_t j = 0; j < len / 2; ++j) {
                const auto u = a[i + j];
                const auto v = a[i + j + len / 2] * w;
                a[i + j] = u + v;
                a[i + j + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

double hzToMel(double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); }
double melToHz(double mel) { return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0); }

// Triangular filters over the FFT bins.
const std::vector<std::vector<std::pair<int, double>>>& filterBank()
{
    static const auto bank = [] {
        std::vector<std::vector<std::pair<int, double>>> b(kVoiceDims);
        const double lo = hzToMel(80), hi = hzToMel(7600);
        std::vector<double> edges(kVoiceDims + 2);
        // Evenly spaced in mel, so the bands widen with frequency. Each filter uses three
        // consecutive edges and overlaps its neighbours.
        for (int i = 0; i < kVoiceDims + 2; ++i)
            edges[size_t(i)] = melToHz(lo + (hi - lo) * i / (kVoiceDims + 1));
        const double binHz = double(Audio::rate) / kFft;
        for (int m = 0; m < kVoiceDims; ++m) {
            const double a = edges[size_t(m)], c = edges[size_t(m) + 1], e = edges[size_t(m) + 2];
            // Bins are 31.25 Hz apart. The lowest filter spans about 80 to 200 Hz and so takes
            // bins 3 to 6.
            for (int k = 1; k < kFft / 2; ++k) {
                const double f = k * binHz;
                double w = 0;
                if (f > a && f <= c)
                    w = (f - a) / (c - a);
                else if (f > c && f < e)
                    w = (e - f) / (e - c);
                if (w > 0)
                    b[size_t(m)].push_back({k, w});
            }
        }
        return b;
    }();
    return bank;
}

} // namespace

void normalize(std::vector<float>& v)
{
    double sum = 0;
    for (float x : v)
        sum += double(x) * x;
    // An all-zero vector has no direction and is left as it is, which avoids a division by zero.
    if (sum <= 0)
        return;
    const double inv = 1.0 / std::sqrt(sum);
    for (float& x : v)
        x = float(x * inv);
}

double cosine(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.empty() || a.size() != b.size())
        return 0;
    double dot = 0, na = 0, nb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        dot += double(a[i]) * b[i];
        na += double(a[i]) * a[i];
        nb += double(b[i]) * b[i];
    }
    if (na <= 0 || nb <= 0)
        return 0;
    // Divides by both lengths, so the inputs need not be normalised: {3, 4} and {6, 8} give 50 /
    // sqrt(25 * 100) = 1.
    return dot / std::sqrt(na * nb);
}

VoiceFeatures voiceFeatures(const Audio& audio)
{
    VoiceFeatures out;
    const auto& s = audio.samples;
    if (s.size() < size_t(kFrame))
        return out;
    static const std::vector<double> window = [] {
        std::vector<double> w(kFrame);
        for (int i = 0; i < kFrame; ++i)
            w[size_t(i)] = 0.5 - 0.5 * std::cos(2 * M_PI * i / (kFrame - 1));
        return w;
    }();
    // Counts whole frames only: 16000 samples give 15600 / 160 + 1 = 98. The size check above
    // keeps the unsigned subtraction from wrapping.
    const size_t frames = (s.size() - kFrame) / kHop + 1;
    std::vector<double> energy(frames);
    for (size_t f = 0; f < frames; ++f) {
        double e = 0;
        for (int i = 0; i < kFrame; ++i) {
            const double x = s[f * kHop + size_t(i)];
            e += x * x;
        }
        // The small constant keeps the logarithm finite; digital silence comes out at -120 dB.
        energy[f] = 10 * std::log10(e / kFrame + 1e-12);
    }
    const double loudest = *std::max_element(energy.begin(), energy.end());
    // The threshold follows the loudest frame but never drops below -55 dB. A peak of -20 gives
    // -50, a peak of -40 gives -55, and a recording that stays below -55 throughout has no voiced
    // frame.
    const double floorDb = std::max(-55.0, loudest - 30.0);
    std::vector<double> sum(kVoiceDims, 0.0);
    int voiced = 0;
    std::vector<std::complex<double>> buf(kFft);
    for (size_t f = 0; f < frames; ++f) {
        if (energy[f] < floorDb)
            continue;
        // The FFT overwrites the buffer, and the 112 entries past the frame must be zero again as
        // padding.
        std::fill(buf.begin(), buf.end(), 0.0);
        // Pre-emphasis flattens the natural tilt of speech so that the bands weigh alike.
        double prev = f * kHop > 0 ? s[f * kHop - 1] : 0.0;
        for (int i = 0; i < kFrame; ++i) {
            const double x = s[f * kHop + size_t(i)];
            buf[size_t(i)] = (x - 0.97 * prev) * window[size_t(i)];
            // Keeps the raw sample, not the filtered one, as the next step's predecessor.
            prev = x;
        }
        fft(buf);
        const auto& bank = filterBank();
        for (int m = 0; m < kVoiceDims; ++m) {
            double e = 0;
            for (auto [k, w] : bank[size_t(m)])
                e += w * std::norm(buf[size_t(k)]);
            sum[size_t(m)] += std::log(e + 1e-10);
        }
        ++voiced;
    }
    if (voiced == 0)
        return out;
    double mean = 0;
    for (double& v : sum) {
        v /= voiced;
        mean += v;
    }
    mean /= kVoiceDims;
    out.vector.resize(kVoiceDims);
    // A change in gain adds nearly the same amount to every log band, so subtracting the mean
    // cancels it.
    for (int m = 0; m < kVoiceDims; ++m)
        out.vector[size_t(m)] = float(sum[size_t(m)] - mean);
    normalize(out.vector);
    // Counts one hop per frame, since frames overlap: 98 voiced frames make 0.98 s.
    out.voicedSeconds = double(voiced) * kHop / Audio::rate;
    return out;
}

std::vector<float> mergePrints(const std::vector<WeightedPrint>& parts)
{
    std::vector<float> out;
    for (const auto& p : parts) {
        if (p.vector.empty() || p.seconds <= 0)
            continue;
        if (out.empty())
            out.assign(p.vector.size(), 0.0f);
        // The first usable print fixes the length; later ones of another length are left out.
        if (p.vector.size() != out.size())
            continue;
        for (size_t i = 0; i < out.size(); ++i)
            out[i] += float(p.vector[i] * p.seconds);
    }
    // Scaling to unit length makes dividing by the total seconds unnecessary: {1, 0} for 3 s and
    // {0, 1} for 4 s sum to {3, 4} and give {0.6, 0.8}.
    normalize(out);
    return out;
}

} // namespace velmo::engine
