/*
 * Converts one float channel from one sample rate to another, block by block. The constructor
 * settles one of three states: failed with an error text, pass-through without a soxr object, or
 * converting with one. Blocks then go through process() in stream order, because the soxr object
 * carries its filter state between calls, and flush() fetches the tail after the last block.
 */
#include "audio/cutting/Resampler.h"

#include <cmath>
#include <soxr.h>

namespace velmo {

Resampler::Resampler(double inRate, double outRate) : inRate_(inRate), outRate_(outRate) {
    // The negated comparisons refuse a NaN rate as well as zero and negative ones.
    if (!(inRate > 0) || !(outRate > 0)) {
        error_ = QStringLiteral("invalid sample rate %1").arg(inRate);
        return;
    }
    if (inRate == outRate) {
        valid_ = true;
        return;
    }
    soxr_error_t err = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_ = soxr_create(inRate, outRate, 1, &err, &io, &quality, nullptr);
    if (err || !soxr_) {
        error_ = QString::fromUtf8(err ? err : "cannot create the resampler");
        soxr_delete(soxr_);
        soxr_ = nullptr;
        return;
    }
    valid_ = true;
}

Resampler::~Resampler() { soxr_delete(soxr_); }

std::vector<float> Resampler::process(std::span<const float> in) {
    if (!valid_ || in.empty())
        return {};
    if (!soxr_)
        return std::vector<float>(in.begin(), in.end());
    // Room for this block's share plus 32 samples of slack: 1600 samples from 48000 to 16000 Hz
    // give 534 + 32 = 566.
    const size_t capacity = static_cast<size_t>(std::ceil(static_cast<double>(in.size()) * outRate_ / inRate_)) + 32;
    std::vector<float> out(capacity);
    size_t done = 0;
    size_t produced = 0;
    soxr_error_t err = soxr_process(soxr_, in.data(), in.size(), &done, out.data(), out.size(), &produced);
    if (err)
        return {};
    out.resize(produced);
    // A full output buffer can leave input unread: run it through as well.
    while (done < in.size()) {
        size_t more = 0;
        size_t made = 0;
        std::vector<float> extra(capacity);
        err = soxr_process(soxr_, in.data() + done, in.size() - done, &more, extra.data(), extra.size(), &made);
        if (err)
            break;
        out.insert(out.end(), extra.begin(), extra.begin() + static_cast<std::ptrdiff_t>(made));
        done += more;
        // With no input taken and no output made, another pass would change nothing, so this keeps
        // the loop from spinning.
        if (more == 0 && made == 0)
            break;
    }
    return out;
}

std::vector<float> Resampler::flush() {
    std::vector<float> out;
    if (!valid_ || !soxr_)
        return out;
    for (;;) {
        std::vector<float> chunk(4096);
        size_t made = 0;
        // Null input tells soxr that the stream has ended; chunks are then fetched until one comes
        // back empty.
        if (soxr_process(soxr_, nullptr, 0, nullptr, chunk.data(), chunk.size(), &made) || made == 0)
            break;
        out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(made));
    }
    return out;
}

}  // namespace velmo
