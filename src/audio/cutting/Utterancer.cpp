/*
 * Cuts a stream of samples into utterances by loudness. Both feed methods append to three parallel
 * arrays (samples, microphone energy, call energy), and drain() takes whole frames from them,
 * leaving a partial frame for the next block. processFrame() measures each frame against a moving
 * noise floor and either keeps it as pre-roll or adds it to the utterance in progress. cut() turns
 * that utterance into a result and resets the speech state. Times are counted in frames of 20 ms,
 * not read from a clock.
 */
#include "audio/cutting/Utterancer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "audio/cutting/Wav.h"

namespace velmo {

Utterancer::Utterancer(QObject* parent) : QObject(parent) {
    // One more than the window, because a new level is added before the oldest is removed.
    recentDB_.reserve(floorWindow + 1);
    sortScratch_.reserve(floorWindow + 1);
}

// The block goes to onSamples before it is cut, so a listener has the audio before any utterance
// that ends in it. The energy arrays are filled with zeros to keep all three the same length; zero
// energy on both sides names no speaker.
void Utterancer::feed(std::span<const float> samples) {
    if (onSamples)
        onSamples(samples);
    pending_.insert(pending_.end(), samples.begin(), samples.end());
    pendingMic_.resize(pending_.size(), 0.0f);
    pendingCall_.resize(pending_.size(), 0.0f);
    drain();
}

void Utterancer::feedMix(std::span<const float> mic, std::span<const float> call) {
    const size_t n = std::min(mic.size(), call.size());
    std::vector<float> mixed(n);
    for (size_t i = 0; i < n; ++i) {
        float v = mic[i] + call[i];
        v = std::min(v, 1.0f);
        v = std::max(v, -1.0f);
        mixed[i] = v;
    }
    if (onSamples)
        onSamples(std::span<const float>(mixed));
    pending_.insert(pending_.end(), mixed.begin(), mixed.end());
    // The energies come from the separate channels before mixing, since the clamped sum no longer
    // tells who spoke.
    for (size_t i = 0; i < n; ++i) {
        pendingMic_.push_back(mic[i] * mic[i]);
        pendingCall_.push_back(call[i] * call[i]);
    }
    drain();
}

void Utterancer::drain() {
    std::array<float, frame> f;
    while (pending_.size() - pendingStart_ >= static_cast<size_t>(frame)) {
        const size_t at = pendingStart_;
        std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(at), frame, f.begin());
        float micEnergy = 0;
        float callEnergy = 0;
        for (int i = 0; i < frame; ++i) {
            micEnergy += pendingMic_[at + static_cast<size_t>(i)];
            callEnergy += pendingCall_[at + static_cast<size_t>(i)];
        }
        // Moved on before processFrame(), whose handlers may call resetClock(). Moving on
        // afterwards would put the start beyond the emptied arrays, and the unsigned subtraction
        // in the loop condition would wrap.
        pendingStart_ += frame;
        processFrame(f.data());
        // Added after processFrame(), which zeroes the sums when speech starts: the frame that
        // starts an utterance counts, while its earlier pre-roll and the frame that ends it do
        // not.
        if (inSpeech_) {
            speechMic_ += micEnergy;
            speechCall_ += callEnergy;
        }
    }
    // The consumed prefix is removed once per call rather than once per frame, which saves moving
    // the rest each time.
    if (pendingStart_ > 0) {
        const auto drop = static_cast<std::ptrdiff_t>(pendingStart_);
        pending_.erase(pending_.begin(), pending_.begin() + drop);
        pendingMic_.erase(pendingMic_.begin(), pendingMic_.begin() + drop);
        pendingCall_.erase(pendingCall_.begin(), pendingCall_.begin() + drop);
        pendingStart_ = 0;
    }
}

