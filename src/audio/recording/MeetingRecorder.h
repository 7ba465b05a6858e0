#pragma once
// Keeps the sound of a meeting: the same 16 kHz mono stream the Utterancer cuts is encoded
// as AAC (16 kHz, mono, 24 kb/s) into one-minute CAF parts "<stem>.part-0001.caf", ...
// beside the meeting's JSON file, and joined into "<stem>.caf" at finish(). All file work
// runs on the serial queue "ai.velmo.meeting-recorder".
// A failed write (a full disk) leaves its part as it stands, with its packet sidecar, and
// drops the sound that follows; once a second of it, a new part is tried, and when one
// opens the dropped stretch goes into it as silence, so the recording keeps the meeting's
// clock. `onTrouble` hears of both.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <mutex>
#include <span>

#include "audio/recording/AudioSpan.h"

namespace velmo {

class SerialQueue;
class RecordingWriter;

class MeetingRecorder {
public:
    static constexpr const char* queueLabel = "ai.velmo.meeting-recorder";
    static constexpr int sampleRate = 16000;
    static constexpr int bitRate = 24000;
    // Posted (without object) when a meeting starts; the recording player stops on it.
    static constexpr const char* meetingStarted = "ai.velmo.meetingStarted";

    // path: the final "<stem>.caf". Opens part 1; when it cannot (a full disk), the
    // recorder starts failing, as after a failed write: part 1 opens at the first try that
    // succeeds, with the sound dropped until then as silence.
    // With `Opening::later` nothing is opened here: `open` does it on the queue, the folder
    // made first, so that a disk that does not answer holds the queue, never the caller.
    enum class Opening { now, later };
    MeetingRecorder(QString path, double partSeconds = 60, Opening opening = Opening::now);
    // Opens part 1 on the queue, making its folder first, and returns at once; for a
    // recorder made with `Opening::later`, once its callbacks are set. Nothing after the
    // first call.
    void open();
    // Whether the first opening of part 1 came back, opened or failed: false while the disk
    // holds it.
    bool answered() const;
    // Waits for queued blocks and closes the open part file (so it stays readable), but
    // neither joins nor marks the recording finished.
    ~MeetingRecorder();
    MeetingRecorder(const MeetingRecorder&) = delete;
    MeetingRecorder& operator=(const MeetingRecorder&) = delete;

    // Called on the recorder's queue with the error number when writing fails, and with
    // nothing when sound is kept again. Set before the first block is appended.
    std::function<void(std::optional<int> error)> onTrouble;
    // Called on the recorder's queue when sound lost to a failure went into the recording
    // as silence: the stretch of the recording it fills (ms) and the failure's error
    // number. Set before the first block is appended.
    std::function<void(AudioSpan silence, int error)> onBridged;

    // Queues the block for writing and returns at once; an empty block is ignored.
    void append(std::span<const float> samples);
    // Closes the current part and joins the parts into "<stem>.caf"; blocks for the whole
    // join. Acts once (also after close()); returns the seconds written.
    double finish();
    // Closes the current part and leaves the parts on disk (quit during a meeting).
    double close();
    // Seconds written so far, from any thread.
    double written() const;
    // The error number of the failure that keeps sound from being written now, or nothing
    // while it is written; from any thread. What `onTrouble` said last, and what a start
    // on a full disk says before anyone listens.
    std::optional<int> trouble() const;

    const QString& path() const { return path_; }
    qint64 partFrames() const { return partFrames_; }

    // The existing parts of the recording at `path`, in name order.
    static QStringList parts(const QString& path);
    // Parts, then "<stem>.caf", then "<stem>.joining.caf" (existing or not), then parts set
    // aside as unreadable: everything to delete with the meeting.
    static QStringList allFiles(const QString& path);
    // "<stem>.caf" when it opens and holds audio, else the parts that do.
    static QStringList playableFiles(const QString& path);
    static QString partPath(const QString& path, int part);
    static QString joiningPath(const QString& path);
    // Parts that could not be read at a join, renamed to keep them out of the way.
    static QStringList setAsideFiles(const QString& path);
    // After a crash: parts cut off before their closing are finished from their sidecars;
    // parts that still cannot be read but hold bytes are set aside (never deleted), and
    // are returned. Empty parts are left for the caller. No recorder may be writing.
    static QStringList settleParts(const QString& path);
    // Set-aside parts that kept their packet sidecar: cut off (a full disk) rather than
    // damaged, they wait to be finished, and the join waits for them.
    static QStringList waitingParts(const QString& path);
    // Finishes the waiting parts from their sidecars where the disk now allows it and puts
    // them back in their places; joins the parts when none waits any more and no joined
    // recording exists. Returns the parts put back. No recorder may be writing.
    static QStringList finishSetAside(const QString& path);
    // The stem of the recording a file name is one of the recorder's own names of:
    // "<stem>.caf", "<stem>.joining.caf", a part "<stem>.part-0001.caf", a part set aside
    // ("<stem>.part-0001.caf.unreadable", "<stem>.part-0001-2.caf.unreadable"), or the
    // packet sidecar of any of them ("….packets"). Nothing for every other name: a user's
    // "<stem> copy.caf" or "<stem>.part-1 edited.caf" is no file of the recording's.
    static std::optional<QString> stemOfFile(const QString& name);
    // Whether a part of this recording is open for writing (its packet sidecar exists):
    // a recorder is running on it, or crashed and was not yet settled.
    static bool isBeingWritten(const QString& path);

private:
    struct State;
    void openNextPart();  // on the queue; throws PlatformError
    void openFirstPart();  // on the queue; a failure is said as after a failed write
    void writeBlock(const std::vector<float>& samples);
    // The part being written failed: it is left as it stands and later sound is dropped.
    void failed(const QString& description, int error, qint64 lost);
    // After a failure: opens the next part with the dropped sound as silence; false (and
    // no file left behind) when it cannot yet.
    bool resume();
    double end(bool joinParts);
    void join();
    static void joinFiles(const QString& path);

    QString path_;
    qint64 partFrames_;
    std::unique_ptr<State> state_;  // touched only on the queue
    mutable std::mutex lock_;
    double written_ = 0;
    std::optional<int> trouble_;
    bool opening_ = false;   // open() was called (main thread)
    bool answered_ = false;
    std::unique_ptr<SerialQueue> queue_;
};

namespace MeetingRecording {
// The stretch of the recording an utterance covers: its WAV image (44-byte header, 32 bytes
// of audio a millisecond) starting at `atMs` on the meeting clock.
AudioSpan span(const QByteArray& wav, qint64 atMs);
}  // namespace MeetingRecording

}  // namespace velmo
