#pragma once
// The grouped transcript of one view, kept between renders: the pieces are worked out again
// only when the lines, the voices (an absent list is not an empty one) or the unheard spans
// differ from those of the last computation. They may be worked out elsewhere (on a worker)
// and kept here afterwards.
#include <QList>
#include <optional>

#include "archive/records/SavedMeeting.h"
#include "audio/recording/AudioSpan.h"
#include "meetingpage/transcript/TranscriptPiece.h"

namespace velmo {

class PiecesMemo {
public:
    const QList<TranscriptPiece>& pieces(const SavedMeeting& meeting, const QList<AudioSpan>& unheard);
    // The pieces kept, when they are those of these lines, voices and spans.
    std::optional<QList<TranscriptPiece>> find(const SavedMeeting& meeting, const QList<AudioSpan>& unheard) const;
    // Keeps pieces worked out for these lines, voices and spans, counted as a computation.
    void keep(const SavedMeeting& meeting, const QList<AudioSpan>& unheard, const QList<TranscriptPiece>& pieces);
    // How many times the pieces were worked out.
    int computations() const { return computations_; }

private:
    struct Key {
        QList<TranscriptLine> lines;
        std::optional<QList<VoiceEntry>> voices;
        QList<AudioSpan> unheard;
        bool operator==(const Key&) const = default;
    };
    bool holds(const SavedMeeting& meeting, const QList<AudioSpan>& unheard) const;
    std::optional<Key> key_;
    QList<TranscriptPiece> made_;
    int computations_ = 0;
};

}  // namespace velmo