void Utterancer::processFrame(const float* samples) {
    frameIndex_ += 1;

    float sum = 0;
    for (int i = 0; i < frame; ++i)
        sum += samples[i] * samples[i];
    const float rms = std::sqrt(sum / static_cast<float>(frame));
    // The lower bound keeps digital silence finite, at -140 dB.
    const float db = 20.0f * std::log10(std::max(rms, 1.0e-7f));

    // Maps -60 dB to 0 and -10 dB to 1; -35 dB gives 0.5.
    const float level = std::clamp((db + 60.0f) / 50.0f, 0.0f, 1.0f);
    levelAcc_ = std::max(levelAcc_, level);
    levelFrames_ += 1;
    if (levelFrames_ >= 5) {
        const float peak = levelAcc_;
        levelAcc_ = 0;
        levelFrames_ = 0;
        if (onLevel)
            onLevel(peak);
    }

    // Noise floor: the 10th percentile of the last 3 s, this frame included.
    recentDB_.push_back(db);
    if (recentDB_.size() > static_cast<size_t>(floorWindow))
        recentDB_.erase(recentDB_.begin());
    // Selection reorders its input, so it works on a copy and recentDB_ stays in time order. With
    // a full window of 150, k is 15, the sixteenth lowest level.
    sortScratch_.assign(recentDB_.begin(), recentDB_.end());
    const size_t k = sortScratch_.size() / 10;
    std::nth_element(sortScratch_.begin(), sortScratch_.begin() + static_cast<std::ptrdiff_t>(k), sortScratch_.end());
    const float floorDB = sortScratch_[k];
    // A floor of -60 dB gives max(-51, -42) = -42, and a floor of -40 dB gives -31.
    const float threshold = std::max(floorDB + overFloorDB, minThresholdDB);
    const bool loud = db > threshold;

    if (inSpeech_) {
        speech_.insert(speech_.end(), samples, samples + frame);
        speechFrames_ += 1;
        quiet_ = loud ? 0 : quiet_ + 1;
        if (speechFrames_ >= maxFrames || quiet_ >= endFrames) {
            auto utterance = cut();
            if (utterance && onUtterance)
                onUtterance(*utterance);
        }
        return;
    }

    history_.emplace_back(samples, samples + frame);
    if (history_.size() > static_cast<size_t>(preRoll))
        history_.pop_front();
    if (!loud) {
        loud_ = 0;
        return;
    }
    loud_ += 1;
    if (loud_ >= startFrames) {
        inSpeech_ = true;
        // The frames in history_ are the latest ones, this one included. At frame 50 with 10 kept,
        // speech starts at 40, which is 800 ms.
        speechStart_ = frameIndex_ - static_cast<int>(history_.size());
        speech_.clear();
        for (const auto& h : history_)
            speech_.insert(speech_.end(), h.begin(), h.end());
        speechFrames_ = static_cast<int>(history_.size());
        history_.clear();
        quiet_ = 0;
        speechMic_ = 0;
        speechCall_ = 0;
    }
}

// The quiet tail stays in the WAV but does not count toward the minimum length, while the pre-roll
// does. Ten pre-roll frames followed by 35 quiet ones leave 45 - 35 = 10, below 20, so nothing is
// delivered. lastEnd_ moves only on delivery, so the next gap spans a dropped noise.
std::optional<Utterancer::Utterance> Utterancer::cut() {
    std::optional<Utterance> result;
    if (inSpeech_ && speechFrames_ - quiet_ >= minFrames) {
        Utterance u;
        if (lastEnd_)
            u.gap = std::max(0, speechStart_ - *lastEnd_) * 20;
        lastEnd_ = frameIndex_ - quiet_;
        u.wav = wav(speech_);
        u.startMs = speechStart_ * 20;
        // One side must have more than twice the energy of the other; anything closer leaves the
        // speaker unset.
        if (speechCall_ > 2 * speechMic_)
            u.speaker = Speaker::them;
        else if (speechMic_ > 2 * speechCall_)
            u.speaker = Speaker::me;
        result = std::move(u);
    }
    // Every cut leaves the speech state, delivered or not: otherwise a short noise that is
    // too brief to deliver would keep the cutter "in speech", and the next sound would
    // inherit the noise's start and gap (even a single click could then be delivered).
    inSpeech_ = false;
    speech_.clear();
    speechFrames_ = 0;
    speechMic_ = 0;
    speechCall_ = 0;
    loud_ = 0;
    quiet_ = 0;
    return result;
}

// Drops the partial frame too, so time zero is the next sample fed. With lastEnd_ cleared, the
// next utterance has no gap. To keep speech in progress, call cut() first.
void Utterancer::resetClock() {
    frameIndex_ = 0;
    speechStart_ = 0;
    pending_.clear();
    pendingMic_.clear();
    pendingCall_.clear();
    pendingStart_ = 0;
    history_.clear();
    speech_.clear();
    speechFrames_ = 0;
    speechMic_ = 0;
    speechCall_ = 0;
    loud_ = 0;
    quiet_ = 0;
    lastEnd_.reset();
    inSpeech_ = false;
}

QByteArray Utterancer::wav(std::span<const float> samples) { return Wav::encode(samples, 16000); }

}  // namespace velmo
