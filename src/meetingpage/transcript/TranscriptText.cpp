#include "meetingpage/transcript/TranscriptText.h"

#include "meetingpage/playback/RecordingPlayer.h"

namespace velmo {

QString TranscriptText::recordingNote(bool live, const std::optional<RecordingState>& sound) {
    if (live || !sound)
        return {};
    switch (sound->kind) {
    case RecordingState::Kind::none: return QStringLiteral("녹음하지 않은 회의예요");
    case RecordingState::Kind::deleted: return QStringLiteral("녹음을 지웠어요");
    case RecordingState::Kind::available: return {};
    }
    return {};
}

double TranscriptText::tint(bool editing, bool hot, bool question) {
    return (editing && hot ? 0.03 : 0.0) + (question ? 0.03 : 0.0);
}

QString TranscriptText::unheardLabel(const AudioSpan& span) {
    return QStringLiteral("받아쓰지 못한 부분 · ") + RecordingPlayer::timeLabel(span.end - span.start);
}

}  // namespace velmo
