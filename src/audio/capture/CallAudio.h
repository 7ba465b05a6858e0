#pragma once
// Meeting audio of other applications: the stored permission state ("callAudio.lastCheck"),
// its reset, the heard notification, the choice of the capturing source, and the folding
// of a captured buffer list to one channel.
#include <QDateTime>
#include <QString>
#include <optional>
#include <memory>
#include <span>
#include <vector>

#include "audio/capture/CallAudioState.h"

namespace velmo {

class CallAudioSource;
class Clock;
class UserDefaults;

class CallAudio {
public:
    CallAudio() = delete;

    static const QString lastCheckKey;      // "callAudio.lastCheck"
    static const QString screenCaptureKey;  // "callAudio.screenCapture"

    // The notification posted (on the process-wide notifier) when meeting audio was first heard.
    static QString heard();
    static void postHeard();

    // The stored state; unknown when missing or not led by a known word.
    static CallAudioState lastState(const UserDefaults& defaults);
    static CallAudioState lastState();
    // The state a stored text stands for: its first space-separated word, exactly.
    static CallAudioState parse(const QString& stored);
    // The text stored for a state checked at `when`: "granted 2026-03-05T09:12:33Z".
    static QString stored(CallAudioState state, const QDateTime& when);
    // Stores the state with the current time, replacing any earlier value. Any thread.
    static void record(CallAudioState state, UserDefaults& defaults, const Clock& clock);
    static void record(CallAudioState state);
    // There is no system permission to reset here: forgets the stored state and logs.
    static void resetPermission(UserDefaults& defaults);
    static void resetPermission();

    // The source of meeting audio, not started: the per-application tap (our own sound
    // excluded) unless "callAudio.screenCapture" asks for the whole output's monitor.
    static std::unique_ptr<CallAudioSource> make(const UserDefaults& defaults);
    static std::unique_ptr<CallAudioSource> make();
    // Where whole-output sources made from now on dump what they capture; none by default.
    // The shell sets it from its launch flags.
    static void setDumpPath(std::optional<QString> path);

    // One captured buffer: interleaved 32-bit float frames of `channels` channels.
    struct Buffer {
        const float* data = nullptr;  // null: a buffer without data
        size_t bytes = 0;
        int channels = 1;
    };
    // Folds a buffer list to mono: the first buffer with data fixes the length, each frame
    // is the mean of its channels, and with two or more buffers the sum is divided by
    // their count (buffers without data included).
    static std::vector<float> mono(std::span<const Buffer> buffers);

    // Numbers as the log writes them: shortest text that reads back the same, with at least
    // one fractional digit ("48000.0", "0.0123").
    static QString decimal(double value);
    static QString decimal(float value);
};

}  // namespace velmo
