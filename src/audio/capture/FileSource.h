#pragma once
// Replays a WAV file (16 kHz mono 16-bit PCM behind a 44-byte header, as Utterancer::wav
// writes) into the Utterancer at real-time speed, 0.1 s at a time, as the microphone side,
// the meeting-audio side or unsided. Main thread only; time comes from the Clock.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "audio/capture/SoundSource.h"
#include "audio/cutting/Speaker.h"
#include "platform/Clock.h"

namespace velmo {

class Utterancer;

class FileSource final : public QObject, public SoundSource {
    Q_OBJECT
public:
    static constexpr int chunk = 1600;       // samples per tick (0.1 s)
    static constexpr qint64 tickMs = 100;
    // The longest file a replay reads: over four hours of 16 kHz mono 16-bit sound.
    static constexpr qint64 maxFileBytes = 512LL * 1024 * 1024;

    FileSource(QString path, std::optional<Speaker> side, Clock* clock = Clock::system(), QObject* parent = nullptr);
    ~FileSource() override;

    // Fails (PlatformError) only when the file cannot be read; returns once the timer runs.
    QCoro::Task<void> start(Utterancer* utterancer) override;
    // Stops for good: no further samples, no onEnd, no cut.
    void stop() override;
    bool paused() const override { return paused_; }
    void setPaused(bool paused) override { paused_ = paused; }

    // Called once when the file is used up; when set, the source leaves the last cut to it.
    std::function<void()> onEnd;

    const QString& path() const { return path_; }
    std::optional<Speaker> side() const { return side_; }
    bool running() const { return timer_ != 0; }

    // The samples of a WAV image: the first 44 bytes skipped, little-endian int16 / 32767.
    static std::vector<float> samplesOf(const QByteArray& bytes);

private:
    void schedule();
    void tick();
    void end();

    QString path_;
    std::optional<Speaker> side_;
    Clock* clock_;
    QPointer<Utterancer> utterancer_;
    bool paused_ = false;
    Clock::TimerId timer_ = 0;
    qint64 nextDue_ = 0;
    std::vector<float> samples_;
    size_t position_ = 0;
};

}  // namespace velmo
