#pragma once
// The device a sink pulls the recording from. A worker thread decodes the time line from
// the requested frame, changes its tempo and converts it to the sink's format, keeping
// about half a second ready; reads on the main thread only copy what is ready, so neither
// a seek (which decodes up to a part's length) nor a slow disk blocks the main thread.
// Every restart starts a new run: what was queued for the previous one is dropped.
#include <QAudioFormat>
#include <QByteArray>
#include <QIODevice>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "meetingpage/playback/RecordingTimeline.h"

namespace velmo {

class PlaybackStream : public QIODevice {
    Q_OBJECT
public:
    PlaybackStream(RecordingTimeline timeline, QAudioFormat format, QObject* parent = nullptr);
    ~PlaybackStream() override;

    // Decodes from `sourceFrame` at `rate` times the speed; the count of handed frames
    // starts again at 0.
    void restart(qint64 sourceFrame, double rate);
    // Stops decoding and drops what is queued.
    void halt();
    // Output frames read since the last restart.
    qint64 handedFrames() const;
    // True when the run reached the end of the time line and every frame was read.
    bool drained() const;

    const RecordingTimeline& timeline() const { return timeline_; }
    const QAudioFormat& outputFormat() const { return format_; }

    bool isSequential() const override { return true; }
    // At the end only once the run's last frame is read, not when a read merely finds the
    // decoder behind: a sink takes the end as the moment to play out what it holds.
    bool atEnd() const override;
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    void work();

    const RecordingTimeline timeline_;
    const QAudioFormat format_;
    const qint64 aheadBytes_;

    mutable std::mutex lock_;
    std::condition_variable wake_;
    bool quit_ = false;
    bool active_ = false;
    quint64 run_ = 0;
    qint64 startFrame_ = 0;
    double rate_ = 1.0;
    QByteArray queue_;
    qsizetype queueStart_ = 0;
    bool ended_ = false;   // the worker reached the end for this run
    bool starved_ = false; // a read found nothing: tell the sink when data comes
    qint64 handed_ = 0;
    std::thread worker_;
};

}  // namespace velmo
