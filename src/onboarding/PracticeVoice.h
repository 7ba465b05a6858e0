#pragma once
// The voice of the practice meeting: turns the spoken line into a 16 kHz mono WAV that the
// meeting's file source hears (padded with 0.2 s of silence before and 0.3 s after) and a
// file the user hears. A stock line with a recorded clip among the resources uses the clip;
// any other line is spoken by the speech synthesiser (espeak-ng with the Korean voice, run
// as a program with the line on its standard input, never through a shell).
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <span>
#include <vector>

#include "meetingpage/playback/PlaybackSink.h"

namespace velmo {

class ClipPlayer;

class PracticeVoice final : public QObject {
    Q_OBJECT
public:
    struct Rendered {
        QString feed;  // 16 kHz mono WAV for the meeting's file source
        QString play;  // what the user hears
        bool operator==(const Rendered&) const = default;
    };
    struct Options {
        QString clips;                  // folder of the recorded clips; beside the program when empty
        QString synthesizer;            // the program; the stored preference when empty
        int synthesisLimitMs = 15'000;  // a synthesiser still running then gives nothing
        QString tempDir;                // where the WAVs go; the system's temporary folder when empty
        PlaybackSinkFactory sink;       // the default output when empty
    };

    static constexpr int rate = 16000;
    static constexpr int leadIn = 3200;   // 0.2 s of silence before the speech
    static constexpr int tail = 4800;     // 0.3 s after it

    explicit PracticeVoice(QObject* parent = nullptr);
    explicit PracticeVoice(Options options, QObject* parent = nullptr);
    ~PracticeVoice() override;

    // None when no audio could be made. Main thread.
    QCoro::Task<std::optional<Rendered>> render(QString line);
    // Plays the file once; a new play stops the last. Nothing is reported.
    void play(const QString& path);
    ClipPlayer* player() const { return player_; }

    // The stock lines and the names of their clips ("practice-run" for
    // "practice-run.mp3").
    static const QHash<QString, QString>& recorded();
    // Any audio file FFmpeg reads, its channels averaged, as a new 16 kHz WAV; none when
    // it cannot be read or holds nothing. Any thread.
    static std::optional<QString> feed(const QString& path, const QString& tempDir = {});
    // Linear interpolation without filtering, from rate `from` to rate `to`.
    static std::vector<float> resample(std::span<const float> samples, double from, double to);
    // The padded samples as a new WAV in `tempDir` named "velmo-practice-<UUID>.wav"; none
    // for no samples or when it cannot be written.
    static std::optional<QString> write(std::span<const float> samples, const QString& tempDir = {});
    // The samples of a 16-bit PCM WAV image (first channel, each / 32767) and its rate;
    // none when it is not one.
    struct Pcm {
        std::vector<float> samples;
        int rate = 0;
    };
    static std::optional<Pcm> readWav(const QByteArray& bytes);

    // The synthesiser's line as a padded 16 kHz WAV; none on a failed start, a non-zero
    // exit or no end within the limit.
    QCoro::Task<std::optional<QString>> speak(QString line);

private:
    QString clipPath(const QString& line) const;
    QString synthesizer() const;

    Options options_;
    ClipPlayer* player_ = nullptr;
};

}  // namespace velmo
