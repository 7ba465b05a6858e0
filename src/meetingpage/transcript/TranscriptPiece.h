#pragma once
// A transcript as speaker turns with the unheard spans between them; a turn never reaches
// across a span.
#include <QList>
#include <QString>
#include <variant>

#include "archive/records/SavedMeeting.h"
#include "audio/recording/AudioSpan.h"

namespace velmo {

struct TranscriptPiece {
    std::variant<SavedMeeting::Turn, AudioSpan> value;

    bool isTurn() const { return std::holds_alternative<SavedMeeting::Turn>(value); }
    const SavedMeeting::Turn& turn() const { return std::get<SavedMeeting::Turn>(value); }
    const AudioSpan& unheard() const { return std::get<AudioSpan>(value); }

    // The key of the turn's first line, or "unheard <start>".
    QString id() const;
    // The key of the piece in a list at `position` (unheard pieces add their position).
    QString listKey(int position) const;
};

// The meeting's transcript as turns, cut wherever one of `unheard` falls between lines
// (placed as TranscriptRow::rows places them); each stretch of lines is grouped with the
// meeting's own turns, so its voices and names count.
QList<TranscriptPiece> transcriptPieces(const SavedMeeting& meeting, const QList<AudioSpan>& unheard);

}  // namespace velmo
