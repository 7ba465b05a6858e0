#pragma once
// The one player of kept recordings (the main window's controller owns it for the life of
// the process). It joins a meeting's recording files into one time line, plays it from any
// millisecond at 1, 1.5 or 2 times the speed, and publishes the position every 30 ms while
// playing. A meeting that starts stops it. Every load carries a generation: only the load
// of the latest play() may install itself.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

#include "archive/records/TranscriptLine.h"
#include "meetingpage/playback/PlaybackSink.h"
#include "meetingpage/playback/RecordingTimeline.h"
#include "meetingpage/transcript/CurrentWord.h"
#include "platform/Clock.h"

namespace velmo {

class PlaybackStream;

class RecordingPlayer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the main window's one player")
    // Empty while idle, else the meeting whose recording is loaded or loading.
    Q_PROPERTY(QString meetingID READ meetingID NOTIFY meetingIDChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(qint64 positionMs READ positionMs NOTIFY positionMsChanged)
    Q_PROPERTY(qint64 durationMs READ durationMs NOTIFY durationMsChanged)
    Q_PROPERTY(float rate READ rate WRITE setRate NOTIFY rateChanged)
    Q_PROPERTY(float volume READ volume WRITE setVolume NOTIFY volumeChanged)

public:
    static constexpr int tickMs = 30;

    explicit RecordingPlayer(Clock* clock = Clock::system(), PlaybackSinkFactory sinks = {}, QObject* parent = nullptr);
    ~RecordingPlayer() override;

    const QString& meetingID() const { return meetingID_; }
    bool playing() const { return playing_; }
    qint64 positionMs() const { return positionMs_; }
    qint64 durationMs() const { return durationMs_; }
    float rate() const { return rate_; }
    float volume() const { return volume_; }
    void setRate(float rate);
    void setVolume(float volume);
    // True once a load installed its sound (playing or paused).
    bool loaded() const { return stream_ != nullptr; }
    quint64 generation() const { return generation_; }

    // Plays the meeting's recording files, in order, from `fromMs`.
    Q_INVOKABLE void play(const QString& meeting, const QStringList& files, qint64 fromMs);
    Q_INVOKABLE void stop();
    Q_INVOKABLE void toggle();
    Q_INVOKABLE void seek(qint64 toMs);
    // 1 → 1.5 → 2 → 1.
    Q_INVOKABLE void nextRate();

    // The word whose start is the latest at or before `atMs` (ties go to the later word
    // and the later line); a line without words counts by its audio offset, as word -1.
    static std::optional<CurrentWord> currentWord(const QList<TranscriptLine>& lines, qint64 atMs);
    // The voice of the line with the greatest audio offset at or before `atMs` (the
    // earliest of equal offsets).
    static std::optional<QString> speaker(const QList<TranscriptLine>& lines, qint64 atMs);
    // "1:01", "59:59", "1:02:05".
    Q_INVOKABLE static QString timeLabel(qint64 ms);
    static float rateAfter(float rate);

signals:
    void meetingIDChanged();
    void playingChanged();
    void positionMsChanged();
    void durationMsChanged();
    void rateChanged();
    void volumeChanged();

private:
    void install(const RecordingTimeline& timeline);
    void startRun();
    void pauseRun();  // the sink stops; the loaded sound stays
    void endRun();    // the sound is dropped
    qint64 currentFrame() const;
    void refresh();
    void tick();
    void reachedEnd();
    void startTicker();
    void stopTicker();
    void setMeetingID(const QString& id);
    void setPlaying(bool playing);
    void setPositionMs(qint64 ms);
    void setDurationMs(qint64 ms);

    Clock* clock_;
    PlaybackSinkFactory sinks_;
    QString meetingID_;
    bool playing_ = false;
    qint64 positionMs_ = 0;
    qint64 durationMs_ = 0;
    float rate_ = 1.0f;
    float volume_ = 1.0f;
    quint64 generation_ = 0;
    Clock::TimerId ticker_ = 0;

    std::unique_ptr<PlaybackSink> sink_;
    std::unique_ptr<PlaybackStream> stream_;
    bool running_ = false;   // the sink is pulling
    qint64 frame_ = 0;       // where the next run starts (the position while paused)
    qint64 runFrame_ = 0;    // where the current run started
    double runRate_ = 1.0;
};

}  // namespace velmo
