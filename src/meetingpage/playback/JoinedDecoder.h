#pragma once
// Decodes a recording's time line as one mono float stream, part after part, from any
// frame exactly: a seek decodes the part holding the target from its start and drops the
// frames before it. A part that decodes shorter than its header said is filled with
// silence, so the stream keeps the time line's length. Blocking: runs off the main thread.
#include <memory>
#include <vector>

#include "meetingpage/playback/RecordingTimeline.h"

namespace velmo {

class RecordingReader;

class JoinedDecoder {
public:
    explicit JoinedDecoder(RecordingTimeline timeline);
    ~JoinedDecoder();
    JoinedDecoder(const JoinedDecoder&) = delete;
    JoinedDecoder& operator=(const JoinedDecoder&) = delete;

    // Positions the stream at `frame` of the time line (clamped into it).
    void seek(qint64 frame);
    // Up to maxFrames frames; an empty result is the end.
    std::vector<float> read(int maxFrames);
    qint64 position() const { return position_; }
    const RecordingTimeline& timeline() const { return timeline_; }

private:
    void openPart(int index);

    RecordingTimeline timeline_;
    std::unique_ptr<RecordingReader> reader_;  // none: the part is read as silence
    int part_ = 0;
    qint64 inPart_ = 0;  // frames of the current part delivered
    qint64 position_ = 0;
};

}  // namespace velmo
