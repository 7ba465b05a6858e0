#pragma once
// The grouped transcript of one view, kept between renders: the pieces are worked out again
// only when the lines, the voices (an absent list is not an empty one) or the unheard spans
// differ from those of the last computation.
#include <QList>
#include <optional>

#include "archive/records/SavedMeeting.h"
#include "audio/recording/AudioSpan.h"
#include "meetingpage/transcript/TranscriptPiece.h"

namespace velmo {

class PiecesMemo {
public:
    const QList<TranscriptPiece>& pieces(const SavedMeeting& meeting, const QList<AudioSpan>& unheard);
    // How many times the pieces were worked out.
    int computations() const { return computations_; }

private:
    struct Key {
        QList<TranscriptLine> lines;
        std::optional<QList<VoiceEntry>> voices;
        QList<AudioSpan> unheard;
        bool operator==(const Key&) const = default;
    };
    std::optional<Key> key_;
    QList<TranscriptPiece> made_;
    int computations_ = 0;
};

}  // namespace velmo
