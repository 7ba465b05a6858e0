#pragma once
// Reads a recording (AAC in CAF, or anything FFmpeg opens) as 16 kHz mono float. For our
// CAF files the encoder's priming is skipped and the count ends at the valid frames, so
// what comes out is exactly what was written.
#include <QString>
#include <memory>
#include <vector>

#include "platform/BoundedFile.h"

namespace velmo {

class RecordingReader {
public:
    RecordingReader();
    ~RecordingReader();
    RecordingReader(const RecordingReader&) = delete;
    RecordingReader& operator=(const RecordingReader&) = delete;

    // The output rate that keeps the file's own.
    static constexpr int fileRate = 0;

    // Throws PlatformError when the file cannot be opened or has no audio stream. A link at
    // `path` is refused unless `links` follows it: what Velmo reads this way is its own
    // recordings, and a link there would play (and join, and transcribe) whatever it points
    // at as the meeting's; only files Velmo ships or the user names may be links.
    void open(const QString& path, int outRate = 16000, BoundedFile::Links links = BoundedFile::Links::refuse);
    // Set before open: channels fold to mono as their plain average (FFmpeg's own fold
    // weighs a stereo pair by 1/√2 each).
    void setAveragesChannels(bool on) { average_ = on; }
    // The output rate (the file's own for fileRate); 0 before open.
    int rate() const;
    // Frames the file holds at the output rate (from its packet table or duration).
    qint64 frames() const;
    // Up to maxFrames more frames; an empty result is the end. Throws PlatformError.
    std::vector<float> read(int maxFrames);
    qint64 position() const;

    // True when the file opens and holds at least one frame (a recording: never a link).
    static bool isPlayable(const QString& path);
    // Seconds of audio in the file, 0 when it cannot be opened.
    static double seconds(const QString& path);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    bool average_ = false;
};

}  // namespace velmo
