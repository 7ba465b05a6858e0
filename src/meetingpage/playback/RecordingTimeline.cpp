/*
 * Joins files into one time line and converts between its frames, milliseconds and parts. load()
 * settles a single sample rate, then counts each file at that rate and places it where the
 * previous one ends; partAt() relies on these gapless, rising starts.
 */
#include "meetingpage/playback/RecordingTimeline.h"

#include <cmath>

#include "audio/recording/CafInfo.h"
#include "audio/recording/RecordingReader.h"
#include "platform/PlatformError.h"

namespace velmo {

namespace {

// The file's frames at `rate`; 0 when it cannot be read.
qint64 countFrames(const QString& path, int rate) {
    try {
        RecordingReader reader;
        reader.open(path, rate);
        if (reader.frames() > 0)
            return reader.frames();
        qint64 total = 0;
        for (;;) {
            const auto block = reader.read(16384);
            if (block.empty())
                return total;
            total += static_cast<qint64>(block.size());
        }
    } catch (const PlatformError&) {
        // A file that fails midway also counts as 0, so the frames summed so far are dropped with
        // it.
        return 0;
    }
}

}  // namespace

int RecordingTimeline::partAt(qint64 frame) const {
    for (int i = 0; i < parts.size(); ++i) {
        if (frame < parts[i].start + parts[i].frames)
            return i;
    }
    return -1;
}

qint64 RecordingTimeline::frameAtMs(qint64 ms) const { return ms * sampleRate / 1000; }

qint64 RecordingTimeline::msAtFrame(qint64 frame) const {
    // Rounding makes up for the cut in frameAtMs(): at 44100 Hz, 1 ms becomes frame 44, which is
    // 0.998 ms and returns as 1.
    return static_cast<qint64>(std::llround(static_cast<double>(frame) * 1000.0 / sampleRate));
}

RecordingTimeline RecordingTimeline::load(const QStringList& files) {
    RecordingTimeline timeline;
    // The first file that says its rate sets the rate of the whole time line.
    for (const QString& path : files) {
        if (const auto caf = CafInfo::read(path); caf && caf->sampleRate > 0) {
            timeline.sampleRate = static_cast<int>(std::lround(caf->sampleRate));
            break;
        }
    }
    for (const QString& path : files) {
        const qint64 frames = countFrames(path, timeline.sampleRate);
        if (frames <= 0)
            continue;
        // totalFrames() does not include this part yet, so it is the part's start.
        timeline.parts.append(Part{path, timeline.totalFrames(), frames});
    }
    return timeline;
}

}  // namespace velmo
