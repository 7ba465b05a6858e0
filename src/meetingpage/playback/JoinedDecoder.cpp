/*
 * Reads the parts of a recording one behind the other, with one reader open at a time. seek opens
 * the part holding the target and uses read to throw away the frames before it, and read moves on
 * to the next part once the current one has delivered its frame count. Both keep the part, the
 * place in it and the overall position in step; a part index equal to the number of parts means
 * the end.
 */
#include "meetingpage/playback/JoinedDecoder.h"

#include <algorithm>

#include "audio/recording/RecordingReader.h"
#include "platform/PlatformError.h"

namespace velmo {

JoinedDecoder::JoinedDecoder(RecordingTimeline timeline) : timeline_(std::move(timeline)) { seek(0); }

JoinedDecoder::~JoinedDecoder() = default;

void JoinedDecoder::openPart(int index) {
    part_ = index;
    inPart_ = 0;
    reader_.reset();
    // An index past the last part leaves no reader, and read then returns an empty block.
    if (index < 0 || index >= timeline_.parts.size())
        return;
    try {
        auto reader = std::make_unique<RecordingReader>();
        reader->open(timeline_.parts[index].path, timeline_.sampleRate);
        reader_ = std::move(reader);
    } catch (const PlatformError&) {
        // It opened when the time line was made; gone since, it plays as silence.
    }
}

void JoinedDecoder::seek(qint64 frame) {
    frame = std::clamp<qint64>(frame, 0, timeline_.totalFrames());
    const int index = timeline_.partAt(frame);
    position_ = frame;
    if (index < 0) {
        openPart(static_cast<int>(timeline_.parts.size()));
        return;
    }
    openPart(index);
    // For a target 40,000 frames into its part, full reads drop 16,384, 16,384 and 7,232 frames.
    qint64 drop = frame - timeline_.parts[index].start;
    while (drop > 0) {
        const int chunk = static_cast<int>(std::min<qint64>(drop, 16384));
        const qint64 got = static_cast<qint64>(read(chunk).size());
        if (got == 0)
            break;
        drop -= got;
    }
    // The dropped reads moved position_ past the target, so it is put back.
    position_ = frame;
}

std::vector<float> JoinedDecoder::read(int maxFrames) {
    std::vector<float> out;
    while (maxFrames > 0 && part_ < timeline_.parts.size()) {
        const qint64 left = timeline_.parts[part_].frames - inPart_;
        if (left <= 0) {
            openPart(part_ + 1);
            continue;
        }
        const int want = static_cast<int>(std::min<qint64>(left, maxFrames));
        std::vector<float> block;
        if (reader_) {
            try {
                block = reader_->read(want);
            } catch (const PlatformError&) {
                // With the reader gone, the rest of this part comes out as silence.
                reader_.reset();
            }
        }
        if (block.empty())
            block.assign(static_cast<size_t>(want), 0.0f);  // the part ended early: silence
        out.insert(out.end(), block.begin(), block.end());
        inPart_ += static_cast<qint64>(block.size());
        position_ += static_cast<qint64>(block.size());
        maxFrames -= static_cast<int>(block.size());
        if (!out.empty())
            break;  // one block at a time keeps reads short
    }
    return out;
}

}  // namespace velmo
