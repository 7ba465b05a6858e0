#pragma once
// The utterance cutter between every sound source and the live meeting: 16 kHz mono samples
// in, 20 ms frames, an adaptive noise floor, and for each finished utterance its WAV image,
// the gap since the previous one, a speaker hint from the two channels and its start time.
// Main thread only; sources hold it weakly (QPointer).
#include <QByteArray>
#include <QObject>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "audio/cutting/Samples.h"
#include "audio/cutting/Speaker.h"

namespace velmo {

class Utterancer : public QObject {
    Q_OBJECT
public:
    struct Utterance {
        QByteArray wav;             // complete 16-bit PCM WAV image, 16 kHz mono
        std::optional<int> gap;     // ms since the previous delivered utterance; none for the first
        std::optional<Speaker> speaker;
        int startMs = 0;            // on the meeting clock (since the last resetClock)
    };
    using UtteranceHandler = std::function<void(const Utterance&)>;
    using LevelHandler = std::function<void(float)>;

    static constexpr int frame = 320;          // samples per frame, 20 ms
    static constexpr int preRoll = 10;         // frames kept before speech starts
    static constexpr int startFrames = 3;      // loud frames in a row that start an utterance
    static constexpr int endFrames = 35;       // quiet frames in a row that end one
    static constexpr int maxFrames = 750;      // longest utterance (15 s)
    static constexpr int minFrames = 20;       // shortest delivered utterance (400 ms)
    static constexpr float minThresholdDB = -42.0f;
    static constexpr float overFloorDB = 9.0f;
    static constexpr int floorWindow = 150;    // frames of level history for the noise floor (3 s)

    explicit Utterancer(QObject* parent = nullptr);

    // Unsided input: never yields a speaker.
    void feed(std::span<const float> samples);
    // Two channels of equal length (the longer one is cut to the shorter); mixed and clamped.
    void feedMix(std::span<const float> mic, std::span<const float> call);
    // Ends the utterance in progress now. A caller passes a result on itself: the cutter
    // calls onUtterance only for the cuts it makes while processing frames.
    std::optional<Utterance> cut();
    // A new meeting clock: discards any utterance in progress; the noise floor carries over.
    void resetClock();

    // The WAV image of samples: 44-byte header, 16-bit PCM, 16 kHz, mono.
    static QByteArray wav(std::span<const float> samples);

    // Settable at any time; default to doing nothing.
    UtteranceHandler onUtterance;
    SamplesHandler onSamples;  // every block as received (mixed for two channels)
    LevelHandler onLevel;      // peak display level (0...1) of each 100 ms

    bool inSpeech() const { return inSpeech_; }
    int frameIndex() const { return frameIndex_; }

private:
    void drain();
    void processFrame(const float* samples);

    std::vector<float> recentDB_;   // levels of the last floorWindow frames, oldest first
    std::vector<float> pending_;
    std::vector<float> pendingMic_;
    std::vector<float> pendingCall_;
    size_t pendingStart_ = 0;       // consumed prefix of the three pending arrays
    float speechMic_ = 0;
    float speechCall_ = 0;
    std::deque<std::vector<float>> history_;
    std::vector<float> speech_;     // frames of the utterance in progress, joined
    int speechFrames_ = 0;
    int loud_ = 0;
    int quiet_ = 0;
    bool inSpeech_ = false;
    int frameIndex_ = 0;
    int speechStart_ = 0;
    std::optional<int> lastEnd_;
    float levelAcc_ = 0;
    int levelFrames_ = 0;
    std::vector<float> sortScratch_;
};

}  // namespace velmo
