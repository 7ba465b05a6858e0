#include "meetingpage/transcript/PiecesMemo.h"

namespace velmo {

const QList<TranscriptPiece>& PiecesMemo::pieces(const SavedMeeting& meeting, const QList<AudioSpan>& unheard) {
    if (key_ && key_->lines == meeting.transcript && key_->voices == meeting.voices && key_->unheard == unheard)
        return made_;
    made_ = transcriptPieces(meeting, unheard);
    key_ = Key{meeting.transcript, meeting.voices, unheard};
    ++computations_;
    return made_;
}

}  // namespace velmo
