#pragma once
// Whether a saved meeting has playable audio.
#include <QString>
#include <QStringList>

namespace velmo {

struct SavedMeeting;

struct RecordingState {
    enum class Kind { available, none, deleted };
    Kind kind = Kind::none;
    QStringList files;  // playable files in play order; only for `available`

    static RecordingState available(QStringList files) { return {Kind::available, std::move(files)}; }
    static RecordingState none() { return {Kind::none, {}}; }
    static RecordingState deleted() { return {Kind::deleted, {}}; }

    bool operator==(const RecordingState&) const = default;

    // Total length in seconds of the audio files that open and have a positive sample rate.
    static double seconds(const QStringList& files);
    // "live recording seconds revision", e.g. "false kept 61.5 2": changes whenever the
    // page must look at the recording again.
    static QString checkKey(bool live, const SavedMeeting& meeting, qint64 audioRevision);
};

}  // namespace velmo
