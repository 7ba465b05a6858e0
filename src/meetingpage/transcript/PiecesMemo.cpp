/*
 * Keeps the last computed pieces with copies of the inputs they came from, and compares those by
 * value on each request. key_ stays unset until the first keep, so even an empty transcript is
 * computed once.
 */
#include "meetingpage/transcript/PiecesMemo.h"

namespace velmo {

bool PiecesMemo::holds(const SavedMeeting& meeting, const QList<AudioSpan>& unheard) const {
    return key_ && key_->lines == meeting.transcript && key_->voices == meeting.voices && key_->unheard == unheard;
}

// The reference is to the member, so the next keep changes what it shows.
const QList<TranscriptPiece>& PiecesMemo::pieces(const SavedMeeting& meeting, const QList<AudioSpan>& unheard) {
    if (!holds(meeting, unheard))
        keep(meeting, unheard, transcriptPieces(meeting, unheard));
    return made_;
}

std::optional<QList<TranscriptPiece>> PiecesMemo::find(const SavedMeeting& meeting, const QList<AudioSpan>& unheard) const {
    if (holds(meeting, unheard))
        return made_;
    return std::nullopt;
}

void PiecesMemo::keep(const SavedMeeting& meeting, const QList<AudioSpan>& unheard, const QList<TranscriptPiece>& pieces) {
    made_ = pieces;
    key_ = Key{meeting.transcript, meeting.voices, unheard};
    ++computations_;
}

}  // namespace velmo
